#pragma once

// Text forms of the Qt values that JSON has no type for. Each is written as one JSON
// string and read back from one; none of the conversions reports an error:
//   QString     the text as UTF-8 (a null and an empty text both as "")
//   QDate       "yyyy-MM-dd" (Qt's ISO date); an invalid date as ""
//   QTime       "hh:mm:ss.zzz"; an invalid time as ""
//   QDateTime   "yyyy-MM-dd hh:mm:ss.zzz" in the value's own clock reading, no zone;
//               read as local time (see readDateTime)
//   QByteArray  "<NULL>" for a null array, else standard base64 (padded, no breaks)
//   QUuid       "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case
// cereal writes a type that has save_minimal as the single string it returns, and
// reads it by loading that string and handing it to load_minimal.
#include <cereal/archives/json.hpp>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QUuid>

#include <string>

namespace vexo {
namespace serialization {

QString textToQString(std::string const& text);
std::string qstringToText(QString const& value);

std::string dateToText(QDate const& value);
QDate textToDate(std::string const& text);
std::string timeToText(QTime const& value);
QTime textToTime(std::string const& text);
std::string dateTimeToText(QDateTime const& value);
// Tries "yyyy-MM-dd hh:mm:ss.zzz", then "yyyy-MM-dd hh:mm:ss" (both local time),
// then ISO 8601 converted to local time; an invalid value when none fits.
QDateTime textToDateTime(std::string const& text);
std::string byteArrayToText(QByteArray const& value);
QByteArray textToByteArray(std::string const& text);
std::string uuidToText(QUuid const& value);
QUuid textToUuid(std::string const& text);

} // namespace serialization
} // namespace vexo

namespace cereal {

std::string save_minimal(JSONOutputArchive const& archive, QString const& value);
void load_minimal(JSONInputArchive const& archive, QString& value, std::string const& text);

std::string save_minimal(JSONOutputArchive const& archive, QDate const& value);
void load_minimal(JSONInputArchive const& archive, QDate& value, std::string const& text);

std::string save_minimal(JSONOutputArchive const& archive, QTime const& value);
void load_minimal(JSONInputArchive const& archive, QTime& value, std::string const& text);

std::string save_minimal(JSONOutputArchive const& archive, QDateTime const& value);
void load_minimal(JSONInputArchive const& archive, QDateTime& value, std::string const& text);

std::string save_minimal(JSONOutputArchive const& archive, QByteArray const& bytes);
void load_minimal(JSONInputArchive const& archive, QByteArray& bytes, std::string const& text);

std::string save_minimal(JSONOutputArchive const& archive, QUuid const& value);
void load_minimal(JSONInputArchive const& archive, QUuid& value, std::string const& text);

} // namespace cereal
