#pragma once

#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/web/WebServiceBase.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace vexo {
namespace common {

// A web-service base that posts values: Serializer<T> turns a value into the request
// body when the request task runs. Deserializer<T> would read replies; the plug-in's
// invoker never reads one.
template <template <typename> class Serializer, template <typename> class Deserializer>
class SerializedWebServiceBase : public WebServiceBase
{
public:
    SerializedWebServiceBase(std::shared_ptr<AsyncTaskService> taskService, QString baseUrl, QThread* thread)
        : WebServiceBase(std::move(taskService), std::move(baseUrl), thread)
    {
    }

    // An unstarted task that writes the body and posts it, synchronously in the thread
    // that runs it. Exceptions pass out of the body: the task then ends unsuccessfully.
    template <typename T>
    std::shared_ptr<AsyncTask> doPost(QString const& url, T const& data, Headers const& headers, bool followRedirects,
                                      bool acceptErrorStatus, int timeoutMs)
    {
        return getTaskService()->createTask(
            [this, url, data, headers, followRedirects, acceptErrorStatus, timeoutMs](std::shared_ptr<AsyncTask>) {
                T copy = data;
                const QByteArray body = Serializer<T>()(copy);
                auto request =
                    WebServiceBase::doPost(url, body, headers, followRedirects, acceptErrorStatus, timeoutMs);
                request->runSync(true);
                // The request's failure is this task's failure.
                if (auto failure = request->getStoredException())
                    std::rethrow_exception(failure);
                if (request->state() != AsyncTask::State::Finished)
                    throw std::runtime_error("The request did not finish.");
            });
    }
};

} // namespace common
} // namespace vexo
