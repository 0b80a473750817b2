#include "utilities/logs/record_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <iterator>
#include <locale>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Powers of ten from 1e-12 to 1e22 as doubles: exact from 1e0 on, the
// nearest double below it.
const double kPowersOfTen[] = {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1,
                               1e0,   1e1,   1e2,   1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12,  1e13,  1e14,  1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int kLowestPower = -12;
const int kHighestPower = 22;
// The fast path's largest precision: the scaled value stays below 1e9, where
// its rounding error is far below the margin that the half test leaves.
const int kFastPrecision = 9;

const uint64_t kIntegerPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                           "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                           "8081828384858687888990919293949596979899";

double PowerOfTen(int exponent) { return kPowersOfTen[exponent - kLowestPower]; }

// "%.*g" of a finite non-zero value from 1e-12 to 1e22, without the general
// conversion: the value scaled by the power of ten that leaves `precision`
// digits before the point, rounded to the nearest integer, then written in
// the fixed form (exponent from -4 to precision - 1) or the exponent form.
// The scaling is one correctly rounded multiplication or division by an
// exact power (or the nearest double to one below 1), so the scaled value is
// within 2^-52 of itself of the exact one. Answers 0 where that cannot
// settle the text, so that the caller takes the exact conversion: a scaled
// value whose fraction is that close to one half, or one whose rounding
// leaves a digit more or less than the exponent guessed.
std::size_t FastGeneral(char* out, double value, int precision)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= PowerOfTen(kLowestPower)) || !(magnitude < PowerOfTen(kHighestPower)))
        return 0;
    // The decimal exponent from the binary one (log10(2) ~ 1233 / 4096),
    // then set by the powers; a wrong guess shows as a digit count out of
    // range below.
    uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binary = static_cast<int>(bits >> 52) - 1023;
    int exponent = (binary * 1233) >> 12;
    if (exponent < kLowestPower)
        exponent = kLowestPower;
    if (exponent + 1 < kHighestPower && magnitude >= PowerOfTen(exponent + 1))
        ++exponent;
    if (exponent > kLowestPower && magnitude < PowerOfTen(exponent))
        --exponent;
    const int decimals = precision - 1 - exponent;
    if (decimals > kHighestPower || -decimals > kHighestPower)
        return 0;
    const double scaled = decimals >= 0 ? magnitude * PowerOfTen(decimals) : magnitude / PowerOfTen(-decimals);
    // Below 1e10: the whole part converts exactly.
    const uint64_t whole = static_cast<uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) <= scaled * 1e-15)
        return 0;
    uint64_t digits = whole + (fraction > 0.5 ? 1u : 0u);
    const uint64_t lowest = kIntegerPowers[precision - 1];
    if (digits < lowest || digits >= lowest * 10)
        return 0;

    char text[16];
    int i = precision;
    for (; i >= 2; i -= 2) {
        std::memcpy(text + i - 2, kDigitPairs + 2 * (digits % 100), 2);
        digits /= 100;
    }
    if (i == 1)
        text[0] = static_cast<char>('0' + digits);
    char* p = out;
    if (std::signbit(value))
        *p++ = '-';
    const bool fixed = exponent >= -4 && exponent < precision;
    // The digits before the point, then the fraction's digits without its
    // trailing zeros.
    const int before = fixed ? exponent + 1 : 1;
    int kept = precision;
    while (kept > before && kept > 0 && text[kept - 1] == '0')
        --kept;
    if (before <= 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = before; i < 0; ++i)
            *p++ = '0';
        std::memcpy(p, text, static_cast<std::size_t>(kept));
        p += kept;
    } else {
        std::memcpy(p, text, static_cast<std::size_t>(before));
        p += before;
        if (kept > before) {
            *p++ = '.';
            std::memcpy(p, text + before, static_cast<std::size_t>(kept - before));
            p += kept - before;
        }
    }
    if (!fixed) {
        // "e", the sign, and at least two digits.
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        *p++ = static_cast<char>('0' + e / 10);
        *p++ = static_cast<char>('0' + e % 10);
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t KVATUFormatGeneral(char* out, std::size_t capacity, double value, int precision)
{
    if (precision <= 0)
        precision = precision < 0 ? 6 : 1;
    // Either form takes at most a sign, "0." and three zeros or a point and
    // "e-12", and the digits.
    if (precision <= kFastPrecision && capacity >= static_cast<std::size_t>(precision) + 8) {
        const std::size_t n = FastGeneral(out, value, precision);
        if (n != 0)
            return n;
    }
    std::to_chars_result r = std::to_chars(out, out + capacity, value, std::chars_format::general, precision);
    if (r.ec != std::errc()) {
        const int n = std::snprintf(out, capacity, "%.*g", precision, value);
        return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), capacity);
    }
    return static_cast<std::size_t>(r.ptr - out);
}

namespace {

using Iterator = std::ostreambuf_iterator<char>;

// num_put with a direct path for the plain forms.
class FastNumPut : public std::num_put<char, Iterator> {
public:
    explicit FastNumPut(std::size_t refs = 0) : std::num_put<char, Iterator>(refs) {}

protected:
    Iterator do_put(Iterator out, std::ios_base& io, char fill, long value) const override
    {
        return PutInteger(out, io, fill, value);
    }
    Iterator do_put(Iterator out, std::ios_base& io, char fill, unsigned long value) const override
    {
        return PutInteger(out, io, fill, value);
    }
    Iterator do_put(Iterator out, std::ios_base& io, char fill, long long value) const override
    {
        return PutInteger(out, io, fill, value);
    }
    Iterator do_put(Iterator out, std::ios_base& io, char fill, unsigned long long value) const override
    {
        return PutInteger(out, io, fill, value);
    }
    Iterator do_put(Iterator out, std::ios_base& io, char fill, double value) const override
    {
        if (!PlainFloat(io))
            return std::num_put<char, Iterator>::do_put(out, io, fill, value);
        char text[64];
        const int precision = static_cast<int>(io.precision());
        return Copy(out, text, text + KVATUFormatGeneral(text, sizeof text, value, precision));
    }

private:
    template <class Integer>
    Iterator PutInteger(Iterator out, std::ios_base& io, char fill, Integer value) const
    {
        if (!PlainInteger(io))
            return std::num_put<char, Iterator>::do_put(out, io, fill, value);
        char text[24];
        return Copy(out, text, std::to_chars(text, text + sizeof text, value).ptr);
    }
    static bool PlainLocale(std::ios_base& io)
    {
        const std::numpunct<char>& punct = std::use_facet<std::numpunct<char>>(io.getloc());
        return punct.grouping().empty() && punct.decimal_point() == '.';
    }
    static bool PlainInteger(std::ios_base& io)
    {
        const std::ios_base::fmtflags f = io.flags();
        return io.width() == 0 && (f & std::ios_base::basefield) == std::ios_base::dec &&
               (f & (std::ios_base::showpos | std::ios_base::showbase)) == 0 && PlainLocale(io);
    }
    static bool PlainFloat(std::ios_base& io)
    {
        const std::ios_base::fmtflags f = io.flags();
        return io.width() == 0 && (f & std::ios_base::floatfield) == 0 &&
               (f & (std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase)) == 0 &&
               io.precision() >= 0 && io.precision() <= 40 && PlainLocale(io);
    }
    static Iterator Copy(Iterator out, const char* begin, const char* end)
    {
        for (const char* p = begin; p != end; ++p)
            *out++ = *p;
        return out;
    }
};

}  // namespace

// The reused text of a record: a growing string behind a stream.
class KVATURecordTextBuffer : public std::streambuf {
public:
    KVATURecordTextBuffer() : m_stream(this) {}

    // Ready for a new record in the global locale of the moment.
    void Start()
    {
        m_text.clear();
        const std::locale global;
        if (!m_imbued || !(m_global == global)) {
            m_global = global;
            m_stream.imbue(std::locale(global, new FastNumPut));
            m_imbued = true;
            const std::numpunct<char>& punct = std::use_facet<std::numpunct<char>>(global);
            m_plainNumbers = punct.grouping().empty() && punct.decimal_point() == '.';
        }
        m_stream.clear();
        m_stream.flags(std::ios_base::dec | std::ios_base::skipws);
        m_stream.precision(6);
        m_stream.fill(' ');
        m_stream.width(0);
    }

    std::ostream& stream() { return m_stream; }
    const std::string& text() const { return m_text; }
    void append(const char* text, std::size_t length) { m_text.append(text, length); }
    bool plainNumbers() const { return m_plainNumbers; }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_text.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        m_text.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string m_text;
    std::ostream m_stream;
    std::locale m_global;
    bool m_imbued = false;
    bool m_plainNumbers = true;
};

namespace {

// The thread's buffers that no open record text holds.
std::vector<std::unique_ptr<KVATURecordTextBuffer>>& FreeBuffers()
{
    thread_local std::vector<std::unique_ptr<KVATURecordTextBuffer>> buffers;
    return buffers;
}

}  // namespace

KVATURecordText::KVATURecordText()
{
    std::vector<std::unique_ptr<KVATURecordTextBuffer>>& free = FreeBuffers();
    if (free.empty()) {
        m_buffer = new KVATURecordTextBuffer;
    } else {
        m_buffer = free.back().release();
        free.pop_back();
    }
    m_buffer->Start();
}

KVATURecordText::~KVATURecordText()
{
    std::vector<std::unique_ptr<KVATURecordTextBuffer>>& free = FreeBuffers();
    // A very long record gives its memory back rather than keep it.
    if (m_buffer->text().capacity() > (1u << 16) || free.size() >= 4) {
        delete m_buffer;
        return;
    }
    free.emplace_back(m_buffer);
}

std::ostream& KVATURecordText::stream() { return m_buffer->stream(); }

void KVATURecordText::append(const char* text, std::size_t length) { m_buffer->append(text, length); }

bool KVATURecordText::plainNumbers() const { return m_buffer->plainNumbers(); }

const char* KVATURecordText::c_str() const { return m_buffer->text().c_str(); }

std::size_t KVATURecordText::size() const { return m_buffer->text().size(); }
