/*
 * Stores access-control events through the entity service and announces them with the
 * eventsReceived signal of the meta object the constructor installs. recordCardRead stores through
 * recordEvent and then notifies with the new id; recordEvent alone emits nothing.
 */
#include "host/core/services/IEventControlService.h"

#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"

#include <stdexcept>

namespace vantor {
namespace common {

IEventControlService::~IEventControlService() = default;

EventControlService::EventControlService(std::shared_ptr<IEntityService> entityService)
    : entityService_(std::move(entityService))
{
    // Refusing a null entity service here lets the methods below use it without checks.
    if (!entityService_)
        throw std::invalid_argument("The event control service needs an entity service.");
    setMeta(new details::IEventControlServiceMeta());
}

int EventControlService::recordEvent(int code, int userId, int readerId, QDateTime const& time)
{
    auto event = entityService_->create<db::Event>();
    event->setCode(code);
    event->setUserId(userId);
    event->setReaderId(readerId);
    event->setTime(time);
    // The door id is set only when the reader exists and has a door; otherwise the event keeps
    // none.
    if (auto reader = entityService_->getById<db::Reader>(readerId))
        if (auto door = reader->getDoor<false>())
            event->setDoorId(door->getId());
    event->save();
    return event->getId();
}

int EventControlService::recordCardRead(int userId, int readerId, QDateTime const& time, int code)
{
    const int id = recordEvent(code, userId, readerId, time);
    notifyEvents({id});
    return id;
}

void EventControlService::notifyEvents(QList<int> const& pushedEventIds, QList<int> const& polledEventIds, bool complete)
{
    emit meta()->eventsReceived(pushedEventIds, polledEventIds, complete);
}

} // namespace common
} // namespace vantor
