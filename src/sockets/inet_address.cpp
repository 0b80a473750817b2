/*
 * Turns host names, dotted quads and "host:port" texts into the IPv4 values the socket layer works
 * with, and defines the error types thrown on the way. A host is resolved once, in its
 * constructor, and keeps the result, while an address keeps its text and port and resolves again
 * on each request. All ones means "no address" in both, so each reading of a text hands over to
 * the next by comparing with that value.
 */
#include "sockets/inet_address.h"

#include "platform/sockets.h"

#include <cerrno>
#include <cstring>

OMBXIOError::OMBXIOError(const char* text) : KVATUErrorMsg(text, true) {}
OMBXIOError::OMBXIOError(const OMBXIOError& other) = default;
OMBXIOError::~OMBXIOError() = default;

OMBXInetHostError::OMBXInetHostError(const char* text) : OMBXIOError(text) {}
OMBXInetHostError::OMBXInetHostError(const OMBXInetHostError& other) = default;
OMBXInetHostError::~OMBXInetHostError() = default;

OMBXInetAddrError::OMBXInetAddrError(const char* text) : OMBXIOError(text) {}
OMBXInetAddrError::OMBXInetAddrError(const OMBXInetAddrError& other) = default;
OMBXInetAddrError::~OMBXInetAddrError() = default;

namespace {

const char* const kNotAValidName = "Hostname is not a valid network name";

// The text for a failed local host-name query. On Linux only EFAULT can be
// named; the other rows of the table have no POSIX source.
const char* hostNameErrorText(int err)
{
    if (err == EFAULT)
        return "WSAEFAULT: The name parameter is not a valid part of the user address";
    return "Unknown error";
}

}  // namespace

OMBXInetHost::OMBXInetHost() : m_address(NO_ADDRESS) {}

OMBXInetHost::OMBXInetHost(uint32_t address) : m_address(address), m_hostName(addressAsString(address)) {}

OMBXInetHost::OMBXInetHost(const char* name) : m_address(NO_ADDRESS)
{
    if (name == nullptr)
        throw OMBXInetHostError("Hostname not specified");
    m_hostName = name;
    m_address = OMBXResolveHostName(name);
    // The quad reading is the fallback here, the reverse of the order in OMBXInetAddr::address().
    if (m_address == NO_ADDRESS)
        m_address = OMBXParseDottedQuad(name);
    if (m_address == NO_ADDRESS)
        throw OMBXInetHostError(kNotAValidName);
}

OMBXInetHost OMBXInetHost::me()
{
    std::string name;
    int err = OMBXLocalHostName(name);
    if (err != 0)
        throw OMBXInetHostError(hostNameErrorText(err));
    // Goes through the name constructor, so a local name that yields no address throws too, with
    // the invalid-name text.
    return OMBXInetHost(name.c_str());
}

KVATUString OMBXInetHost::addressAsString(uint32_t address) { return KVATUString(OMBXDottedQuad(address)); }

OMBXInetAddr::OMBXInetAddr() : m_port(0) {}

OMBXInetAddr::OMBXInetAddr(unsigned short port, const char* host) : m_port(port), m_hostName(host) {}

OMBXInetAddr::OMBXInetAddr(const char* text) : m_port(0)
{
    if (text == nullptr)
        throw OMBXInetAddrError("Address \"hostname:port\" not specified");
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text)
        throw OMBXInetAddrError("Address format invalid. Should be \"hostname:port\"");
    m_hostName = KVATUString(text, static_cast<unsigned int>(colon - text));

    // The number at the start of the port text, read as atoi would but without
    // overflow: a port that does not fit 16 bits is refused, not truncated.
    const char* p = colon + 1;
    // Skips the blanks that isspace accepts in the C locale, whatever locale is set.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    unsigned long value = 0;
    bool tooLarge = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        // Tested after each digit, so value stays at or below 65535 * 10 + 9 = 655359 and cannot
        // wrap, however long the number is. "h:70000" stops at its fifth digit; "h:00080" passes
        // and gives 80.
        if (value > 65535) {
            tooLarge = true;
            break;
        }
    }
    // A minus sign passes for zero alone: "h:-0" gives port 0, "h:-5" throws.
    if (tooLarge || (negative && value != 0))
        throw OMBXInetAddrError("Address port out of range. Should be a number from 0 to 65535");
    m_port = static_cast<unsigned short>(value);
}

uint32_t OMBXInetAddr::address() const
{
    // A literal quad is settled without the resolver, so it does not block.
    uint32_t address = OMBXParseDottedQuad(m_hostName.c_str());
    if (address == OMBXInetHost::NO_ADDRESS)
        address = OMBXResolveHostName(m_hostName.c_str());
    return address;
}
