#include "backend/CardReadListBody.h"

namespace vantor {
namespace backend {

namespace {

// A JSON string: quotes and backslashes escaped, control characters as their short
// escapes or \u00XX; every other byte of the UTF-8 text as it is.
void appendText(QByteArray& out, QString const& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    const char* begin = utf8.constData();
    const char* end = begin + utf8.size();
    const char* plain = begin; // start of the bytes not yet copied
    for (const char* p = begin; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(plain, int(p - plain));
        plain = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, int(sizeof escaped));
        }
        }
    }
    out.append(plain, int(end - plain));
    out += '"';
}

} // namespace

QByteArray CardReadListBody::write(QList<SelvaranCardRead> const& reads)
{
    if (reads.isEmpty())
        return QByteArrayLiteral("[]");
    QByteArray out;
    out.reserve(40 + reads.size() * 200);
    out += '[';
    bool first = true;
    for (auto const& read : reads) {
        out += first ? "\n        {\n            \"dateTime\": " : ",\n        {\n            \"dateTime\": ";
        first = false;
        appendText(out, read.dateTime_);
        out += ",\n            \"directionId\": ";
        out += QByteArray::number(read.directionId_);
        out += ",\n            \"gateSerialNumber\": ";
        appendText(out, read.gateSerialNumber_);
        out += ",\n            \"pidValue\": ";
        appendText(out, read.pidValue_);
        out += "\n        }";
    }
    out += "\n    ]";
    return out;
}

} // namespace backend
} // namespace vantor
