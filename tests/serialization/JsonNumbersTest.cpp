// Number reading: the doubles our writers produce read back bit for bit; number
// tokens outside that form read as their correctly rounded value or are refused
// (beyond the largest double, NaN and Infinity).
#include "serialization/Serialization.h"

#include <cereal/types/vector.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

using namespace vexo::serialization;

namespace {

// Copies the double's bytes into an integer, so comparisons are exact and tell -0.0 from 0.0; ==
// would call them equal.
std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The reference: glibc's strtod rounds correctly.
double reference(std::string const& token)
{
    // Used as the expected value. A token that overflows gives ±HUGE_VAL, which the short-token
    // test uses to drop that token.
    return std::strtod(token.c_str(), nullptr);
}

double readNumber(std::string const& token)
{
    // Wraps the token as member "v" of a root object and reads it as a plain double.
    return deserialize<double>(QString::fromStdString("{\"v\": " + token + "}"), "v");
}

QVariant readVariantNumber(std::string const& token)
{
    // Wraps the token as the payload of a double-typed variant, so the variant codec's number path
    // is checked as well.
    return deserialize<QVariant>(QString::fromStdString("{\"v\": {\"type\": \"double\", \"value\": " + token + "}}"),
                                 "v");
}

} // namespace

TEST(JsonNumbers, WrittenDoublesReadBackBitForBit)
{
    using limits = std::numeric_limits<double>;
    // Edge values: signed zeros, the smallest subnormal, the largest subnormal (min minus
    // denorm_min), the normal boundaries, max and lowest, values that need 17 digits, and powers
    // of ten around where the fixed and exponent forms meet.
    std::vector<double> table = {
        0.0, -0.0, limits::denorm_min(), -limits::denorm_min(), limits::min() - limits::denorm_min(),
        limits::min(), -limits::min(), limits::max(), -limits::max(), limits::lowest(), limits::epsilon(),
        0.1, 1.0 / 3, 2.0 / 3, 3.141592653589793, 2.718281828459045e-200, 1.2345678901234567e-300,
        9007199254740993.0, 123456789012345680.0, 1e20, 1e21, 1e22, 1e23, 1e-7, 1e-6, 0.000001234567890123456,
        std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 3 * limits::denorm_min(), 1e-310, -2.5e-315,
        4.35, 1.7976931348623155e308, 8.98846567431158e307};
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        // The mask keeps the sign bit and the 52 fraction bits and clears the 11 exponent bits, so
        // every fourth draw is a subnormal or a zero.
        if (i % 4 == 0)
            bits &= 0x800fffffffffffffULL; // subnormals
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Bit patterns with an all-ones exponent are infinities or NaNs; they are skipped because
        // the round trip is defined only for finite values.
        if (std::isfinite(value))
            table.push_back(value);
    }

    int mismatches = 0;
    for (double value : table) {
        // Each value travels twice, as a plain double and inside a QVariant, and both must come
        // back with identical bits. Only the first nine mismatches are reported, to keep the
        // output short.
        const QString text = serialize(value, "v");
        const double back = deserialize<double>(text, "v");
        const QVariant variantBack = deserialize<QVariant>(serialize(QVariant(value), "v"), "v");
        if (bitsOf(back) != bitsOf(value) || bitsOf(variantBack.toDouble()) != bitsOf(value)) {
            if (++mismatches < 10)
                ADD_FAILURE() << text.toStdString() << " read back as " << back;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Tokens in the form RapidJSON reads as they stand (at most 17 significant digits, a
// short exponent, few leading zeros) read exactly as a correctly rounding reader
// reads them.
TEST(JsonNumbers, ShortTokensReadCorrectlyRounded)
{
    std::mt19937 random(1214);
    std::string document = "[";
    std::vector<std::string> tokens;
    // The number of cases can be set through the environment; a value that is not a number gives 0
    // cases. The inner count below shadows this one.
    const int count = std::getenv("SELVARAN_NUMBER_CASES") ? std::atoi(std::getenv("SELVARAN_NUMBER_CASES")) : 50000;
    for (int i = 0; i < count; ++i) {
        std::string digits;
        // Between 1 and 17 digits, the first nonzero, so the count equals the number of
        // significant digits.
        const int count = 1 + int(random() % 17);
        for (int k = 0; k < count; ++k)
            digits += char('0' + (k == 0 ? 1 + random() % 9 : random() % 10));
        std::string token = random() % 2 ? "-" : "";
        switch (random() % 3) {
        // The exponent is random() % 660 - 345, so it falls in -345..314 and covers underflow,
        // subnormals and overflow.
        case 0: // d.ddd e±x across the whole range
            token += digits.substr(0, 1) + (count > 1 ? "." + digits.substr(1) : "") + "e"
                     + std::to_string(int(random() % 660) - 345);
            break;
        case 1: { // fixed with a few leading zeros
            // Adds 0 to 7 zeros between the point and the digits.
            token += "0." + std::string(random() % 8, '0') + digits;
            break;
        }
        default: { // fixed with the point inside, and an exponent
            // The point goes after 1..count digits. When it falls after the last digit, "0" is
            // appended because JSON needs a digit after the point. The exponent is -300..299.
            const std::size_t point = 1 + random() % count;
            token += digits.substr(0, point) + "." + (point < digits.size() ? digits.substr(point) : "0") + "E"
                     + std::to_string(int(random() % 600) - 300);
            break;
        }
        }
        // Tokens that overflow are refused rather than read (see the out-of-range test), so they
        // are left out here.
        if (std::isinf(reference(token)))
            continue;
        tokens.push_back(token);
        // The same tokens also form one array, to check that reading inside an array gives the
        // same values as reading each token alone.
        document += (tokens.size() > 1 ? "," : "") + token;
    }
    document += "]";

    std::vector<double> values;
    for (std::string const& token : tokens) {
        SCOPED_TRACE(token);
        values.push_back(readNumber(token));
    }
    // Reading the whole array must give exactly the values read one token at a time.
    const auto all = deserialize<std::vector<double>>(QString::fromStdString("{\"v\": " + document + "}"), "v");
    EXPECT_EQ(all, values);
    ASSERT_EQ(values.size(), tokens.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Every value must match strtod bit for bit.
        if (bitsOf(values[i]) != bitsOf(reference(tokens[i])) && ++mismatches < 10)
            ADD_FAILURE() << tokens[i] << " read as " << values[i];
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(JsonNumbers, OtherTokensReadAsTheirRoundedValue)
{
    // A zero written with 349 decimals.
    const std::string zeros349(349, '0');
    const std::string long270 = "4108407161370951111111111111111111111111111111111110000000000000000000000007"
                                "77777777777777777777777777777777777777777777777777777777777777777777777770"
                                "00000000000000000000000000000000000000000000000000000000000000000000000000"
                                "0000000000000000000008198558467841071";
    // Each token must read to the expected bits: signed zeros with huge exponents, underflow to
    // signed zero, the limits of the subnormal range, integers just past the 64-bit ranges (2^64,
    // and one below the int64 minimum), and long significands compared against strtod. For
    // example, 2.04139e-324 is below half of denorm_min (about 2.47e-324) and rounds to 0, while
    // 3e-324 rounds up to denorm_min.
    const struct {
        std::string token;
        double expected;
    } cases[] = {
        {"0." + zeros349, 0.0},
        {"-0." + zeros349, -0.0},
        {"0e308", 0.0},
        {"0e-135", 0.0},
        {"-0E+99999999999999", -0.0},
        {"0.00000000000000000000000000000000", 0.0},
        {"1e-400", 0.0},
        {"-1e-99999999999999999999", -0.0},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623158e308", std::numeric_limits<double>::max()},
        {"123456789012345678901234567890", reference("123456789012345678901234567890")},
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", -9223372036854775809.0},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {"0.00000000000000000000000000000000000001234", 1.234e-38},
        {"1.5e0000000000000000000000001", 15.0},
        {long270 + "e-300", reference(long270 + "e-300")},
        {"1" + std::string(800, '0') + "e-800", 1.0},
        {"0." + std::string(330, '0') + "1e331", 1.0},
        {"2.04139e-324", 0.0},
        {"-7.61e-325", -0.0},
        {"3e-324", std::numeric_limits<double>::denorm_min()},
        {"9.8e-324", 2 * std::numeric_limits<double>::denorm_min()},
    };
    for (auto const& c : cases) {
        // The trace is cut to 60 characters because some tokens are hundreds of characters long.
        SCOPED_TRACE(c.token.substr(0, 60));
        EXPECT_EQ(bitsOf(readNumber(c.token)), bitsOf(c.expected));
        EXPECT_EQ(bitsOf(readVariantNumber(c.token).toDouble()), bitsOf(c.expected));
    }
}

TEST(JsonNumbers, OutOfRangeAndNonJsonTokensAreRefused)
{
    // 1.7976931348623158e308 still rounds to max (previous test), but ...159e308 lies past the
    // halfway point to the next power of two and would round to infinity, so it is refused. Both
    // paths must throw cereal::Exception.
    for (std::string token : std::vector<std::string>{"1.8e308", "1.7976931348623159e308", "-1e309", "1e99999999999999999999",
                              "1" + std::string(400, '0'), "1" + std::string(400, '0') + ".5",
                              "0." + std::string(400, '0') + "1e800", "NaN", "-NaN", "Infinity", "-Infinity", "Inf"}) {
        SCOPED_TRACE(token.substr(0, 60));
        EXPECT_THROW(readNumber(token), cereal::Exception);
        EXPECT_THROW(readVariantNumber(token), cereal::Exception);
    }
    // A number run on into more number characters is malformed; a replaced token
    // never joins what follows it.
    for (std::string token : {"5e-325e-324", "0e308e5", "1.75e-3247e76", "1e5.5", "2-3", "1e400x"}) {
        SCOPED_TRACE(token);
        // These must throw the narrower RapidJSONException, i.e. fail as malformed text rather
        // than as values out of range.
        EXPECT_THROW(readNumber(token), cereal::RapidJSONException);
    }
    // Inside strings these are ordinary text.
    EXPECT_EQ(deserialize<QString>("{\"v\": \"NaN Infinity 1e999 0e308\"}", "v"), "NaN Infinity 1e999 0e308");
}

TEST(JsonNumbers, IntegersKeepTheirKind)
{
    // The uint64 maximum and the int64 minimum read exactly as integers, not through a double.
    EXPECT_EQ(deserialize<std::uint64_t>("{\"v\": 18446744073709551615}", "v"), 18446744073709551615ULL);
    EXPECT_EQ(deserialize<std::int64_t>("{\"v\": -9223372036854775808}", "v"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(deserialize<int>("{\"v\": -0}", "v"), 0);
    // A number with a fraction or exponent stays a double, also when mended.
    EXPECT_THROW(deserialize<int>("{\"v\": 0e308}", "v"), cereal::RapidJSONException);
    EXPECT_THROW(deserialize<int>("{\"v\": 1" + QString(30, '0') + "}", "v"), cereal::RapidJSONException);
}
