/*
 * Holds the number formatter and the record text against the standard library: the same values go
 * through both, and any difference in the characters fails. KVATUFormatGeneral is compared with
 * snprintf's "%.*g", KVATURecordText with a new string stream. Later tests check that records do
 * not pass their format or text on to each other, that appended bytes keep their place, and that
 * the global locale decides whether numbers are plain.
 */
#include "utilities/logs/record_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double kDoubles[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.1,
    -0.1,
    1.5,
    2.5,
    0.5,
    99.995,
    100.0,
    101.25,
    123456.0,
    -123456.0,
    1234567.0,
    999999.4,
    999999.5,
    9999995.0,
    0.30000000000000004,
    1e-4,
    1e-5,
    0.000123456789,
    1e15,
    1e16,
    1e21,
    1e100,
    1e-300,
    5e-324,
    DBL_MIN,
    DBL_MAX,
    -DBL_MAX,
    3.14159265358979,
    2.0 / 3.0,
    -2.0 / 3.0,
    1e6,
    1e-6,
    4294967295.0,
    -2147483648.0,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
};
// The "%g" form treats 0 as 1, and 17 digits are enough to tell any two doubles apart.
const int kPrecisions[] = {0, 1, 2, 6, 10, 15, 17};

// The reference result. Even at 17 digits the sign, point, leading zeros and exponent add only a
// few characters, so 128 bytes are ample.
std::string Printf(double value, int precision)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    return text;
}

TEST(RecordText, DoublesPrintAsPrintfGeneral)
{
    for (double value : kDoubles) {
        for (int precision : kPrecisions) {
            char text[128];
            const std::size_t n = KVATUFormatGeneral(text, sizeof text, value, precision);
            EXPECT_EQ(std::string(text, n), Printf(value, precision))
                << "value " << Printf(value, 17) << " precision " << precision;
        }
    }
}

// Many values of the forms records carry, at every precision: prices and
// quantities in decimal and binary fractions, sizes in thousands, values next to the powers of
// ten and to the halves of the last digit printed, and random bit patterns.
TEST(RecordText, ManyDoublesPrintAsPrintfGeneralAtEveryPrecision)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(41);
    std::vector<double> values;
    for (int i = 0; i < 4000; ++i) {
        // The range is -100000000 to 99999999; divided by 100 that gives amounts from -1000000.00
        // to 999999.99.
        const int64_t k = static_cast<int64_t>(random() % 200000000) - 100000000;
        values.push_back(static_cast<double>(k) / 100.0);
        values.push_back(static_cast<double>(k) / 64.0);
        values.push_back(static_cast<double>(k) / 1e6);
        // The remainder keeps its sign and stays below 100000, so the result is under 1e-4 in
        // size, where "%g" changes to the exponent form.
        values.push_back(static_cast<double>(k % 100000) * 1e-9);
        values.push_back(static_cast<double>(k) * 1000.0);
        values.push_back(static_cast<double>(k % 1000) * 1e-13);
        uint64_t bits = random();
        double any;
        // Copying the bits gives doubles of every kind, among them NaNs, infinities and subnormal
        // values.
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    for (int exponent = -14; exponent <= 23; ++exponent) {
        const double power = std::pow(10.0, exponent);
        // The neighbours of a power of ten differ from it by the smallest step, yet rounding may
        // carry them into one more digit.
        for (double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300)}) {
            values.push_back(v);
            values.push_back(-v);
        }
        // n + 1/2 in the last place of six and of nine digits, and next to it.
        for (int digits : {6, 9}) {
            // The unit is the worth of the last digit printed. For exponent 3 and six digits it is
            // 0.01, and the halves run from 1000.005 to 9999.995.
            const double unit = std::pow(10.0, exponent - digits + 1);
            const double half = (static_cast<double>(random() % 900000 + 100000) + 0.5) * unit;
            values.push_back(half);
            values.push_back(std::nextafter(half, 0.0));
            values.push_back(std::nextafter(half, 1e300));
        }
    }
    for (double v : {999999.5, 9999995.0, 0.0001234565, 0.00099999949999, 0.000999999500001, 123456.5, 0.5, 2.5})
        values.push_back(v);

    int failures = 0;
    for (double value : values) {
        // A negative precision counts as not given, which means 6. After 20 failures the remaining
        // values are passed over, so that one fault does not flood the output.
        for (int precision = -1; precision <= 17 && failures < 20; ++precision) {
            char text[128];
            const std::size_t n = KVATUFormatGeneral(text, sizeof text, value, precision);
            const std::string expected = Printf(value, precision);
            if (std::string(text, n) != expected) {
                ++failures;
                ADD_FAILURE() << "value " << Printf(value, 17) << " precision " << precision << ": "
                              << std::string(text, n) << " instead of " << expected;
            }
        }
    }
}

// Whatever the stream's form, a record text prints as a new string stream
// in the same form does.
TEST(RecordText, NumbersPrintAsAStringStreamInEveryForm)
{
    struct Form {
        const char* name;
        void (*set)(std::ostream&);
    };
    const Form forms[] = {
        {"default", [](std::ostream&) {}},
        {"precision 3", [](std::ostream& os) { os << std::setprecision(3); }},
        {"precision 0", [](std::ostream& os) { os << std::setprecision(0); }},
        {"fixed", [](std::ostream& os) { os << std::fixed; }},
        {"scientific", [](std::ostream& os) { os << std::scientific; }},
        {"showpoint", [](std::ostream& os) { os << std::showpoint; }},
        {"showpos", [](std::ostream& os) { os << std::showpos; }},
        {"uppercase", [](std::ostream& os) { os << std::uppercase; }},
        {"hex", [](std::ostream& os) { os << std::hex << std::showbase; }},
        {"width", [](std::ostream& os) { os << std::setw(12) << std::setfill('*'); }},
        {"left width", [](std::ostream& os) { os << std::left << std::setw(9); }},
    };
    const long long integers[] = {0, 1, -1, 42, INT_MIN, INT_MAX, LLONG_MIN, LLONG_MAX};
    for (const Form& form : forms) {
        auto print = [&](std::ostream& os) {
            for (double value : kDoubles) {
                // Set again before each value because a width is used up by the next output: it
                // pads the number and not the '|' after it.
                form.set(os);
                os << value << '|';
            }
            for (long long value : integers) {
                form.set(os);
                // Each cast picks another overload, and the width of the type shows in hex: -1 is
                // 0xffffffff as an int but 0xffff as a short.
                os << value << '|' << static_cast<int>(value) << '|' << static_cast<unsigned int>(value) << '|'
                   << static_cast<unsigned long long>(value) << '|' << static_cast<short>(value) << '|';
            }
        };
        std::ostringstream expected;
        print(expected);
        KVATURecordText text;
        print(text.stream());
        EXPECT_EQ(std::string(text.c_str(), text.size()), expected.str()) << form.name;
    }
}

// A reused text starts empty and in the default form; a record built inside
// another keeps both apart.
TEST(RecordText, EachRecordStartsAfreshAndNestedRecordsStayApart)
{
    {
        KVATURecordText first;
        // Hex, precision and fill are left set on purpose when this record ends; the ones below
        // must not inherit them.
        first.stream() << std::hex << std::setprecision(2) << std::setfill('0') << "first " << 255;
        EXPECT_STREQ(first.c_str(), "first ff");
    }
    KVATURecordText outer;
    // Decimal 255 and six digits of 2/3 show that the default form is back.
    outer.stream() << "outer " << 255 << ' ' << 2.0 / 3.0;
    {
        KVATURecordText inner;
        // The padding must be spaces; the '0' fill of the first record would give "0007".
        inner.stream() << std::setw(4) << 7;
        EXPECT_STREQ(inner.c_str(), "   7");
    }
    // Written after the inner record has ended, to show that neither its text nor its end disturbs
    // the outer one.
    outer.stream() << " end";
    EXPECT_STREQ(outer.c_str(), "outer 255 0.666667 end");
}

// A decimal comma and digits grouped in threes.
class GroupingPunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // One character whose value is 3, not the digit '3'. The last group size repeats, so 1234567
    // becomes 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// Appended bytes land after what the stream wrote and before what it writes
// next; the numbers are plain in the classic locale, not in one with a
// decimal comma or grouping, and plain again in the next record once the
// global locale is back.
TEST(RecordText, AppendsInterleaveWithTheStreamAndNumbersArePlainOnlyInAPlainLocale)
{
    {
        KVATURecordText text;
        EXPECT_TRUE(text.plainNumbers());
        text.stream() << "a" << 1;
        text.append("b\0c", 3);
        text.stream() << 2.5;
        // Appending nothing must leave both the text and the place of the next output unchanged.
        text.append("", 0);
        text.stream() << 'd';
        EXPECT_EQ(std::string("a1b\0c2.5d", 9), std::string(text.c_str(), text.size()));
    }
    struct Case {
        const char* name;
        std::locale locale;
        bool plain;
        const char* printed;
    };
    // Together with the next type this changes one property at a time, since either a decimal
    // comma or grouping alone is enough to make numbers not plain.
    struct CommaOnly : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    struct GroupingOnly : std::numpunct<char> {
        char do_thousands_sep() const override { return '\''; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes over each facet made with new and deletes it with its last copy.
    const Case cases[] = {
        {"grouping and comma", std::locale(std::locale::classic(), new GroupingPunct), false, "1.234.567 2,5"},
        {"comma", std::locale(std::locale::classic(), new CommaOnly), false, "1234567 2,5"},
        {"grouping", std::locale(std::locale::classic(), new GroupingOnly), false, "1'234'567 2.5"},
        {"classic", std::locale::classic(), true, "1234567 2.5"},
    };
    for (const Case& c : cases) {
        // The global locale has to be in place before the record is made, and the old one is kept
        // to be put back after the record has ended.
        const std::locale previous = std::locale::global(c.locale);
        {
            KVATURecordText text;
            EXPECT_EQ(c.plain, text.plainNumbers()) << c.name;
            text.stream() << 1234567 << ' ' << 2.5;
            EXPECT_STREQ(c.printed, text.c_str()) << c.name;
        }
        std::locale::global(previous);
        KVATURecordText after;
        EXPECT_TRUE(after.plainNumbers()) << c.name;
    }
}

}  // namespace
