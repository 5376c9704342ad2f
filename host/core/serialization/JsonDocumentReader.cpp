#include "host/core/serialization/JsonDocumentReader.h"

#include <QSet>
#include <QString>

#include <cstring>
#include <vector>

namespace vexo {
namespace serialization {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One character of a name as Qt's reader appends it (a pair of surrogates past 0xffff).
void appendCharacter(QString& name, uint character)
{
    if (QChar::requiresSurrogates(character)) {
        name.append(QChar(QChar::highSurrogate(character)));
        name.append(QChar(QChar::lowSurrogate(character)));
    } else {
        name.append(QChar(static_cast<ushort>(character)));
    }
}

// The string whose opening quote is at text[at]; on return at is its closing quote. With
// name, its value decoded as Qt's reader decodes it: the JSON escapes, \u with four hex
// digits, and any other escaped byte taken as itself. False where the reader stops: the
// string does not end, or a \u is not followed by four hex digits.
bool readString(QByteArray const& text, int& at, QString* name)
{
    const char* const data = text.constData();
    const int size = text.size();
    int runStart = ++at;
    const auto endRun = [&] {
        if (name && at > runStart)
            name->append(QString::fromUtf8(data + runStart, at - runStart));
    };
    for (; at < size; ++at) {
        const char c = data[at];
        if (c == '"') {
            endRun();
            return true;
        }
        if (c != '\\')
            continue;
        endRun();
        if (++at >= size)
            return false;
        const char escaped = data[at];
        if (escaped == 'u') {
            if (at + 4 >= size)
                return false;
            uint unit = 0;
            for (int i = 1; i <= 4; ++i) {
                const int digit = hexDigit(data[at + i]);
                if (digit < 0)
                    return false;
                unit = unit * 16 + static_cast<uint>(digit);
            }
            if (name)
                appendCharacter(*name, unit);
            at += 4;
        } else if (name) {
            static const char plain[] = "bfnrt";
            static const char meant[] = "\b\f\n\r\t";
            const char* const known = escaped ? std::strchr(plain, escaped) : nullptr;
            // Qt takes the byte as a (signed) char.
            appendCharacter(*name, known ? static_cast<uint>(meant[known - plain])
                                         : static_cast<uint>(static_cast<int>(static_cast<signed char>(escaped))));
        }
        runStart = at + 1;
    }
    return false;
}

} // namespace

QJsonDocument JsonDocumentReader::read(QByteArray const& text, QJsonParseError* error)
{
    const int repeated = repeatedName(text);
    if (repeated < 0)
        return QJsonDocument::fromJson(text, error);
    if (error) {
        error->error = QJsonParseError::IllegalValue;
        error->offset = repeated;
    }
    return QJsonDocument();
}

int JsonDocumentReader::repeatedName(QByteArray const& text)
{
    struct Container {
        bool object;
        bool nameNext;
        QSet<QString> names;
    };
    std::vector<Container> open;
    for (int at = 0; at < text.size(); ++at) {
        switch (text.at(at)) {
        case '{':
            open.push_back({true, true, {}});
            break;
        case '[':
            open.push_back({false, false, {}});
            break;
        case '}':
        case ']':
            if (open.empty())
                return -1;
            open.pop_back();
            break;
        case ',':
            if (!open.empty() && open.back().object)
                open.back().nameNext = true;
            break;
        case '"': {
            const int start = at;
            const bool isName = !open.empty() && open.back().object && open.back().nameNext;
            QString name;
            if (!readString(text, at, isName ? &name : nullptr))
                return -1;
            if (isName) {
                Container& object = open.back();
                object.nameNext = false;
                if (object.names.contains(name))
                    return start;
                object.names.insert(name);
            }
            break;
        }
        default:
            break;
        }
    }
    return -1;
}

} // namespace serialization
} // namespace vexo
