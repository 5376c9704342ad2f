/*
 * Converts the client's remote calls to and from JSON text through cereal archives. object() and
 * envelope() write a body; read() and readEnvelope() parse an answer after a pre-scan refuses text
 * the parser must not receive. Answers are envelopes with a "code" member and either a "message"
 * or a "data" node. A non-zero code becomes an APIException, and any read failure a
 * RemoteException. Member helpers write bytes as base64 under the size limit, id lists as arrays,
 * and data sets as a presence flag plus a node.
 */
#include "host/client/remote/ClientServiceJson.h"

#include "host/core/api/APIException.h"
#include "host/core/api/RemoteException.h"
#include "host/core/services/DataSet.h"

#include <cereal/types/vector.hpp>


#include <algorithm>

#include <sstream>
#include <string>
#include <vector>

namespace vantor {
namespace common {

// 8 * 1024 * 1024 = 8388608 bytes, checked both when content is written and when it is read.
const int ClientServiceJson::maxContentBytes = 8 * 1024 * 1024;

namespace {

// True when the text's JSON root is an object (the only shape a body or an answer has).
bool hasObjectRoot(QByteArray const& text)
{
    // Leading JSON whitespace is skipped and the first other character decides; an empty or blank
    // text is refused.
    for (char const c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{';
    }
    return false;
}

std::string given(char const* name)
{
    // The name of the presence flag written beside a data set: "config" gives "configGiven".
    return std::string(name) + "Given";
}

// The deepest nesting of objects and arrays a text may have.
const int maxNesting = 512;

// Refuses what RapidJSON's parser must never see from outside: objects and arrays
// nested deeper than maxNesting (its parser recurses), words other than true, false
// and null (it would take NaN and Infinity), and number tokens outside the forms it
// converts exactly (at most 17 significant digits, 8 leading zeros and 40 digits, an
// exponent of at most three digits on a non-zero significand, magnitudes within
// 10^-300..10^300), on which its full-precision conversion reads out of bounds. The
// writers of these calls produce only such numbers. What is malformed otherwise is
// left to the parser, which refuses it.
void checkText(QByteArray const& text)
{
    int depth = 0;
    bool inString = false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the escaped character, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c == '{' || c == '[') {
            // Depth counts all brackets without matching their kinds; unbalanced text is left to
            // the parser.
            if (++depth > maxNesting)
                throw std::runtime_error("The text nests too deep.");
            continue;
        }
        if (c == '}' || c == ']') {
            --depth;
            continue;
        }
        // Letters outside strings are read as a whole word, so "nulls" or "NaN" fail while true,
        // false and null pass.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            int k = i;
            while (k < text.size() && ((text[k] >= 'a' && text[k] <= 'z') || (text[k] >= 'A' && text[k] <= 'Z')))
                ++k;
            const QByteArray word = text.mid(i, k - i);
            if (word != "true" && word != "false" && word != "null")
                throw std::runtime_error("The text has a word that is no JSON.");
            i = k - 1;
            continue;
        }
        // A character that cannot start a number (punctuation, whitespace) needs no check.
        if (c != '-' && (c < '0' || c > '9'))
            continue;
        // The sign is skipped; integer and fraction digits go into one string, so the
        // significant-digit count spans both.
        int k = c == '-' ? i + 1 : i;
        QByteArray digits;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            digits += text[k++];
        const int integerDigits = digits.size();
        if (k < text.size() && text[k] == '.') {
            ++k;
            while (k < text.size() && text[k] >= '0' && text[k] <= '9')
                digits += text[k++];
        }
        bool hasExponent = false;
        int exponentDigits = 0;
        long exponent = 0;
        bool exponentNegative = false;
        if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
            hasExponent = true;
            ++k;
            if (k < text.size() && (text[k] == '+' || text[k] == '-'))
                exponentNegative = text[k++] == '-';
            while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
                // Leading zeros of the exponent do not count, so "1e0005" has one exponent digit.
                if (exponentDigits > 0 || text[k] != '0')
                    ++exponentDigits;
                // The exponent value is capped at 100000 so a long run of digits cannot overflow
                // long; the cap lies far outside the allowed range anyway.
                exponent = std::min(exponent * 10 + (text[k] - '0'), 100000L);
                ++k;
            }
        }
        // first is the index of the first non-zero digit; when all digits are zero it equals
        // digits.size().
        const int first = int(std::find_if(digits.cbegin(), digits.cend(), [](char d) { return d != '0'; }) - digits.cbegin());
        int last = digits.size();
        // Trailing zeros are dropped, so last - first counts the significant digits: "1200.50"
        // gives digits 120050, first 0, last 5, five significant digits.
        while (last > first && digits[last - 1] == '0')
            --last;
        const bool zero = first == digits.size();
        // The decimal magnitude of the first significant digit plus the exponent: "0.00123e5" has
        // integerDigits 1 and first 3, so -2 + 5 = 3.
        const long magnitude = (first < integerDigits ? long(integerDigits - first) : -long(first - integerDigits)) +
                               (exponentNegative ? -exponent : exponent);
        // The integer part's own zero counts toward first, so one more leading zero is allowed
        // when digits precede the point: "0.000000001" has first 9 and passes. A zero significand
        // with an exponent, such as 0e5, is refused.
        const bool safe = (last - first) <= 17 && first <= 8 + (integerDigits > 0 ? 1 : 0) && digits.size() <= 40 &&
                          exponentDigits <= 3 && (!hasExponent || (!zero && magnitude >= -300 && magnitude <= 300));
        if (!safe)
            throw std::runtime_error("The text has a number this reader does not take.");
        // The scan resumes after the number's last character.
        i = k - 1;
    }
}

} // namespace

QString ClientServiceJson::object(Writer const& write)
{
    std::ostringstream stream;
    {
        // The archive is scoped so that its destructor closes the JSON object before the stream is
        // read.
        cereal::JSONOutputArchive archive(stream, cereal::JSONOutputArchive::Options::NoIndent());
        write(archive);
    }
    const std::string text = stream.str();
    // An archive given no member writes nothing at all.
    if (text.empty())
        return QStringLiteral("{}");
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

void ClientServiceJson::read(QString const& text, Reader const& read)
{
    const QByteArray bytes = text.toUtf8();
    if (!hasObjectRoot(bytes))
        throw std::runtime_error("The text is no JSON object.");
    // The scan runs before the archive is built, because the archive parses the whole stream when
    // it is constructed.
    checkText(bytes);
    std::istringstream stream(bytes.toStdString());
    cereal::JSONInputArchive archive(stream);
    read(archive);
}

QString ClientServiceJson::envelope(Writer const& writeData)
{
    return object([&writeData](cereal::JSONOutputArchive& archive) {
        // A code of 0 marks success; the caller's members go into a nested "data" node.
        archive(cereal::make_nvp("code", 0));
        archive.setNextName("data");
        archive.startNode();
        writeData(archive);
        archive.finishNode();
    });
}

void ClientServiceJson::readEnvelope(QByteArray const& text, Reader const& readData)
{
    int code = 0;
    std::string message;
    try {
        read(QString::fromUtf8(text), [&](cereal::JSONInputArchive& archive) {
            archive(cereal::make_nvp("code", code));
            // On a non-zero code only the message is read and the data node is never touched.
            if (code != 0) {
                archive(cereal::make_nvp("message", message));
                return;
            }
            archive.setNextName("data");
            archive.startNode();
            readData(archive);
            archive.finishNode();
        });
    } catch (TooLarge const& e) {
        throw RemoteException(QString::fromUtf8(e.what()), QStringLiteral("SerializationException"),
                              QStringLiteral("The answer carries a content beyond the limit."));
    } catch (...) {
        throw RemoteException(QStringLiteral("Cannot read the server's answer."),
                              QStringLiteral("SerializationException"),
                              QStringLiteral("Error occurred during deserialization of the response."));
    }
    // The API error is raised outside the try, so the catch-all does not turn it into a
    // RemoteException.
    if (code != 0) {
        // The message is split on APIException::MessageSeparator: the part before it is the first
        // text, the part after it the second. A message without the separator gives an empty
        // second part.
        const QStringList parts =
            QString::fromStdString(message).split(APIException::MessageSeparator, Qt::KeepEmptyParts);
        throw APIException(code, parts.value(0), parts.size() >= 2 ? parts.at(1) : QString());
    }
}

void ClientServiceJson::writeBytes(cereal::JSONOutputArchive& archive, char const* name, QByteArray const& bytes)
{
    if (bytes.size() > maxContentBytes)
        throw TooLarge(QStringLiteral("A content of %1 bytes is beyond the limit of %2 bytes.")
                           .arg(bytes.size())
                           .arg(maxContentBytes)
                           .toStdString());
    archive(cereal::make_nvp(name, bytes.toBase64().toStdString()));
}

QByteArray ClientServiceJson::readBytes(cereal::JSONInputArchive& archive, char const* name)
{
    std::string text;
    archive(cereal::make_nvp(name, text));
    // Four base64 characters for three bytes: a longer text decodes beyond the limit.
    if (text.size() > static_cast<std::size_t>(maxContentBytes + 2) / 3 * 4)
        throw TooLarge(QStringLiteral("A content beyond the limit of %1 bytes.").arg(maxContentBytes).toStdString());
    // AbortOnBase64DecodingErrors makes invalid characters fail the decoding rather than be
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("A content is no base64 text.");
    // The character bound is rounded up, so the decoded size may still exceed the limit by a byte
    // (2796203 * 3 = 8388609).
    if (decoded.decoded.size() > maxContentBytes)
        throw TooLarge(QStringLiteral("A content beyond the limit of %1 bytes.").arg(maxContentBytes).toStdString());
    return decoded.decoded;
}

void ClientServiceJson::writeString(cereal::JSONOutputArchive& archive, char const* name, QString const& text)
{
    archive(cereal::make_nvp(name, text.toStdString()));
}

QString ClientServiceJson::readString(cereal::JSONInputArchive& archive, char const* name)
{
    std::string text;
    archive(cereal::make_nvp(name, text));
    return QString::fromStdString(text);
}

void ClientServiceJson::writeIds(cereal::JSONOutputArchive& archive, char const* name, QList<int> const& ids)
{
    // Ids become a JSON array of numbers through cereal's vector support.
    archive(cereal::make_nvp(name, std::vector<int>(ids.begin(), ids.end())));
}

QList<int> ClientServiceJson::readIds(cereal::JSONInputArchive& archive, char const* name)
{
    std::vector<int> ids;
    archive(cereal::make_nvp(name, ids));
    return QList<int>(ids.begin(), ids.end());
}

void ClientServiceJson::writeDataSet(cereal::JSONOutputArchive& archive, char const* name,
                                     std::shared_ptr<DataSet> const& dataSet)
{
    // The flag is written before the node so a reader knows whether the node holds a data set; a
    // null data set gets an empty node.
    archive(cereal::make_nvp(given(name).c_str(), dataSet != nullptr));
    archive.setNextName(name);
    archive.startNode();
    if (dataSet)
        dataSet->save(archive);
    archive.finishNode();
}

std::shared_ptr<DataSet> ClientServiceJson::readDataSet(cereal::JSONInputArchive& archive, char const* name)
{
    bool present = false;
    archive(cereal::make_nvp(given(name).c_str(), present));
    archive.setNextName(name);
    archive.startNode();
    // The node is read whatever the flag says, keeping the archive in step; a false flag then
    // returns null.
    auto dataSet = std::make_shared<DataSet>();
    dataSet->load(archive);
    archive.finishNode();
    return present ? dataSet : nullptr;
}

} // namespace common
} // namespace vantor
