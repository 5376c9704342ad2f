/*
 * Builds, for each of five host services, a table from operation name to a function that parses a
 * JSON request body and returns a Prepared holding an authorization check and a call that yields
 * the JSON answer. create wraps each table in a ClientServiceDispatcher, and all five share one
 * ClientServicesAuthorizator, the entity service and the authentication and company-access
 * services. The body is parsed when the operation is called, so a malformed body fails before any
 * Prepared exists. The service itself runs only when obtain is called with the session's Caller,
 * inside a new QString function made on the task service. That function runs the service's own
 * function in its thread and writes the result through ClientServiceJson::envelope.
 */
#include "host/client/dispatchers/ClientServiceDispatchers.h"

#include "host/core/api/APIException.h"
#include "host/client/remote/ClientServiceJson.h"
#include "host/client/dispatchers/ClientServiceDispatcher.h"
#include "host/client/dispatchers/ClientServicesAuthorizator.h"
#include "host/client/services/LocalAdditionalAPIService.h"
#include "host/client/services/LocalMonitorAPIService.h"
#include "host/client/services/LocalUploadAPIService.h"
#include "host/client/services/LocalUploadFileService.h"
#include "host/core/services/APIDataSanitizer.h"
#include "host/core/services/DataSet.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <QBuffer>
#include <QImage>
#include <QUuid>

#include <stdexcept>

namespace vantor {
namespace server {

using common::ClientServiceJson;
using vexo::common::AsyncFunction;
using Level = db::AdminPrivilegeAccessLevel;
using Caller = ClientServiceDispatcher::Caller;
using Prepared = ClientServiceDispatcher::Prepared;
using Operation = ClientServiceDispatcher::Operation;
using Authorizator = ClientServiceDispatcher::Authorizator;

namespace {

// Runs a service's function to its end in this thread and hands on its result; its
// failure becomes the caller's failure.
template <typename T>
T runToResult(std::shared_ptr<AsyncFunction<T>> const& function)
{
    // A service that hands back no function fails here with a runtime_error instead of being
    // dereferenced.
    if (!function)
        throw std::runtime_error("The service made no call.");
    // The stored exception is checked first, so the service's own error reaches the caller
    // unchanged rather than as the generic "Result has not been set".
    auto ended = function->runSync();
    if (auto error = ended->getStoredException())
        std::rethrow_exception(error);
    // The ended task is cast back to its typed function to read the result; a task that is not
    // Finished or holds no result still fails.
    auto typed = ended->template asFunction<T>();
    if (typed->state() != vexo::common::AsyncTask::State::Finished || !typed->resultAvailable())
        throw std::runtime_error("Result has not been set.");
    return typed->getResult();
}

// A call that runs the service's function made by make, and answers with what answer
// writes of its result.
template <typename T>
std::function<std::shared_ptr<AsyncFunction<QString>>(Caller const&)>
answering(std::shared_ptr<vexo::common::AsyncTaskService> tasks,
          std::function<std::shared_ptr<AsyncFunction<T>>(Caller const&)> make,
          std::function<void(cereal::JSONOutputArchive&, T const&, Caller const&)> answer)
{
    // Each call with a Caller makes a new function. make, answer and the caller are captured by
    // value so they outlive this call.
    return [tasks, make, answer](Caller const& caller) {
        return tasks->createFunction<QString>(
            std::function<void(std::shared_ptr<AsyncFunction<QString>>)>(
                [make, answer, caller](std::shared_ptr<AsyncFunction<QString>> self) {
                    // The service result is taken outside the try block, so only the envelope's
                    // TooLarge is translated and every service error passes through as it was
                    // thrown.
                    const T result = runToResult(make(caller));
                    QString text;
                    try {
                        text = ClientServiceJson::envelope(
                            [&](cereal::JSONOutputArchive& archive) { answer(archive, result, caller); });
                    } catch (ClientServiceJson::TooLarge const& e) {
                        // An answer the envelope refuses as too large becomes an APIException of
                        // kind NotSupported, carrying the envelope's message.
                        throw common::APIException(common::APIException::NotSupported, QString::fromUtf8(e.what()));
                    }
                    // Reached only when both the service and the envelope succeeded.
                    self->setResult(text);
                }));
    };
}

// Picks the right an operation asks for: with publishing true, the publishing right
// (card-publishing or guest-settings page); with false, the upload page's right, at the given
// level. For example, needs(false, Level::Write) makes the check call authorizator.upload(context,
// Write).
std::function<bool(Authorizator const&, common::CallerContext const&)> needs(bool publishing, Level level)
{
    return [publishing, level](Authorizator const& authorizator, common::CallerContext const& context) {
        return publishing ? authorizator.publishing(context, level) : authorizator.upload(context, level);
    };
}

// Text that does not parse as a UUID yields a null QUuid and is rejected, as is the nil UUID,
// because isNull is true for both.
QUuid readId(cereal::JSONInputArchive& archive, char const* name)
{
    const QUuid id(ClientServiceJson::readString(archive, name));
    if (id.isNull())
        throw std::runtime_error("An id is no UUID.");
    return id;
}

void readBody(QString const& body, ClientServiceJson::Reader const& read)
{
    ClientServiceJson::read(body, read);
}

// Reads one named member into a value-initialized Value, so a number starts at zero and a bool at
// false before cereal fills it.
template <typename Value>
Value member(cereal::JSONInputArchive& archive, char const* name)
{
    Value value{};
    archive(cereal::make_nvp(name, value));
    return value;
}

// Wraps the host's users service, which is handed in, rather than a local service made here.
QMap<QString, Operation> usersOperations(std::shared_ptr<common::UsersAPIService> users,
                                         std::shared_ptr<vexo::common::AsyncTaskService> tasks)
{
    using DataSetPtr = std::shared_ptr<common::DataSet>;
    using SaveResult = common::IUsersAPIService::SaveResult;
    QMap<QString, Operation> operations;
    // Both hasUserId and userId are always read, but userId is taken only when hasUserId is true.
    // For example, {hasUserId: false, userId: 7} asks for the dialog's data with no user.
    operations.insert(QStringLiteral("getDataForEditVisitorDialog"), [users, tasks](QString const& body) {
        std::experimental::optional<int> userId;
        readBody(body, [&userId](cereal::JSONInputArchive& archive) {
            const bool given = member<bool>(archive, "hasUserId");
            const int id = member<int>(archive, "userId");
            if (given)
                userId = id;
        });
        Prepared prepared;
        // Reading the dialog's data asks for the publishing right for reading, through the
        // authorizator's own method.
        prepared.allowed = [](Authorizator const& authorizator, common::CallerContext const& context) {
            return authorizator.getDataForEditVisitorDialog(context);
        };
        prepared.obtain = answering<DataSetPtr>(
            tasks,
            [users, userId](Caller const& caller) {
                // The caller context comes from the session's Caller, never from the body.
                return users->requestDataForEditVisitorDialog(userId, caller.context);
            },
            [](cereal::JSONOutputArchive& archive, DataSetPtr const& data, Caller const& caller) {
                // A local copy of the pointer is handed to the sanitizer with the caller's admin
                // and group, and what the sanitizer leaves is what gets written.
                DataSetPtr sent = data;
                backend::APIDataSanitizer::prepareForAPI(sent, caller.adminAndGroup.first, caller.adminAndGroup.second,
                                                         std::experimental::nullopt);
                ClientServiceJson::writeDataSet(archive, "dataSet", sent);
            });
        return prepared;
    });
    // Reads the change set, the photo (taken only when hasPhoto is true), the flags and the card
    // number; each member is read even when its value goes unused.
    operations.insert(QStringLiteral("saveDataForEditVisitorDialog"), [users, tasks](QString const& body) {
        DataSetPtr changes;
        std::experimental::optional<QByteArray> photo;
        bool sendWelcomeEmail = false, publishCard = false, uploadImmediately = false, activateUser = false;
        QString cardNumber;
        readBody(body, [&](cereal::JSONInputArchive& archive) {
            changes = ClientServiceJson::readDataSet(archive, "changes");
            const bool hasPhoto = member<bool>(archive, "hasPhoto");
            const QByteArray bytes = ClientServiceJson::readBytes(archive, "photo");
            if (hasPhoto)
                photo = bytes;
            sendWelcomeEmail = member<bool>(archive, "sendWelcomeEmail");
            cardNumber = ClientServiceJson::readString(archive, "cardNumber");
            // The sent company is read but not taken: the session's is.
            member<int>(archive, "companyId");
            publishCard = member<bool>(archive, "publishCard");
            uploadImmediately = member<bool>(archive, "uploadImmediately");
            activateUser = member<bool>(archive, "activateUser");
        });
        // A body without a change set is refused before any authorization check is set up.
        if (!changes)
            throw std::runtime_error("No changes to save.");
        Prepared prepared;
        // uploadImmediately is captured, so a save that also queues its users asks for the upload
        // right for writing as well.
        prepared.allowed = [uploadImmediately](Authorizator const& authorizator, common::CallerContext const& context) {
            return authorizator.saveDataForEditVisitorDialog(context, uploadImmediately);
        };
        prepared.obtain = answering<SaveResult>(
            tasks,
            [=](Caller const& caller) {
                // The company passed on is the session's, caller.context.companyId.
                return users->requestSaveDataForEditVisitorDialog(changes, photo, sendWelcomeEmail, cardNumber,
                                                                  caller.context, caller.context.companyId,
                                                                  publishCard, uploadImmediately, activateUser);
            },
            [](cereal::JSONOutputArchive& archive, SaveResult const& result, Caller const&) {
                // The saved users' ids are sorted, so the answer does not depend on the map's
                // order; for example, values {5, 2} are written as [2, 5].
                QList<int> ids = result.first.values();
                std::sort(ids.begin(), ids.end());
                ClientServiceJson::writeIds(archive, "userIds", ids);
                archive(cereal::make_nvp("saved", result.second));
            });
        return prepared;
    });
    return operations;
}

QMap<QString, Operation> monitorOperations(std::shared_ptr<common::LocalMonitorAPIService> monitor,
                                           std::shared_ptr<vexo::common::AsyncTaskService> tasks)
{
    QMap<QString, Operation> operations;
    // A photo is read with the publishing right for reading.
    operations.insert(QStringLiteral("getUserPhoto"), [monitor, tasks](QString const& body) {
        QUuid photoId;
        readBody(body, [&photoId](cereal::JSONInputArchive& archive) { photoId = readId(archive, "photoId"); });
        Prepared prepared;
        prepared.allowed = needs(true, Level::Read);
        prepared.obtain = answering<QImage>(
            tasks, [monitor, photoId](Caller const&) { return monitor->getUserPhoto(photoId); },
            [](cereal::JSONOutputArchive& archive, QImage const& image, Caller const&) {
                // A null image is written as zero bytes rather than as an encoded PNG.
                QByteArray png;
                if (!image.isNull()) {
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    image.save(&buffer, "PNG");
                }
                ClientServiceJson::writeBytes(archive, "png", png);
            });
        return prepared;
    });
    return operations;
}

QMap<QString, Operation> fileOperations(std::shared_ptr<common::LocalUploadFileService> files,
                                        std::shared_ptr<vexo::common::AsyncTaskService> tasks)
{
    QMap<QString, Operation> operations;
    // Storing a file needs the publishing right for writing; the new id is sent without braces.
    operations.insert(QStringLiteral("uploadFile"), [files, tasks](QString const& body) {
        QByteArray content;
        QString fileName;
        readBody(body, [&](cereal::JSONInputArchive& archive) {
            content = ClientServiceJson::readBytes(archive, "content");
            fileName = ClientServiceJson::readString(archive, "fileName");
        });
        Prepared prepared;
        prepared.allowed = needs(true, Level::Write);
        prepared.obtain = answering<QUuid>(
            tasks, [files, content, fileName](Caller const&) { return files->uploadFile(content, fileName); },
            [](cereal::JSONOutputArchive& archive, QUuid const& id, Caller const&) {
                ClientServiceJson::writeString(archive, "fileId", id.toString(QUuid::WithoutBraces));
            });
        return prepared;
    });
    // Reading a file back needs only the publishing right for reading.
    operations.insert(QStringLiteral("downloadFile"), [files, tasks](QString const& body) {
        QUuid fileId;
        readBody(body, [&fileId](cereal::JSONInputArchive& archive) { fileId = readId(archive, "fileId"); });
        Prepared prepared;
        prepared.allowed = needs(true, Level::Read);
        prepared.obtain = answering<QByteArray>(
            tasks, [files, fileId](Caller const&) { return files->downloadFile(fileId); },
            [](cereal::JSONOutputArchive& archive, QByteArray const& content, Caller const&) {
                ClientServiceJson::writeBytes(archive, "content", content);
            });
        return prepared;
    });
    // Removing a file needs the publishing right for writing; the service's bool is sent as
    // "removed".
    operations.insert(QStringLiteral("removeFile"), [files, tasks](QString const& body) {
        QUuid fileId;
        readBody(body, [&fileId](cereal::JSONInputArchive& archive) { fileId = readId(archive, "fileId"); });
        Prepared prepared;
        prepared.allowed = needs(true, Level::Write);
        prepared.obtain = answering<bool>(
            tasks, [files, fileId](Caller const&) { return files->removeFile(fileId); },
            [](cereal::JSONOutputArchive& archive, bool const& removed, Caller const&) {
                archive(cereal::make_nvp("removed", removed));
            });
        return prepared;
    });
    return operations;
}

QMap<QString, Operation> uploadOperations(std::shared_ptr<common::LocalUploadAPIService> uploads,
                                          std::shared_ptr<vexo::common::AsyncTaskService> tasks)
{
    QMap<QString, Operation> operations;
    // Queueing users for upload asks for the upload page's right for writing; the answer is the
    // count the service reports as "queued".
    operations.insert(QStringLiteral("uploadUsers"), [uploads, tasks](QString const& body) {
        QList<int> userIds;
        readBody(body, [&userIds](cereal::JSONInputArchive& archive) {
            userIds = ClientServiceJson::readIds(archive, "userIds");
        });
        Prepared prepared;
        prepared.allowed = needs(false, Level::Write);
        prepared.obtain = answering<int>(
            tasks, [uploads, userIds](Caller const&) { return uploads->uploadUsers(userIds); },
            [](cereal::JSONOutputArchive& archive, int const& queued, Caller const&) {
                archive(cereal::make_nvp("queued", queued));
            });
        return prepared;
    });
    operations.insert(QStringLiteral("getPendingUploads"), [uploads, tasks](QString const& body) {
        // The body takes no members, but it still goes through readBody like every other
        // operation.
        readBody(body, [](cereal::JSONInputArchive&) {});
        Prepared prepared;
        prepared.allowed = needs(false, Level::Read);
        prepared.obtain = answering<QList<int>>(
            tasks, [uploads](Caller const&) { return uploads->getPendingUploads(); },
            [](cereal::JSONOutputArchive& archive, QList<int> const& ids, Caller const&) {
                ClientServiceJson::writeIds(archive, "userIds", ids);
            });
        return prepared;
    });
    return operations;
}

QMap<QString, Operation> additionalOperations(std::shared_ptr<common::LocalAdditionalAPIService> additional,
                                              std::shared_ptr<vexo::common::AsyncTaskService> tasks)
{
    QMap<QString, Operation> operations;
    // Generating a number needs only the publishing right for reading.
    operations.insert(QStringLiteral("generateCardNumber"), [additional, tasks](QString const& body) {
        readBody(body, [](cereal::JSONInputArchive&) {});
        Prepared prepared;
        prepared.allowed = needs(true, Level::Read);
        prepared.obtain = answering<QString>(
            tasks, [additional](Caller const&) { return additional->generateCardNumber(); },
            [](cereal::JSONOutputArchive& archive, QString const& number, Caller const&) {
                ClientServiceJson::writeString(archive, "number", number);
            });
        return prepared;
    });
    // The number to check is the only member read; the service's answer is sent as "free".
    operations.insert(QStringLiteral("isCardNumberFree"), [additional, tasks](QString const& body) {
        QString number;
        readBody(body, [&number](cereal::JSONInputArchive& archive) {
            number = ClientServiceJson::readString(archive, "number");
        });
        Prepared prepared;
        prepared.allowed = needs(true, Level::Read);
        prepared.obtain = answering<bool>(
            tasks, [additional, number](Caller const&) { return additional->isCardNumberFree(number); },
            [](cereal::JSONOutputArchive& archive, bool const& free, Caller const&) {
                archive(cereal::make_nvp("free", free));
            });
        return prepared;
    });
    return operations;
}

} // namespace

// Only four services are checked; companyAccessService is handed on as given, even when null.
QMap<QString, std::shared_ptr<IDispatcher>> ClientServiceDispatchers::create(Services const& services)
{
    if (!services.entityService || !services.taskService || !services.usersService ||
        !services.authenticationService)
        throw std::invalid_argument("The client services' dispatchers need the host's services.");
    // One authorizator serves all five dispatchers.
    auto authorizator = std::make_shared<common::ClientServicesAuthorizator>(services.entityService);
    auto tasks = services.taskService;
    auto entities = services.entityService;
    QMap<QString, std::shared_ptr<IDispatcher>> dispatchers;
    // Each dispatcher gets its service name, the interface type it stands for, and its operation
    // table, moved in.
    auto add = [&](QString const& name, std::type_index type, QMap<QString, Operation> operations) {
        dispatchers.insert(name, std::make_shared<ClientServiceDispatcher>(
                                     name, type, std::move(operations), authorizator, entities,
                                     services.authenticationService, services.companyAccessService));
    };
    // Only the users service is the host's given instance; the other four are new local services
    // built over the entity and task services.
    add(QStringLiteral("UsersAPIService"), typeid(common::IUsersAPIService),
        usersOperations(services.usersService, tasks));
    add(QStringLiteral("MonitorAPIService"), typeid(common::IMonitorAPIService),
        monitorOperations(std::make_shared<common::LocalMonitorAPIService>(entities, tasks), tasks));
    add(QStringLiteral("UploadFileService"), typeid(common::IUploadFileService),
        fileOperations(std::make_shared<common::LocalUploadFileService>(entities, tasks), tasks));
    add(QStringLiteral("UploadAPIService"), typeid(common::IUploadAPIService),
        uploadOperations(std::make_shared<common::LocalUploadAPIService>(entities, tasks), tasks));
    add(QStringLiteral("AdditionalAPIService"), typeid(common::IAdditionalAPIService),
        additionalOperations(std::make_shared<common::LocalAdditionalAPIService>(entities, tasks), tasks));
    return dispatchers;
}

} // namespace server
} // namespace vantor
