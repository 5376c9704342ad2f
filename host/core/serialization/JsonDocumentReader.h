#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace vexo {
namespace serialization {

// Reads a JSON document from text that comes from outside (a request body, an answer, a
// message). As QJsonDocument::fromJson, except that an object naming one member twice is
// refused (IllegalValue, at the second name): which of the two a reader keeps is not
// defined, and Qt's reader never frees an array or object it drops for a later member
// of the same name, so such texts could make the process grow without bound.
class JsonDocumentReader
{
public:
    static QJsonDocument read(QByteArray const& text, QJsonParseError* error = nullptr);

    // Where the first name that repeats a name of its object begins (its opening quote),
    // or -1. Names are compared as read (escapes decoded). The scan stops where the text
    // can no longer be read as JSON, as the reader does.
    static int repeatedName(QByteArray const& text);
};

} // namespace serialization
} // namespace vexo
