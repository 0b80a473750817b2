#include "utilities/logs/record_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ios>
#include <iterator>
#include <locale>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

std::size_t KVATUFormatGeneral(char* out, std::size_t capacity, double value, int precision)
{
    if (precision <= 0)
        precision = precision < 0 ? 6 : 1;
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

std::ostream& KVATURecordText::stream()
{
    return m_buffer->stream();
}

void KVATURecordText::append(const char* text, std::size_t length)
{
    m_buffer->append(text, length);
}

bool KVATURecordText::plainNumbers() const
{
    return m_buffer->plainNumbers();
}

const char* KVATURecordText::c_str() const
{
    return m_buffer->text().c_str();
}

std::size_t KVATURecordText::size() const
{
    return m_buffer->text().size();
}
