#pragma once

#include <cereal/archives/json.hpp>

#include "backend/CardReadListBody.h"
#include "common/SelvaranCardRead.h"
#include "serialization/Serialization.h"

#include <QByteArray>
#include <QString>

namespace vantor {
namespace backend {
namespace details {

// The request body of a value: the value as the root member "value0" of a pretty
// document, cut out of its wrapping object. The HFEs read exactly this text: a list
// as an unwrapped array, one record as an unwrapped object.
template <typename T>
QByteArray documentBody(T& value)
{
    const QString text = vexo::serialization::serialize(value, QString());
    // "{\n    \"value0\": " is 16 characters; "\n}" closes the document.
    QString cut = text.size() > 18 ? text.mid(16, text.size() - 18) : QString();
    if (cut.isEmpty())
        cut = QStringLiteral("{\n}");
    return cut.toUtf8();
}

template <typename T>
struct VEXOSerializer {
    QByteArray operator()(T& value) const { return documentBody(value); }
};

// Card reads, posted once per read, are written directly (the same bytes).
template <>
struct VEXOSerializer<QList<SelvaranCardRead>> {
    QByteArray operator()(QList<SelvaranCardRead>& value) const { return CardReadListBody::write(value); }
};

// Reads a reply body into a value. The invoker never reads replies.
template <typename T>
struct VEXODeserializer {
    T operator()(QByteArray const& body) const
    {
        return vexo::serialization::deserializeDirectly<T>(QString::fromUtf8(body));
    }
};

} // namespace details
} // namespace backend
} // namespace vantor
