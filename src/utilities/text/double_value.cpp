/*
 * Compares doubles by their difference, so that rounding noise below TOLERANCE does not separate
 * two values. The operators ==, != and > each test that difference themselves; <, <= and >= are
 * built from these three, so the tolerance and the NaN rule stand in three places only. The
 * arithmetic operators work on the plain value and apply no tolerance.
 */
#include "utilities/text/double_value.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

KVDouble::KVDouble() : m_value(0.0) {}

KVDouble::KVDouble(const double& value) : m_value(value) {}

KVDouble& KVDouble::operator=(const double& value)
{
    m_value = value;
    return *this;
}

// NaN is tested first: it counts as a difference below the tolerance.
bool KVDouble::operator==(const double& other) const
{
    // Two infinities of the same sign give NaN here and so compare equal. The tolerance is
    // absolute: from 1024 upwards neighbouring doubles lie further apart than it, so equality is
    // exact there.
    double d = m_value - other;
    return std::isnan(d) || std::fabs(d) < TOLERANCE;
}

bool KVDouble::operator!=(const double& other) const
{
    double d = m_value - other;
    return !std::isnan(d) && std::fabs(d) > TOLERANCE;
}

bool KVDouble::operator>(const double& other) const
{
    double d = m_value - other;
    return !std::isnan(d) && d > TOLERANCE;
}

// The test with != keeps out NaN and a difference of exactly the tolerance: > is false for both,
// so its negation alone would answer true.
bool KVDouble::operator<(const double& other) const { return !(*this > other) && *this != other; }

bool KVDouble::operator<=(const double& other) const { return *this == other || *this < other; }

bool KVDouble::operator>=(const double& other) const { return *this == other || *this > other; }

KVDouble& KVDouble::operator+=(const double& other)
{
    m_value += other;
    return *this;
}

KVDouble& KVDouble::operator-=(const double& other)
{
    m_value -= other;
    return *this;
}

KVDouble& KVDouble::operator*=(const double& other)
{
    m_value *= other;
    return *this;
}

KVDouble& KVDouble::operator/=(const double& other)
{
    m_value /= other;
    return *this;
}

// Needed because a comparison with NaN answers equal, so the operators cannot detect it.
bool KVDouble::IsNaN() const { return std::isnan(m_value); }

bool KVDouble::IsNaN(const double& value) { return std::isnan(value); }

KVATUString KVDouble::AsString(unsigned int precision) const
{
    // "%-1.*f" is the format "%-1.<precision>f" without building it. The text
    // of a large value is over 300 characters, so it is measured first.
    int digits = precision > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(precision);
    char small[128];
    int needed = snprintf(small, sizeof small, "%-1.*f", digits, m_value);
    if (needed < 0) {
        return KVATUString();
    }
    if (static_cast<size_t>(needed) < sizeof small) {
        return KVATUString(small);
    }
    // 1e300 with 2 decimals needs 304 characters: the second pass writes them and the terminating
    // zero into 305, then resize drops the zero.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    snprintf(&text[0], text.size(), "%-1.*f", digits, m_value);
    text.resize(static_cast<size_t>(needed));
    return KVATUString(text);
}

double KVDouble::GetValue() const { return m_value; }

double operator+(const KVDouble& a, double b) { return a.GetValue() + b; }

double operator-(const KVDouble& a, double b) { return a.GetValue() - b; }

double operator/(const KVDouble& a, double b) { return a.GetValue() / b; }

double operator*(const KVDouble& a, const KVDouble& b) { return a.GetValue() * b.GetValue(); }

double operator*(const KVDouble& a, double b) { return a.GetValue() * b; }

double operator*(double a, const KVDouble& b) { return a * b.GetValue(); }

std::istream& operator>>(std::istream& is, KVDouble& d)
{
    double value = 0.0;
    is >> value;
    // Assigned even when extraction fails: text that is not a number sets d to 0, and only the
    // stream's state tells the failure.
    d = value;
    return is;
}

std::ostream& operator<<(std::ostream& os, const KVDouble& d) { return os << d.GetValue(); }
