#pragma once

#include "host/core/api/CallerContext.h"
#include "host/core/tasks/AsyncFunction.h"

#include <QByteArray>
#include <QPair>
#include <QSet>
#include <QString>

#include <experimental/optional>
#include <memory>

namespace vantor {
namespace common {

class DataSet;

// The host's users service, as far as the edit-visitor dialog uses it. Both methods
// return an unstarted function; the caller runs it.
class IUsersAPIService
{
public:
    using DataFunction = vexo::common::AsyncFunction<std::shared_ptr<DataSet>>;
    using SaveResult = QPair<QSet<int>, bool>;
    using SaveFunction = vexo::common::AsyncFunction<SaveResult>;

    virtual ~IUsersAPIService() = default;

    // The dialog's data: the user (when an id names one) in a change set.
    virtual std::shared_ptr<DataFunction> getDataForEditVisitorDialog(std::experimental::optional<int> userId,
                                                                      CallerContext context) = 0;
    // Stores the dialog's changes of users; the result is the ids of the users stored
    // and whether the save went through.
    virtual std::shared_ptr<SaveFunction>
    saveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, std::experimental::optional<QByteArray> photo,
                                 bool sendWelcomeEmail, QString cardNumber, CallerContext context, int companyId,
                                 bool publishCard, bool uploadImmediately, bool activateUser) = 0;
};

} // namespace common
} // namespace vantor
