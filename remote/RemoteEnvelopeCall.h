#pragma once

// The body of RemoteServiceBase::remoteEnvelopeCall: one remote call, timed with a tree
// of benchmark sections that is printed when the call ends (normally or by an exception).
#include "host/core/api/APIException.h"
#include "host/core/api/RemoteException.h"
#include "host/net/remote/RemoteServiceBase.h"
#include "remote/BenchSection.h"
#include "serialization/Envelope.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QStringList>

#include <memory>
#include <typeinfo>

namespace vantor {
namespace remote {

namespace detail {

// True when the text's JSON root is an object (the only shape an envelope has).
inline bool hasObjectRoot(QString const& text)
{
    for (QChar const c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        return c == QLatin1Char('{');
    }
    return false;
}

} // namespace detail

template <typename T>
common::MessageEnvelope<T> RemoteServiceBase::remoteEnvelopeCall(QString const& service, QString const& method,
                                                                 QString const& body, bool hideRequestBody,
                                                                 bool hideResponseBody,
                                                                 std::experimental::optional<QUuid> requestId)
{
    using vexo::common::BenchSection;
    auto root = std::make_shared<BenchSection>(QStringLiteral("remoteEnvelopeCall"));
    const QString address = makeUrl(service, method);
    const QByteArray bytes = body.toUtf8();
    // Lines the logging rules filter out are not formatted (the reply may be large).
    const bool debugLines = QLoggingCategory::defaultCategory()->isDebugEnabled();
    if (debugLines)
        qDebug() << "HTTP envelope request:" << address;
    if (debugLines && !hideRequestBody)
        qDebug().noquote() << "Envelope request:" << body;

    auto transfer = std::make_shared<BenchSection>(QStringLiteral("HTTP envelope request response"), root);
    const QByteArray reply = sendHttpRequest(QUrl(address, QUrl::TolerantMode), bytes, requestId, true);
    const int end = reply.indexOf('\0');
    const QString text = reply.isNull() ? QString() : QString::fromUtf8(end < 0 ? reply : reply.left(end));
    if (debugLines && !hideResponseBody)
        qDebug().noquote() << "Envelope response:" << text;

    auto reading = std::make_shared<BenchSection>(QStringLiteral("deserialize"), root);
    transfer.reset();
    common::MessageEnvelope<T> envelope;
    try {
        // A root of another shape (an array, a number) would read as an empty success.
        if (!detail::hasObjectRoot(text))
            throw std::runtime_error("The reply is not a JSON object.");
        envelope = vexo::serialization::deserializeFromEnvelope<T>(text);
    } catch (...) {
        const QString error = QStringLiteral("Cannot deserialize response to envelope with type: ") +
                              QString::fromLatin1(typeid(T).name());
        qCritical().noquote() << error + QLatin1Char('\n') + text;
        throw common::RemoteException(error, QStringLiteral("SerializationException"),
                                      QStringLiteral("Error occurred during deserialization of the response."));
    }

    auto check = std::make_shared<BenchSection>(QStringLiteral("check error"), root);
    reading.reset();
    if (envelope.code == 0) {
        check.reset();
        root.reset();
        return envelope;
    }
    const QStringList parts = envelope.message.split(common::APIException::MessageSeparator, Qt::KeepEmptyParts,
                                                     Qt::CaseSensitive);
    throw common::APIException(envelope.code, parts.value(0), parts.size() >= 2 ? parts.at(1) : QString());
}

} // namespace remote
} // namespace vantor
