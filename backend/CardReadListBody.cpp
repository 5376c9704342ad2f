#include "backend/CardReadListBody.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vantor {
namespace backend {

namespace {

const char hexDigits[] = "0123456789ABCDEF";

// Writes byte c of a JSON string: quotes and backslashes escaped, control characters
// as their short escapes or \u00XX; every other byte as it is. At most 6 bytes.
char* putByte(char* out, unsigned char c)
{
    if (c >= 0x20 && c != '"' && c != '\\') {
        *out++ = char(c);
        return out;
    }
    *out++ = '\\';
    switch (c) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\t': *out++ = 't'; break;
    case '\n': *out++ = 'n'; break;
    case '\f': *out++ = 'f'; break;
    case '\r': *out++ = 'r'; break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = hexDigits[c >> 4];
        *out++ = hexDigits[c & 0xF];
    }
    return out;
}

// A JSON string of the text's UTF-8 bytes. Writes at most 2 + 6 * text.size() bytes
// (a UTF-16 unit is at most three bytes of UTF-8, an escaped byte six).
char* putText(char* out, QString const& text)
{
    *out++ = '"';
    QChar const* chars = text.constData();
    const int size = text.size();
    int ascii = 0;
    while (ascii < size && chars[ascii].unicode() < 0x80)
        out = putByte(out, static_cast<unsigned char>(chars[ascii++].unicode()));
    if (ascii < size) {
        // The rest as Qt writes it in UTF-8 (surrogate pairs joined, lone ones replaced).
        const QByteArray utf8 = QStringView(chars + ascii, size - ascii).toUtf8();
        for (char c : utf8)
            out = putByte(out, static_cast<unsigned char>(c));
    }
    *out++ = '"';
    return out;
}

template <std::size_t N>
char* put(char* out, const char (&literal)[N])
{
    std::memcpy(out, literal, N - 1);
    return out + N - 1;
}

} // namespace

QByteArray CardReadListBody::write(QList<SelvaranCardRead> const& reads)
{
    if (reads.isEmpty())
        return QByteArrayLiteral("[]");
    static const char recordStart[] = "\n        {\n            \"dateTime\": ";
    static const char directionPart[] = ",\n            \"directionId\": ";
    static const char gatePart[] = ",\n            \"gateSerialNumber\": ";
    static const char pidPart[] = ",\n            \"pidValue\": ";
    static const char recordEnd[] = "\n        }";
    static const char listEnd[] = "\n    ]";
    qsizetype bound = 1 + qsizetype(sizeof listEnd);
    for (auto const& read : reads)
        bound += 1 + qsizetype(sizeof recordStart + sizeof directionPart + sizeof gatePart + sizeof pidPart +
                           sizeof recordEnd) +
                 12 + 6 + 6 * (qsizetype(read.dateTime_.size()) + read.gateSerialNumber_.size() + read.pidValue_.size());
    if (bound > std::numeric_limits<int>::max())
        throw std::length_error("The card reads are too long for one request body.");
    QByteArray body(int(bound), Qt::Uninitialized);
    char* const begin = body.data();
    char* out = begin;
    *out++ = '[';
    bool first = true;
    for (auto const& read : reads) {
        if (!first)
            *out++ = ',';
        first = false;
        out = put(out, recordStart);
        out = putText(out, read.dateTime_);
        out = put(out, directionPart);
        out = std::to_chars(out, out + 12, read.directionId_).ptr;
        out = put(out, gatePart);
        out = putText(out, read.gateSerialNumber_);
        out = put(out, pidPart);
        out = putText(out, read.pidValue_);
        out = put(out, recordEnd);
    }
    out = put(out, listEnd);
    body.truncate(int(out - begin));
    return body;
}

} // namespace backend
} // namespace vantor
