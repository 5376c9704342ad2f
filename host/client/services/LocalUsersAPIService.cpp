/*
 * Runs the card dialog's two users calls in the host's process through the host's users service.
 * Each call takes its caller context from the session function at call time and ignores the one
 * passed in. It returns a task of the host's task service whose body runs the host's matching
 * request synchronously with runToResult() and passes the result on. Change sets are deep-copied
 * through cereal's JSON form, both going in and coming out.
 */
#include "host/client/services/LocalUsersAPIService.h"

#include "host/client/framework/IClientSession.h"
#include "host/core/services/DataSet.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <cereal/archives/json.hpp>

#include <QDateTime>

#include <sstream>
#include <stdexcept>

namespace vantor {
namespace common {

namespace {

// Runs the host's function to its end in this thread and hands on its result; its
// failure becomes this body's failure.
template <typename T>
T runToResult(std::shared_ptr<vexo::common::AsyncFunction<T>> const& function)
{
    // runSync() runs the task in this thread. A stored exception is rethrown first; after that, a
    // task that is not Finished or has no result is turned into a runtime error.
    auto ended = function->runSync();
    if (auto error = ended->getStoredException())
        std::rethrow_exception(error);
    auto typed = ended->template asFunction<T>();
    if (typed->state() != vexo::common::AsyncTask::State::Finished)
        throw std::runtime_error("The users service's call did not finish.");
    if (!typed->resultAvailable())
        throw std::runtime_error("Result has not been set.");
    return typed->getResult();
}

} // namespace

// A null session function is replaced by contextOfClientSession, so session_ can be called on
// every request.
LocalUsersAPIService::LocalUsersAPIService(std::shared_ptr<UsersAPIService> usersService, SessionContext session)
    : usersService_(std::move(usersService)), session_(session ? std::move(session) : SessionContext(&contextOfClientSession))
{
    if (!usersService_)
        throw std::invalid_argument("The client's users service needs the host's users service.");
}

CallerContext LocalUsersAPIService::contextOfClientSession()
{
    CallerContext context;
    if (auto session = client::IClientSession::current()) {
        context.userName = session->userName();
        context.companyId = session->companyId();
        context.authState = 1;
        // The context expires an hour after it is made; with no current session, the default
        // context is returned unchanged.
        context.expiry = QDateTime::currentDateTime().addSecs(3600);
    }
    return context;
}

std::shared_ptr<DataSet> LocalUsersAPIService::copyThroughJson(std::shared_ptr<DataSet> const& dataSet)
{
    if (!dataSet)
        return nullptr;
    std::ostringstream out;
    {
        // The output archive is scoped so that its destructor finishes the JSON before out.str()
        // is read.
        cereal::JSONOutputArchive archive(out);
        archive(cereal::make_nvp("dataSet", *dataSet));
    }
    std::istringstream in(out.str());
    auto copy = std::make_shared<DataSet>();
    cereal::JSONInputArchive archive(in);
    archive(cereal::make_nvp("dataSet", *copy));
    return copy;
}

std::shared_ptr<IUsersAPIService::DataFunction>
LocalUsersAPIService::getDataForEditVisitorDialog(std::experimental::optional<int> userId, CallerContext)
{
    auto users = usersService_;
    // The context is taken here, in the caller's thread, not inside the task.
    const CallerContext caller = session_();
    auto taskService = users->getTaskService();
    return taskService->createFunction<std::shared_ptr<DataSet>>(std::function<void(std::shared_ptr<DataFunction>)>(
        [users, userId, caller](std::shared_ptr<DataFunction> function) {
            auto data = runToResult(users->requestDataForEditVisitorDialog(userId, caller));
            // The host's data set is copied, so the dialog never holds the host's own objects.
            function->setResult(copyThroughJson(data));
        }));
}

std::shared_ptr<IUsersAPIService::SaveFunction>
LocalUsersAPIService::saveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes,
                                                   std::experimental::optional<QByteArray> photo, bool sendWelcomeEmail,
                                                   QString cardNumber, CallerContext, int companyId, bool publishCard,
                                                   bool uploadImmediately, bool activateUser)
{
    auto users = usersService_;
    const CallerContext caller = session_();
    // Copied now, in the caller's thread: the save works on what the caller handed in.
    auto sent = copyThroughJson(changes);
    auto taskService = users->getTaskService();
    return taskService->createFunction<SaveResult>(std::function<void(std::shared_ptr<SaveFunction>)>(
        [=](std::shared_ptr<SaveFunction> function) {
            function->setResult(runToResult(users->requestSaveDataForEditVisitorDialog(
                sent, photo, sendWelcomeEmail, cardNumber, caller, companyId, publishCard, uploadImmediately,
                activateUser)));
        }));
}

} // namespace common
} // namespace vantor
