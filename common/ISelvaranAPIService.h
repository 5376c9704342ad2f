#pragma once

#include "common/SelvaranWorkerData.h"
#include "common/ISelvaranAPIServiceMeta.h"
#include "common/UserDataResponse.h"
#include "host/core/services/IService.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTask.h"

#include <QList>
#include <QString>

#include <memory>

namespace vantor {
namespace common {

// The plug-in's service contract ("SelvaranAPIService"). Every operation returns at
// once with an unstarted task; the caller attaches its handlers and runs it. A failure
// (also a refused caller) fails the task; nothing throws at the call.
class ISelvaranAPIService
    : public vexo::common::ITypedClientService<ISelvaranAPIService, details::ISelvaranAPIServiceMeta>
{
public:
    // The service's name in remote calls and in the worker-data route.
    static QString serviceName() { return QStringLiteral("SelvaranAPIService"); }

    ~ISelvaranAPIService() override = default;

    // The whole configuration: change set of the configuration entities and
    // relations, user data "ignoreSsl".
    virtual std::shared_ptr<vexo::common::AsyncFunction<UserDataResponse>> getConfig() = 0;
    // The user synchronisation, then every HFE's event push.
    virtual std::shared_ptr<vexo::common::AsyncTask> synchronizeDataWithHfes() = 0;
    // Stores the change set and writes the ignore-SSL setting.
    virtual std::shared_ptr<vexo::common::AsyncTask> saveConfig(UserDataResponse dataSetAndIgnoreError) = 0;
    // True when the HFE answered its self-check.
    virtual std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int hfeId) = 0;
    // Imports the workers into host users and announces them to the HFEs.
    virtual std::shared_ptr<vexo::common::AsyncTask> WorkerDataProxy(QList<backend::SelvaranWorkerData> data) = 0;
};

} // namespace common
} // namespace vantor
