#pragma once

#include "common/SelvaranWorkerData.h"
#include "common/UserDataResponse.h"
#include "host/core/api/CallerContext.h"

#include <QList>

namespace vantor {
namespace common {

// Whether a caller may run an operation of ISelvaranAPIService: one check per
// operation, taking the caller's context and the operation's arguments.
class ISelvaranAPIServiceAuthorizator
{
public:
    virtual bool getConfig(CallerContext context) = 0;
    virtual bool synchronizeDataWithHfes(CallerContext context) = 0;
    virtual bool saveConfig(CallerContext context, UserDataResponse dataSetAndIgnoreError) = 0;
    virtual bool doHfeHealthCheck(CallerContext context, int hfeId) = 0;
    virtual bool WorkerDataProxy(CallerContext context, QList<backend::SelvaranWorkerData> data) = 0;

protected:
    // Owners hold the implementation's type (shared pointers remember it).
    ~ISelvaranAPIServiceAuthorizator() = default;
};

} // namespace common
} // namespace vantor
