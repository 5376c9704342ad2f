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
//
// What the check costs stays about what the text weighs: it reads no deeper than Qt's
// reader (1,024 levels of arrays and objects; a deeper text is left to Qt, which
// refuses it with DeepNesting where it gets there), keeps nothing for an array or an
// object without names, and compares names by sorting them (no hash that chosen names
// could make collide), in O(n log n) for n names.
class JsonDocumentReader
{
public:
    static QJsonDocument read(QByteArray const& text, QJsonParseError* error = nullptr);

    // Where the first name that repeats a name of its object begins (its opening quote),
    // or -1. Names are compared as Qt's reader decodes them (escapes, UTF-8). The scan
    // stops where the text can no longer be read as JSON, as the reader does, and where
    // it nests deeper than the reader reads.
    static int repeatedName(QByteArray const& text);
};

} // namespace serialization
} // namespace vexo
