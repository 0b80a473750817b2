#pragma once
// Host and address values of the socket layer, and the base of its errors.
//
// OMBXInetHost is an IPv4 host (address in network byte order and the name it
// was built from); OMBXInetAddr is a port and a host text, resolved afresh on
// every address() call. Both are plain copyable values: each thread builds its
// own. Name lookups block the calling thread for as long as the system's
// resolver takes; they are thread-safe.
//
// Every failure of the socket layer derives from OMBXIOError, so a handler
// that catches it catches them all.

#include "platform/export.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <cstdint>

// Base of every socket-layer error: one owned text.
class OMBX_EXPORT OMBXIOError : public KVATUErrorMsg {
public:
    explicit OMBXIOError(const char* text);
    OMBXIOError(const OMBXIOError& other);
    ~OMBXIOError() override;
};

class OMBX_EXPORT OMBXInetHostError : public OMBXIOError {
public:
    explicit OMBXInetHostError(const char* text);
    OMBXInetHostError(const OMBXInetHostError& other);
    ~OMBXInetHostError() override;
};

class OMBX_EXPORT OMBXInetAddrError : public OMBXIOError {
public:
    explicit OMBXInetAddrError(const char* text);
    OMBXInetAddrError(const OMBXInetAddrError& other);
    ~OMBXInetAddrError() override;
};

class OMBX_EXPORT OMBXInetHost {
public:
    // The address of an unknown host (all ones).
    static constexpr uint32_t NO_ADDRESS = 0xFFFFFFFFu;

    // Address all ones, empty name.
    OMBXInetHost();
    // Keeps the address (network byte order); the name is its dotted quad.
    // No lookup takes place.
    explicit OMBXInetHost(uint32_t address);
    // Looks the name up, then reads it as a dotted quad; throws
    // OMBXInetHostError when no address results (so "255.255.255.255" is
    // refused too) or when name is null.
    explicit OMBXInetHost(const char* name);
    OMBXInetHost(const OMBXInetHost& other) = default;
    OMBXInetHost& operator=(const OMBXInetHost& other) = default;
    ~OMBXInetHost() = default;

    // The local host, by its name; throws OMBXInetHostError. Many Linux hosts
    // map their own name to a loopback address (127.0.1.1) in the hosts file,
    // so the address may be a loopback one.
    static OMBXInetHost me();
    // "a.b.c.d" of an address in network byte order.
    static KVATUString addressAsString(uint32_t address);

    uint32_t address() const { return m_address; }
    const KVATUString& hostname() const { return m_hostName; }

private:
    uint32_t m_address;
    KVATUString m_hostName;
};

class OMBX_EXPORT OMBXInetAddr {
public:
    // Port 0, empty host.
    OMBXInetAddr();
    // Keeps both (a null host counts as empty); no lookup.
    OMBXInetAddr(unsigned short port, const char* host);
    // Parses "hostname:port": the host is the text before the first colon, the
    // port the decimal number at the start of the rest (0 when there is none;
    // text after the digits is ignored). Throws OMBXInetAddrError for a null
    // text, a text without colon or with an empty host, and a port above 65535.
    explicit OMBXInetAddr(const char* text);
    OMBXInetAddr(const OMBXInetAddr& other) = default;
    OMBXInetAddr& operator=(const OMBXInetAddr& other) = default;
    ~OMBXInetAddr() = default;

    unsigned short port() const { return m_port; }
    // Resolves the host text now: its dotted-quad reading, else the first
    // address of a lookup, else all ones. Never throws.
    uint32_t address() const;
    const KVATUString& hostName() const { return m_hostName; }

private:
    unsigned short m_port;
    KVATUString m_hostName;
};
