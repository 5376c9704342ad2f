/*
 * Builds the dispatcher under test on a service whose tasks follow a shared mode, and runs each
 * doDispatch on its own thread while collecting its answers. FakeService's operations count calls,
 * record their arguments and make tasks through the task service. Every task body reports progress
 * and then acts on the mode; in Block it loops until release is set or the task stops running.
 * TestDispatcher gives tests access to the callback and pending-task maps under their own mutexes.
 * DispatcherFixture wires authentication, authorizator and signal connections in SetUp, and
 * TearDown sets release so blocked tasks can finish.
 */
#pragma once

// A dispatcher on a fake core service whose tasks the tests steer, with the host's
// authentication service and the contract's authorizator on a real SQLite file
// (administrators of AdminFixture: alice reads, bob writes, carol writes for Acme only,
// dave holds nothing).
#include "common/SelvaranWorkerData.h"
#include "common/ISelvaranAPIService.h"
#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/core/api/APIException.h"
#include "host/core/api/CallbackBase.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/InvocationContext.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "server/SelvaranAPIServiceDispatcher.h"
#include "tests/host/core/api/AdminFixture.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dispatchtest {

using vantor::server::HTTPStatusCode;
using Task = std::shared_ptr<vexo::common::AsyncTask>;

// What the fake service's tasks do.
enum class Mode { Ok, ApiError, OtherError, NoResult, Block };

class FakeService : public vantor::common::ISelvaranAPIService
{
public:
    explicit FakeService(std::shared_ptr<vexo::common::AsyncTaskService> tasks) : tasks_(std::move(tasks))
    {
        // Installs the meta object through which tests emit configUpdated.
        setMeta(new vantor::common::details::ISelvaranAPIServiceMeta());
    }

    // When run allows a result, the UserDataResponse holds ignoreSsl set to true.
    std::shared_ptr<vexo::common::AsyncFunction<vantor::common::UserDataResponse>> getConfig() override
    {
        // Counted before the task exists, so the count rises even if the task never runs.
        ++calls;
        return tasks_->createFunction<vantor::common::UserDataResponse>(
            std::function<void(std::shared_ptr<vexo::common::AsyncFunction<vantor::common::UserDataResponse>>)>(
                [this](std::shared_ptr<vexo::common::AsyncFunction<vantor::common::UserDataResponse>> task) {
                    if (run(task)) {
                        vantor::common::UserDataResponse response;
                        response.userData.insert(QStringLiteral("ignoreSsl"), true);
                        task->setResult(response);
                    }
                }));
    }
    Task synchronizeDataWithHfes() override
    {
        ++calls;
        return plain();
    }
    Task saveConfig(vantor::common::UserDataResponse response) override
    {
        ++calls;
        // Only ignoreSsl is kept from the saved record.
        savedIgnoreSsl = response.userData.value(QStringLiteral("ignoreSsl")).toBool();
        return plain();
    }
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int hfeId) override
    {
        ++calls;
        // Recorded at call time; the initial -1 tells a test that no health check came.
        lastHfeId = hfeId;
        return tasks_->createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
            [this, hfeId](std::shared_ptr<vexo::common::AsyncFunction<bool>> task) {
                // The result is true only for 7, which lets tests see that the member was decoded.
                if (run(task))
                    task->setResult(hfeId == 7);
            }));
    }
    Task WorkerDataProxy(QList<vantor::backend::SelvaranWorkerData> data) override
    {
        ++calls;
        // Stays -1 until the first call, so tests can tell no call from an empty list.
        lastWorkerCount = data.size();
        return plain();
    }

    // Steers the tasks made from now on.
    std::atomic<Mode> mode{Mode::Ok};
    std::atomic<int> calls{0}; // operations asked of the service, each making a task
    // A plain list, not atomic: tests set it before dispatching, and task threads only read it.
    QList<int> progress; // reported by every task before it ends
    // The number of tasks currently inside the Block loop; waitForRunning polls it.
    std::atomic<int> running{0};
    // Set in TearDown so that blocked tasks can leave their loop.
    std::atomic<bool> release{false};
    std::atomic<int> lastHfeId{-1};
    std::atomic<int> lastWorkerCount{-1};
    std::atomic<bool> savedIgnoreSsl{false};
    std::mutex lastTaskMutex;
    // Weak, so holding it does not keep a task alive. Only plain sets it, so getConfig and
    // doHfeHealthCheck tasks never appear here.
    std::weak_ptr<vexo::common::AsyncTask> lastTask; // of the tasks without result

private:
    Task plain()
    {
        auto task = tasks_->createTask([this](Task task) { run(task); });
        // Written under lastTaskMutex, the same lock tests take before calling lock().
        std::lock_guard<std::mutex> lock(lastTaskMutex);
        lastTask = task;
        return task;
    }

    // The common body: progress, then the mode. Answers whether to set a result.
    bool run(Task const& task)
    {
        for (int value : progress)
            task->reportProgress(value);
        switch (mode.load()) {
        case Mode::ApiError:
            throw vantor::common::APIException(4711, QStringLiteral("refused"), QStringLiteral("Detail"));
        case Mode::OtherError:
            throw std::runtime_error("broken");
        case Mode::NoResult:
            return false;
        case Mode::Block:
            // Block counts itself as running and polls every 2 ms. It stops when release is set or
            // the task's state is no longer Running, then returns true.
            ++running;
            while (!release && task->state() == vexo::common::AsyncTask::State::Running)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            return true;
        case Mode::Ok:
            break;
        }
        return true;
    }

    std::shared_ptr<vexo::common::AsyncTaskService> tasks_;
};

// The dispatcher with a way to register callbacks, as a contract with callbacks would.
class TestDispatcher : public vantor::server::SelvaranAPIServiceDispatcher
{
public:
    using SelvaranAPIServiceDispatcher::SelvaranAPIServiceDispatcher;

    // Registers a callback the way the dispatcher's own maps hold one. An empty cleanup gives the
    // connection stored in callbacks_ under the callback's token, and callbackTokens_ links the
    // session token to it, so a disconnect or _removeCallback for that session can find it.
    void addCallback(QString const& token, std::shared_ptr<vantor::common::ICallback> callback)
    {
        std::lock_guard<std::recursive_mutex> lock(callbacksMutex_);
        const auto connection = callback->addCleanup([] {});
        callbacks_[callback->getToken()][callback] = connection;
        callbackTokens_.insert(token, callback->getToken());
    }
    bool hasCallback(QUuid const& id)
    {
        std::lock_guard<std::recursive_mutex> lock(callbacksMutex_);
        return callbacks_.contains(id);
    }
    // Counts tokens that have pending tasks, not the tasks themselves.
    int pendingTokenCount()
    {
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        return pendingTasks_.size();
    }
};

// Records what one dispatch answered: the status and text of the first answer, the count of all
// answers, and the InvocationContext depth after doDispatch returned (-1 until set).
struct Answer {
    int status = 0;
    QString text;
    int count = 0;
    int openContextsAfter = -1;
};

class DispatcherFixture : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        auth = std::make_shared<vantor::common::AuthenticationService>(es, 1000);
        service = std::make_shared<FakeService>(env->taskService);
        dispatcher = std::make_shared<TestDispatcher>(service, es, auth,
                                                      std::make_shared<vantor::common::EntityCacheService>(es),
                                                      std::make_shared<vantor::backend::CompanyAccessService>(es));
        dispatcher->setAuthorizator(std::make_shared<vantor::common::SelvaranAPIServiceAuthorizator>(es));
        // ConfigUpdatedIsRelayedOnce depends on these connections being made.
        dispatcher->initSignalConnections();
        // Each administrator's password is "password-of-" followed by the name, which login
        // rebuilds.
        for (const char* name : {"alice", "bob", "carol", "dave"})
            auth->createAdministrator(QString::fromLatin1(name), QStringLiteral("password-of-") + name);
        bobToken = login("bob");
    }

    void TearDown() override
    {
        // Set before the base TearDown so that blocked task threads can leave their loop.
        service->release = true;
        AdminFixture::TearDown();
    }

    // companyId -1 is passed on unchanged. A failed login throws, so the test stops at that point.
    QString login(const char* name, int companyId = -1)
    {
        auto issued = auth->login(QString::fromLatin1(name), QStringLiteral("password-of-") + name, companyId);
        if (!issued)
            throw std::runtime_error("login failed");
        return issued->token;
    }

    // Dispatches on a thread of its own, as the host's server does, and returns at once.
    std::future<Answer> dispatchAsync(QString const& method, QString const& body, QString token = QString(),
                                      std::experimental::optional<QUuid> requestId = std::experimental::nullopt,
                                      std::experimental::optional<int> companyId = std::experimental::nullopt)
    {
        // Copies the shared pointer so that the thread keeps the dispatcher alive.
        auto target = dispatcher;
        // With std::launch::async, the returned future's destructor waits for the thread, so even
        // a discarded future still joins.
        return std::async(std::launch::async, [=]() {
            auto answer = std::make_shared<Answer>();
            auto mutex = std::make_shared<std::mutex>();
            target->doDispatch(token, method, body, requestId, companyId,
                               [answer, mutex](HTTPStatusCode status, QString const& text) {
                                   std::lock_guard<std::mutex> lock(*mutex);
                                   if (answer->count++ == 0) {
                                       answer->status = static_cast<int>(status);
                                       answer->text = text;
                                   }
                               });
            // The mutex orders this read after any answer still being written by another thread.
            std::lock_guard<std::mutex> lock(*mutex);
            answer->openContextsAfter = vantor::backend::InvocationContext::depth();
            return *answer;
        });
    }

    Answer dispatch(QString const& method, QString const& body = QStringLiteral("{}"), QString const& token = QString(),
                    std::experimental::optional<QUuid> requestId = std::experimental::nullopt,
                    std::experimental::optional<int> companyId = std::experimental::nullopt)
    {
        // A null token means bobToken. An empty but non-null QString such as "" stays empty, which
        // is how tests send no token.
        return dispatchAsync(method, body, token.isNull() ? bobToken : token, requestId, companyId).get();
    }

    // Until the fake service runs n blocked tasks.
    void waitForRunning(int n)
    {
        // Polls every millisecond with no timeout.
        while (service->running.load() < n)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::shared_ptr<vantor::common::AuthenticationService> auth;
    std::shared_ptr<FakeService> service;
    std::shared_ptr<TestDispatcher> dispatcher;
    QString bobToken;
};

} // namespace dispatchtest
