/*
 * Converts QString, QDate, QTime, QDateTime, QByteArray and QUuid to text and back, and exposes
 * each pair to cereal's JSON archives as save_minimal/load_minimal, so that each value is stored
 * as a single JSON string. The writers and readers use the same patterns, so written text reads
 * back. The readers also accept a few other forms.
 */
#include "serialization/QtValueText.h"

namespace vexo {
namespace serialization {

namespace {

const QString kTimePattern = QStringLiteral("hh:mm:ss.zzz");
const QString kDateTimePattern = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString kDateTimeSecondsPattern = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Base64 text never contains '<', so this marker cannot clash with an encoded array. It keeps a
// null array apart from an empty one, which encodes as "".
const char kNullByteArray[] = "<NULL>";

} // namespace

QString textToQString(std::string const& text)
{
    // JSON text is taken as UTF-8, and the length is passed so that embedded NULs are kept.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string qstringToText(QString const& value)
{
    return value.toStdString();
}

std::string dateToText(QDate const& value)
{
    return value.toString(Qt::ISODate).toStdString();
}

QDate textToDate(std::string const& text)
{
    return QDate::fromString(textToQString(text), Qt::ISODate);
}

std::string timeToText(QTime const& value)
{
    return value.toString(kTimePattern).toStdString();
}

QTime textToTime(std::string const& text)
{
    return QTime::fromString(textToQString(text), kTimePattern);
}

std::string dateTimeToText(QDateTime const& value)
{
    return value.toString(kDateTimePattern).toStdString();
}

QDateTime textToDateTime(std::string const& text)
{
    const QString string = textToQString(text);
    // The forms are tried in order: first the writer's millisecond pattern, then the same pattern
    // without milliseconds, then ISO text, which is converted to local time. If all of them fail,
    // an invalid QDateTime is returned.
    QDateTime value = QDateTime::fromString(string, kDateTimePattern);
    if (value.isValid())
        return value;
    value = QDateTime::fromString(string, kDateTimeSecondsPattern);
    if (value.isValid())
        return value;
    value = QDateTime::fromString(string, Qt::ISODate);
    if (value.isValid())
        return value.toTimeSpec(Qt::LocalTime);
    return QDateTime();
}

std::string byteArrayToText(QByteArray const& value)
{
    if (value.isNull())
        return kNullByteArray;
    const QByteArray encoded = value.toBase64();
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

QByteArray textToByteArray(std::string const& text)
{
    const QString string = textToQString(text);
    // Only the exact marker gives a null array. Any other text, including "", is decoded as
    // base64.
    if (string == QLatin1String(kNullByteArray))
        return QByteArray();
    return QByteArray::fromBase64(string.toLatin1());
}

std::string uuidToText(QUuid const& value)
{
    return value.toString().toStdString();
}

QUuid textToUuid(std::string const& text)
{
    return QUuid(textToQString(text));
}

} // namespace serialization
} // namespace vexo

namespace cereal {

namespace vs = vexo::serialization;

// Because this returns a std::string, cereal stores the value as a single JSON string, and
// load_minimal receives that same string back.
std::string save_minimal(JSONOutputArchive const&, QString const& value)
{
    return vs::qstringToText(value);
}

void load_minimal(JSONInputArchive const&, QString& value, std::string const& text)
{
    value = vs::textToQString(text);
}

std::string save_minimal(JSONOutputArchive const&, QDate const& value)
{
    return vs::dateToText(value);
}

void load_minimal(JSONInputArchive const&, QDate& value, std::string const& text)
{
    value = vs::textToDate(text);
}

std::string save_minimal(JSONOutputArchive const&, QTime const& value)
{
    return vs::timeToText(value);
}

void load_minimal(JSONInputArchive const&, QTime& value, std::string const& text)
{
    value = vs::textToTime(text);
}

std::string save_minimal(JSONOutputArchive const&, QDateTime const& value)
{
    return vs::dateTimeToText(value);
}

void load_minimal(JSONInputArchive const&, QDateTime& value, std::string const& text)
{
    value = vs::textToDateTime(text);
}

std::string save_minimal(JSONOutputArchive const&, QByteArray const& bytes)
{
    return vs::byteArrayToText(bytes);
}

void load_minimal(JSONInputArchive const&, QByteArray& bytes, std::string const& text)
{
    bytes = vs::textToByteArray(text);
}

std::string save_minimal(JSONOutputArchive const&, QUuid const& value)
{
    return vs::uuidToText(value);
}

void load_minimal(JSONInputArchive const&, QUuid& value, std::string const& text)
{
    value = vs::textToUuid(text);
}

} // namespace cereal
