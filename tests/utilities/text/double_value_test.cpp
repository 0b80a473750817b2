/*
 * Checks KVDouble, a wrapper around a double whose comparisons allow for rounding noise while its
 * arithmetic and stream output follow the plain type. Comparison and formatting cases run from
 * tables, and arithmetic is followed through one object step by step. Since NaN compares as equal
 * to numbers here, it has to be recognised with IsNaN.
 */
#include "utilities/text/double_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

TEST(KVDouble, ComparisonsTolerateNoiseBelowTheTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double left, right;
        bool eq, ne, lt, gt, le, ge;
    };
    // The tolerance is about 2.2e-13, so a gap of 1e-14 counts as equal and one of 1e-12 as
    // different. For two infinities the difference is itself NaN, so they fall under the NaN rule
    // and compare equal.
    const Case cases[] = {
        // left          right          ==     !=     <      >      <=     >=
        {1.0, 1.0 + 1e-14, true, false, false, false, true, true},
        {1.0 + 1e-14, 1.0, true, false, false, false, true, true},
        {1.0, 1.0 + 1e-12, false, true, true, false, true, false},
        {1.0 + 1e-12, 1.0, false, true, false, true, false, true},
        {2.0, 1.0, false, true, false, true, false, true},
        {1.0, 2.0, false, true, true, false, true, false},
        {0.0, -0.0, true, false, false, false, true, true},
        // A difference of exactly the tolerance is neither equal nor different.
        {KVDouble::TOLERANCE, 0.0, false, false, false, false, false, false},
        // NaN counts as a difference below the tolerance.
        {nan, 0.0, true, false, false, false, true, true},
        {0.0, nan, true, false, false, false, true, true},
        {inf, inf, true, false, false, false, true, true},
        {inf, 1e300, false, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " against " << c.right);
        KVDouble d(c.left);
        EXPECT_EQ(d == c.right, c.eq);
        EXPECT_EQ(d != c.right, c.ne);
        EXPECT_EQ(d < c.right, c.lt);
        EXPECT_EQ(d > c.right, c.gt);
        EXPECT_EQ(d <= c.right, c.le);
        EXPECT_EQ(d >= c.right, c.ge);
    }
}

TEST(KVDouble, ToleranceIsAThousandEpsilons)
{
    EXPECT_EQ(KVDouble::TOLERANCE, 1000 * std::numeric_limits<double>::epsilon());
}

TEST(KVDouble, AsStringPrintsFixedDecimals)
{
    struct Case {
        double value;
        unsigned int precision;
        const char* text;
    };
    // Exact halves go to the even digit: 2.5 gives "2" and 3.5 gives "4". These values and -1.25
    // are exact in binary, so they are real ties.
    const Case cases[] = {
        {3.14159, 2, "3.14"}, {2.5, 0, "2"},     {3.5, 0, "4"},   {-1.25, 1, "-1.2"},
        {0.0, 3, "0.000"},    {1e-7, 2, "0.00"}, {42.0, 0, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KVDouble(c.value).AsString(c.precision).std(), c.text);
    }
}

TEST(KVDouble, AsStringOfTheLargestDoubleIsComplete)
{
    std::string text = KVDouble(1.7976931348623157e308).AsString(4).std();
    // The largest double has 309 digits before the point, and the point with four decimals adds 5.
    // Fatal, because the substr calls below rely on the length.
    ASSERT_EQ(text.size(), 309u + 5u);
    EXPECT_EQ(text.substr(0, 6), "179769");
    EXPECT_EQ(text.substr(text.size() - 5), ".0000");
    // One sign and 301 digits; with precision 0 there is no decimal point.
    EXPECT_EQ(KVDouble(-1e300).AsString(0).std().size(), 302u);
}

TEST(KVDouble, ArithmeticIsPlainDoubleArithmetic)
{
    KVDouble d;
    EXPECT_EQ(d.GetValue(), 0.0);
    // The value runs 10, 15, 12, 24, 3. Each step is exact in binary, so plain equality is sound
    // here.
    d = 10.0;
    d += 5.0;
    d -= 3.0;
    d *= 2.0;
    d /= 8.0;
    EXPECT_EQ(d.GetValue(), 3.0);
    // The binary operators must leave the object unchanged, since each line below starts again
    // from 3.
    EXPECT_EQ(d + 0.5, 3.5);
    EXPECT_EQ(d - 0.5, 2.5);
    EXPECT_EQ(d / 2.0, 1.5);
    EXPECT_EQ(d * 2.0, 6.0);
    EXPECT_EQ(2.0 * d, 6.0);
    EXPECT_EQ(d * KVDouble(4.0), 12.0);
    KVDouble copy(d);
    KVDouble assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetValue(), 3.0);
}

TEST(KVDouble, RecognisesNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(KVDouble(nan).IsNaN());
    EXPECT_TRUE(KVDouble::IsNaN(nan));
    // Infinity times zero is NaN by IEEE arithmetic, while infinity alone is not.
    EXPECT_TRUE(KVDouble::IsNaN(std::numeric_limits<double>::infinity() * 0.0));
    EXPECT_FALSE(KVDouble(1.0).IsNaN());
    EXPECT_FALSE(KVDouble::IsNaN(std::numeric_limits<double>::infinity()));
}

TEST(KVDouble, StreamsUseTheStreamsDoubleFormatting)
{
    std::istringstream in("2.75 x");
    KVDouble d;
    in >> d;
    EXPECT_EQ(d.GetValue(), 2.75);
    std::ostringstream out;
    out.precision(3);
    // With precision 3 the default notation keeps three significant digits, "3.14"; after
    // std::fixed the same 3 means decimals, "1.000".
    out << KVDouble(3.14159) << ' ' << std::fixed << KVDouble(1.0);
    EXPECT_EQ(out.str(), "3.14 1.000");
}

}  // namespace
