#pragma once

#include "host/core/tasks/AsyncFunction.h"

#include <QList>

#include <memory>

namespace vantor {
namespace common {

// The host's upload of user data to the door controllers. A dialog that saves users
// with "Upload immediately" asks for their upload; the host's controller link takes
// the queued users from there. Methods return an unstarted function; the caller runs it.
class IUploadAPIService
{
public:
    virtual ~IUploadAPIService() = default;

    // Queues the users (stored ones only; others are skipped); the result is how many
    // were queued.
    virtual std::shared_ptr<vexo::common::AsyncFunction<int>> uploadUsers(QList<int> userIds) = 0;
    // The ids of the users waiting for their upload, in the order they were queued.
    virtual std::shared_ptr<vexo::common::AsyncFunction<QList<int>>> getPendingUploads() = 0;
};

} // namespace common
} // namespace vantor
