#pragma once

#include <QString>

namespace vexo {
namespace serialization {

// The text of a reply envelope without data: {"code": code} and, when the code is not
// 0, "message": message. Written for operations that return nothing and for errors.
QString serializeToEnvelope(int code, QString const& message);

} // namespace serialization
} // namespace vexo
