#pragma once

#include "host/core/tasks/AsyncFunction.h"

#include <QImage>
#include <QUuid>

#include <memory>

namespace vantor {
namespace common {

// The host's monitor service as the client's dialogs use it: the photos of users.
// Methods return an unstarted function; the caller runs it.
class IMonitorAPIService
{
public:
    virtual ~IMonitorAPIService() = default;

    // The photo stored under the id (a user's PhotoId); a null image when there is no
    // such photo or it is no image.
    virtual std::shared_ptr<vexo::common::AsyncFunction<QImage>> getUserPhoto(QUuid photoId) = 0;
};

} // namespace common
} // namespace vantor
