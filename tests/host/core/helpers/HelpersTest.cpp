// PINs from the system's random source, names in a format, licence plates.
#include "host/core/helpers/Localizer.h"
#include "host/core/helpers/NamingHelper.h"
#include "host/core/helpers/UserHelper.h"

#include <QSet>

#include <gtest/gtest.h>

#include <array>

using vantor::common::Localizer;
using vantor::common::NamingHelper;
using vantor::common::UserHelper;

// Each pair is (length asked, length expected): 0 and −3 give 1, 99 gives 32, and 4 and 8 stay as
// they are.
TEST(UserHelper, PinsHaveTheirLengthInDigitsWithLengthsClamped)
{
    for (auto c : {std::make_pair(4, 4), std::make_pair(8, 8), std::make_pair(0, 1), std::make_pair(-3, 1),
                   std::make_pair(99, 32)}) {
        const QString pin = UserHelper::generatePIN(c.first);
        EXPECT_EQ(pin.size(), c.second) << c.first;
        for (QChar digit : pin)
            EXPECT_TRUE(digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) << pin.toStdString();
    }
}

// Not a fixed sequence and every digit in every position: 4,000 four-digit PINs repeat
// rarely (birthday bound ~800 repeats of 10,000 values) and each digit turns up in each
// position ~400 times. The bounds are wide enough never to fail by chance in practice.
TEST(UserHelper, PinsSpreadOverAllDigits)
{
    QSet<QString> distinct;
    std::array<std::array<int, 10>, 4> counts{};
    for (int i = 0; i < 4000; ++i) {
        const QString pin = UserHelper::generatePIN(4);
        distinct.insert(pin);
        for (int p = 0; p < 4; ++p)
            ++counts[p][pin.at(p).unicode() - '0'];
    }
    // About 800 expected repeats leave about 3,200 distinct PINs, and 2800 leaves room below that.
    EXPECT_GT(distinct.size(), 2800);
    for (auto const& position : counts)
        for (int n : position) {
            // 4000 PINs spread over 10 digits gives about 400 per digit in each position, and 250
            // to 550 brackets that.
            EXPECT_GT(n, 250);
            EXPECT_LT(n, 550);
        }
}

// An empty format, or one without placeholders, falls back to "first last". An empty part is
// dropped together with its separator. Spaces around a name are removed and runs of spaces inside
// it collapse to one.
TEST(NamingHelper, NamesInFormat)
{
    struct Case {
        const char* first;
        const char* last;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"Anna", "Kertesz", "", "Anna Kertesz"},
        {"Anna", "Kertesz", "{last} {first}", "Kertesz Anna"},
        {"Anna", "Kertesz", "{last}, {first}", "Kertesz, Anna"},
        {"Anna", "", "{first} {last}", "Anna"},
        {"", "Kertesz", "{last} {first}", "Kertesz"},
        {" Anna ", "de  la Cruz", "{first} {last}", "Anna de la Cruz"},
        {"{last}", "X", "{first} {last}", "{last} X"}, // a name is never expanded
        {"Anna", "Kertesz", "no placeholders", "Anna Kertesz"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(NamingHelper::getUserNameInFormat(c.first, c.last, c.format), QString(c.expected)) << c.format;
    EXPECT_TRUE(NamingHelper::isLastNameFirst("{last} {first}"));
    EXPECT_FALSE(NamingHelper::isLastNameFirst(""));
    // The default format does not count as last-name-first.
    EXPECT_FALSE(NamingHelper::isLastNameFirst(NamingHelper::defaultNameFormat));
}

// Standardizing upper-cases the text and drops spaces and hyphens. Validation accepts empty text
// and rejects a dot, and a standardized "ÁBC123" is still rejected.
TEST(NamingHelper, LicencePlates)
{
    EXPECT_EQ(NamingHelper::standardizeLicensePlate(" abc-123 "), "ABC123");
    EXPECT_EQ(NamingHelper::standardizeLicensePlate("ab c 12"), "ABC12");
    EXPECT_TRUE(NamingHelper::validateLicensePlate("ABC123"));
    EXPECT_TRUE(NamingHelper::validateLicensePlate(""));
    EXPECT_FALSE(NamingHelper::validateLicensePlate("AB.123"));
    EXPECT_FALSE(NamingHelper::validateLicensePlate(NamingHelper::standardizeLicensePlate("ÁBC123")));
}

// With no translator the text comes back unchanged. A translator's result is used, and an empty
// result falls back to the text.
TEST(Localizer, TranslatorThenApplicationThenText)
{
    EXPECT_EQ(Localizer::localize("Visitor", "Guest types"), "Visitor");
    EXPECT_EQ(Localizer::localize("Visitor", "Guest types", [](QString const& t) { return t + "!"; }), "Visitor!");
    EXPECT_EQ(Localizer::localize("Visitor", "Guest types", [](QString const&) { return QString(); }), "Visitor");
}
