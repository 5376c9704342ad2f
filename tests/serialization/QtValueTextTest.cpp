// The text forms of dates, times, byte arrays and UUIDs. This suite runs twice, in two
// time zones set before the process starts: SELVARAN_TEST_UTC_OFFSET gives the local
// offset from UTC in seconds of that zone.
#include "serialization/Serialization.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vexo::serialization;

namespace {

// Returns the zone offset this run was started with, in seconds; with the variable unset the tests
// treat the zone as UTC, and `atoi` also gives 0 for text that is not a number.
int localOffsetSeconds()
{
    char const* offset = std::getenv("SELVARAN_TEST_UTC_OFFSET");
    return offset ? std::atoi(offset) : 0;
}

// Builds a clock reading in the process's local zone, so its instant depends on the zone the suite
// runs in; milliseconds default to 0.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

} // namespace

TEST(QtValueText, TheZoneOfThisRunIsTheOneAskedFor)
{
    // A January date is checked against the offset the variable reports, so the offset arithmetic
    // in the later tests uses the zone the process really runs in.
    const QDateTime winter = local(2024, 1, 15, 12, 0, 0);
    EXPECT_EQ(winter.offsetFromUtc(), localOffsetSeconds());
}

// Only the date and clock digits are written, never converted: a UTC value and a value at -3600
// both come out with their own readings, and an invalid value gives empty text.
TEST(QtValueText, DateTimeIsWrittenAsItsClockReadingWithoutZone)
{
    EXPECT_EQ(dateTimeToText(local(2024, 3, 5, 7, 8, 9, 10)), "2024-03-05 07:08:09.010");
    const QDateTime utc(QDate(2024, 3, 5), QTime(7, 8, 9, 10), Qt::UTC);
    EXPECT_EQ(dateTimeToText(utc), "2024-03-05 07:08:09.010");
    const QDateTime offset(QDate(2024, 3, 5), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, -3600);
    EXPECT_EQ(dateTimeToText(offset), "2024-03-05 23:59:59.999");
    EXPECT_EQ(dateTimeToText(QDateTime()), "");
}

struct DateTimeReadCase
{
    const char* text;
    QDateTime expected; // invalid: the text gives an invalid value
};

TEST(QtValueText, DateTimeTextsAreReadAsLocalTime)
{
    const int offset = localOffsetSeconds();
    // A "Z" text names a UTC instant, so the local reading is `offset` seconds later: with an
    // offset of 3600 the expected clock is 08:08:09.
    const QDateTime fromUtc = local(2024, 3, 5, 7, 8, 9).addSecs(offset);
    // "+02:00" means the UTC instant is 05:08:09, so the local reading is 07:08:09 plus `offset`
    // minus 7200; with an offset of 3600 that is 06:08:09.
    const QDateTime fromPlusTwo = local(2024, 3, 5, 7, 8, 9).addSecs(offset - 7200);
    const std::vector<DateTimeReadCase> cases = {
        {"2024-03-05 07:08:09.010", local(2024, 3, 5, 7, 8, 9, 10)},
        {"2024-03-05 07:08:09", local(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05T07:08:09", local(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05T07:08:09.250", local(2024, 3, 5, 7, 8, 9, 250)},
        {"2024-03-05T07:08:09Z", fromUtc},
        {"2024-03-05T07:08:09+02:00", fromPlusTwo},
        {"", QDateTime()},
        {"yesterday", QDateTime()},
        {"2024-13-05 07:08:09", QDateTime()},
    };
    for (auto const& c : cases) {
        const QDateTime value = textToDateTime(c.text);
        EXPECT_EQ(value.isValid(), c.expected.isValid()) << c.text;
        // Invalid cases are checked for validity only, since their date and time carry nothing to
        // compare.
        if (!c.expected.isValid())
            continue;
        EXPECT_EQ(value.timeSpec(), Qt::LocalTime) << c.text;
        // Date and time are compared separately rather than as whole values, because `QDateTime`
        // equality compares instants and would not pin the clock reading the text gave.
        EXPECT_EQ(value.date(), c.expected.date()) << c.text;
        EXPECT_EQ(value.time(), c.expected.time()) << c.text;
    }
}

TEST(QtValueText, AUtcValueKeepsItsClockReadingButBecomesLocal)
{
    const QDateTime utc(QDate(2024, 3, 5), QTime(7, 8, 9, 10), Qt::UTC);
    // The text drops the zone, so the same digits are read back as local time.
    const QDateTime back = textToDateTime(dateTimeToText(utc));
    EXPECT_EQ(back.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back.time(), utc.time());
    EXPECT_EQ(back.date(), utc.date());
    // With an offset of 3600, local 07:08:09 is 06:08:09 UTC, which is one hour before the
    // original instant, so `secsTo` gives -3600.
    EXPECT_EQ(utc.secsTo(back), -localOffsetSeconds());
}

TEST(QtValueText, DatesAndTimes)
{
    EXPECT_EQ(dateToText(QDate(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(dateToText(QDate()), "");
    EXPECT_EQ(textToDate("2024-03-05"), QDate(2024, 3, 5));
    EXPECT_FALSE(textToDate("05.03.2024").isValid());

    EXPECT_EQ(timeToText(QTime(7, 8, 9, 10)), "07:08:09.010");
    EXPECT_EQ(timeToText(QTime()), "");
    EXPECT_EQ(textToTime("07:08:09.010"), QTime(7, 8, 9, 10));
    EXPECT_FALSE(textToTime("").isValid());
    // A time text must carry seconds; "07:08" is rejected.
    EXPECT_FALSE(textToTime("07:08").isValid());
}

TEST(QtValueText, ByteArrays)
{
    // A null array and an empty one get different texts, "<NULL>" and "", so reading can tell them
    // apart; anything else is written as base64.
    EXPECT_EQ(byteArrayToText(QByteArray()), "<NULL>");
    EXPECT_EQ(byteArrayToText(QByteArray("")), "");
    EXPECT_EQ(byteArrayToText(QByteArray("\xff\xfe\x00", 3)), "//4A");
    EXPECT_TRUE(textToByteArray("<NULL>").isNull());
    const QByteArray empty = textToByteArray("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(textToByteArray("//4A"), QByteArray("\xff\xfe\x00", 3));
    // Only the exact marker is null: other texts are decoded, skipping non-base64 characters.
    EXPECT_EQ(textToByteArray("<null>"), QByteArray::fromBase64("null"));
    EXPECT_FALSE(textToByteArray("<null>").isNull());
}

TEST(QtValueText, Uuids)
{
    const QUuid id("{0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13}");
    EXPECT_EQ(uuidToText(id), "{0f6c3a52-9b1e-4d27-a6c8-5e2b9d0a7f13}");
    // Writing gives lowercase digits in braces, while reading also accepts uppercase digits
    // without braces.
    EXPECT_EQ(textToUuid("0F6C3A52-9B1E-4D27-A6C8-5E2B9D0A7F13"), id);
    EXPECT_TRUE(textToUuid("not a uuid").isNull());
    EXPECT_EQ(uuidToText(QUuid()), "{00000000-0000-0000-0000-000000000000}");
}

TEST(QtValueText, VariantDateTimeRoundTripsInThisZone)
{
    QVariantMap map;
    map["when"] = local(2024, 7, 1, 23, 30, 0, 5);
    // A `QDateTime` held in a variant is written under "value" in the same zone-less form, so it
    // reads back equal only because writing and reading share this run's zone.
    const QString text = serialize(map, "m");
    EXPECT_NE(text.indexOf("\"value\": \"2024-07-01 23:30:00.005\""), -1) << text.toStdString();
    EXPECT_EQ(deserialize<QVariantMap>(text, "m").value("when").toDateTime(), local(2024, 7, 1, 23, 30, 0, 5));
}
