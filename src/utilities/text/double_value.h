#pragma once
// KVDouble, a double whose comparisons tolerate the noise of floating-point
// arithmetic, for the price and quantity matching of markets and orders.
//
// Two values compare equal when they differ by less than 1000 times the
// double epsilon. A comparison with NaN on either side counts as a difference
// below the tolerance: ==, <= and >= answer true, !=, < and > false (the wire
// layer refuses NaN, so matching does not meet it). A plain value, not
// synchronised.

#include "platform/export.h"
#include "utilities/text/string_value.h"

#include <iosfwd>

class OMBX_EXPORT KVDouble {
public:
    // 1000 x 2^-52.
    static constexpr double TOLERANCE = 2.220446049250313e-13;

    KVDouble();
    KVDouble(const double& value);
    KVDouble(const KVDouble& other) = default;
    virtual ~KVDouble() = default;

    KVDouble& operator=(const double& value);
    KVDouble& operator=(const KVDouble& other) = default;

    // With d = value - other: == |d| < tolerance, != |d| > tolerance,
    // > d > tolerance, < d < -tolerance; >= and <= combine them. A difference
    // of exactly the tolerance is neither equal nor different.
    bool operator==(const double& other) const;
    bool operator!=(const double& other) const;
    bool operator<(const double& other) const;
    bool operator>(const double& other) const;
    bool operator<=(const double& other) const;
    bool operator>=(const double& other) const;

    KVDouble& operator+=(const double& other);
    KVDouble& operator-=(const double& other);
    KVDouble& operator*=(const double& other);
    KVDouble& operator/=(const double& other);

    bool IsNaN() const;
    static bool IsNaN(const double& value);

    // Fixed notation with exactly precision decimals ("%-1.<precision>f").
    KVATUString AsString(unsigned int precision) const;

    double GetValue() const;

private:
    double m_value;
};

OMBX_EXPORT double operator+(const KVDouble& a, double b);
OMBX_EXPORT double operator-(const KVDouble& a, double b);
OMBX_EXPORT double operator/(const KVDouble& a, double b);
OMBX_EXPORT double operator*(const KVDouble& a, const KVDouble& b);
OMBX_EXPORT double operator*(const KVDouble& a, double b);
OMBX_EXPORT double operator*(double a, const KVDouble& b);

// Stream extraction and insertion of the value, with the stream's formatting.
OMBX_EXPORT std::istream& operator>>(std::istream& is, KVDouble& d);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVDouble& d);
