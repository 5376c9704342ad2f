#pragma once

#include "host/core/services/IService.h"
#include "host/core/services/IServiceMeta.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace vantor {
namespace common {

class IEntityService;

namespace details {

class IEventControlServiceMeta : public vexo::common::details::IServiceMeta
{
    Q_OBJECT

signals:
    // New events: ids pushed by devices, ids found by polling, and whether the
    // notification completes a catch-up.
    void eventsReceived(QList<int> pushedEventIds, QList<int> polledEventIds, bool complete);
};

} // namespace details

class IEventControlService
    : public vexo::common::ITypedClientService<IEventControlService, details::IEventControlServiceMeta>
{
public:
    ~IEventControlService() override;
};

// Records events in the event log and announces them.
class EventControlService : public IEventControlService
{
public:
    explicit EventControlService(std::shared_ptr<IEntityService> entityService);

    // Stores one event (the reader's door is looked up) and returns its id.
    int recordEvent(int code, int userId, int readerId, QDateTime const& time = QDateTime::currentDateTime());
    // Stores a card read at a reader and emits eventsReceived({id}, {}, false) in the
    // calling thread. Returns the event id.
    int recordCardRead(int userId, int readerId, QDateTime const& time = QDateTime::currentDateTime(),
                       int code = 1);
    // Emits eventsReceived in the calling thread.
    void notifyEvents(QList<int> const& pushedEventIds, QList<int> const& polledEventIds = QList<int>(),
                      bool complete = false);

private:
    std::shared_ptr<IEntityService> entityService_;
};

} // namespace common
} // namespace vantor
