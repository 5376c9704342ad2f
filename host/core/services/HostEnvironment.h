#pragma once

#include <QString>

#include <memory>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class EntityService;
class PendingChangeService;
class EntitySignalService;
class LifecycleService;
class EventControlService;
} // namespace common
namespace backend {
class BackendServiceBundle;
}

namespace host {

// The host's services on one database, wired together: what the host program and
// tests hand to the plug-in (through the container, as the host does).
struct HostEnvironment {
    // databasePath: a SQLite file, or ":memory:".
    static std::shared_ptr<HostEnvironment> create(QString const& databasePath, int maxThreads = 0);

    std::shared_ptr<vexo::common::AsyncTaskService> taskService;
    std::shared_ptr<common::EntityService> entityService;
    std::shared_ptr<common::PendingChangeService> pendingChangeService;
    std::shared_ptr<common::EntitySignalService> entitySignalService;
    std::shared_ptr<common::LifecycleService> lifecycleService;
    std::shared_ptr<common::EventControlService> eventControlService;
    std::shared_ptr<backend::BackendServiceBundle> bundle;
};

} // namespace host
} // namespace vantor
