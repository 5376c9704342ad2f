/*
 * Implements the remote administrator's session on top of the server control service, which
 * supplies the user name, company, server URL and auth token. Every server question goes through
 * post, which sends the body with the session's "auth-token" header and throws unless the answer
 * is 200. hasPrivilege keeps each privilege's level in a mutex-guarded cache, fills it only after
 * a successful answer, and denies when the question fails. directory propagates post's exceptions
 * to its caller.
 */
#include "host/programs/clientapp/RemoteClientSession.h"

#include "host/net/remote/ServerControlService.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <stdexcept>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace host {

RemoteClientSession::RemoteClientSession(std::shared_ptr<common::ServerControlService> serverControlService)
    : serverControlService_(std::move(serverControlService))
{
}

RemoteClientSession::~RemoteClientSession() = default;

QString RemoteClientSession::userName() const
{
    return serverControlService_->getUserName();
}

int RemoteClientSession::companyId() const
{
    const auto company = serverControlService_->getCompanyId();
    // A service without a company id reports -1.
    return company ? *company : -1;
}

QByteArray RemoteClientSession::post(QString const& path, QByteArray const& body) const
{
    QUrl url = serverControlService_->getServerUrl();
    // setPath replaces any path the server URL already has, so each route is addressed from the
    // server's root.
    url.setPath(path);
    const auto reply = serverControlService_->post(
        url, body, {{"auth-token", serverControlService_->getAuthToken().toUtf8()}});
    // Only the status and the first 200 bytes of the body go into the message; hasPrivilege
    // catches this exception, directory lets it through.
    if (reply.status != 200)
        throw std::runtime_error(QStringLiteral("the server answered %1 %2")
                                     .arg(reply.status)
                                     .arg(QString::fromUtf8(reply.body.left(200)))
                                     .toStdString());
    return reply.body;
}

bool RemoteClientSession::hasPrivilege(common::Privilege const& privilege, int accessLevel) const
{
    // Levels of 0 or below are granted without asking the server or touching the cache.
    if (accessLevel <= 0)
        return true;
    {
        // The lock covers only the lookup and is released before the network call, so two threads
        // may both ask for an uncached privilege; the later insert overwrites the earlier.
        std::lock_guard<std::mutex> lock(mutex_);
        auto known = levels_.constFind(privilege.name());
        if (known != levels_.constEnd())
            return *known >= accessLevel;
    }
    int level = 0;
    try {
        const QJsonObject body{{QStringLiteral("privilege"), privilege.name()}};
        const auto answer = JsonDocumentReader::read(post(QStringLiteral("/client/privilege"),
                                                         QJsonDocument(body).toJson(QJsonDocument::Compact)));
        // An answer without a numeric "level" yields 0, and that 0 is cached like any other level.
        level = answer.object().value(QStringLiteral("level")).toInt();
    } catch (std::exception const& e) {
        // Not kept: the next check asks again.
        qWarning() << "Privilege check failed:" << e.what();
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The level, not the verdict, is stored, so later checks with other access levels reuse it: a
    // cached 1 grants a request for 1 and denies one for 2.
    levels_.insert(privilege.name(), level);
    return level >= accessLevel;
}

client::DirectoryListing RemoteClientSession::directory() const
{
    QJsonParseError error;
    const auto answer = JsonDocumentReader::read(post(QStringLiteral("/client/directory"), "{}"), &error);
    if (error.error != QJsonParseError::NoError || !answer.isObject())
        throw std::runtime_error("the server's listing is no JSON object");
    return client::DirectoryListing::fromJson(answer.object());
}

} // namespace host
} // namespace vantor
