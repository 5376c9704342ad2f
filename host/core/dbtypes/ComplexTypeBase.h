#pragma once

#include <QString>
#include <QTime>

namespace vantor {
namespace db {

// Common base of the structured column values stored in the database.
// It carries no data; it gathers the text forms the column values share.
class ComplexTypeBase
{
public:
    // The UTC time of a text "hh:mm[:ss[.zzz]]" with an optional zone suffix
    // ("Z", "+hh:mm" or "-hh:mm"; none means UTC), e.g. "12:00:00+00:00".
    // A text that is no such time gives a null QTime.
    static QTime toTime(QString const& text);

    // The text of a UTC time as toTime reads it: "hh:mm:ss+00:00", with
    // ".zzz" after the seconds when the milliseconds are not 0; "" for a null
    // or invalid time.
    static QString fromTime(QTime const& time);
};

} // namespace db
} // namespace vantor
