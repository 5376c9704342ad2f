#pragma once

// Replies framed as envelopes (MessageEnvelope.h). The envelope's members stand at the
// root of the text, with no wrapping member. Envelopes without data (operations that
// return nothing, and every error) are written by the host's
// serializeToEnvelope(int, QString const&) in host/core/serialization/Envelope.h.
#include "host/core/serialization/Envelope.h"
#include "serialization/EntryPoints.h"
#include "serialization/MessageEnvelope.h"

namespace vexo {
namespace serialization {

template <typename T>
QString serializeToEnvelope(T const& data, int code, QString const& message)
{
    const vantor::common::MessageEnvelope<T> envelope(data, code, message);
    return serializeDirectly(envelope);
}

// Reads the envelope from the root object of the text (an array root reads nothing:
// code 0, null message). A text that does not parse throws cereal's exception.
template <typename T>
vantor::common::MessageEnvelope<T> deserializeFromEnvelope(QString const& text)
{
    InputDocument document(text.toUtf8());
    vantor::common::MessageEnvelope<T> envelope;
    detail::processMembers(document.archive(), envelope);
    return envelope;
}

} // namespace serialization
} // namespace vexo
