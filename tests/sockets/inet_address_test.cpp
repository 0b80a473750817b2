/*
 * Checks how "hostname:port" texts are split, how names become IPv4 addresses and which errors are
 * raised. Addresses are compared with inet_addr and htonl values, so they are in network byte
 * order throughout. The two classes differ on failure: OMBXInetAddr gives NO_ADDRESS for an empty
 * or null host, while OMBXInetHost throws. Several tests need "localhost" to resolve to 127.0.0.1.
 */
#include "sockets/inet_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The host ends at the first colon, and the port is the leading number of what follows. Text after
// the digits is ignored, so "host:80x" gives 80 and "a:12:34" gives 12; with no digits, as in
// "a:b:c", the port is 0. Leading blanks and a sign are accepted as long as the value fits, which
// is why "-0" passes.
TEST(InetAddr, ParsesHostnameAndPortText)
{
    const struct {
        const char* text;
        const char* host;
        unsigned short port;
    } rows[] = {
        {"host:80", "host", 80}, {"host:", "host", 0},          {"a:b:c", "a", 0},
        {"a:12:34", "a", 12},    {"host:80x", "host", 80},      {"host:65535", "host", 65535},
        {"host:0", "host", 0},   {"host: +7000", "host", 7000}, {"10.0.0.1:7000", "10.0.0.1", 7000},
        {"host:-0", "host", 0},
    };
    for (const auto& row : rows) {
        OMBXInetAddr a(row.text);
        EXPECT_EQ(a.hostName(), row.host) << row.text;
        EXPECT_EQ(a.port(), row.port) << row.text;
    }
}

// The range is checked on the whole number before it is narrowed to 16 bits: otherwise 65536 would
// wrap to 0 and 65537 to 1, both valid ports.
TEST(InetAddr, RefusesTextsWithoutHostOrWithAPortThatDoesNotFit)
{
    const struct {
        const char* text;
        const char* error;
    } rows[] = {
        {nullptr, "Address \"hostname:port\" not specified"},
        {":80", "Address format invalid. Should be \"hostname:port\""},
        {"host", "Address format invalid. Should be \"hostname:port\""},
        {"", "Address format invalid. Should be \"hostname:port\""},
        {"host:65536", "Address port out of range. Should be a number from 0 to 65535"},
        {"host:65537", "Address port out of range. Should be a number from 0 to 65535"},
        {"host:-1", "Address port out of range. Should be a number from 0 to 65535"},
    };
    for (const auto& row : rows) {
        try {
            OMBXInetAddr a(row.text);
            // Reached only if the constructor did not throw. The null row needs the substitute
            // text, because a null char pointer must not be streamed.
            ADD_FAILURE() << (row.text ? row.text : "(null)") << " was accepted";
        } catch (const OMBXInetAddrError& e) {
            EXPECT_STREQ(e.what(), row.error) << (row.text ? row.text : "(null)");
        }
    }
    // A port text far too long for any integer is refused, not undefined.
    std::string longPort = "host:" + std::string(400, '9');
    EXPECT_THROW(OMBXInetAddr a(longPort.c_str()), OMBXInetAddrError);
}

TEST(InetAddr, ResolvesTheDottedQuadOnEveryCall)
{
    EXPECT_EQ(OMBXInetAddr(80, "10.0.0.1").address(), inet_addr("10.0.0.1"));
    EXPECT_EQ(OMBXInetAddr(80, "localhost").address(), htonl(INADDR_LOOPBACK));
    // Nothing to resolve: all ones, no exception.
    EXPECT_EQ(OMBXInetAddr(80, "").address(), OMBXInetHost::NO_ADDRESS);
    EXPECT_EQ(OMBXInetAddr(80, nullptr).address(), OMBXInetHost::NO_ADDRESS);
    EXPECT_EQ(OMBXInetAddr().port(), 0);
    EXPECT_TRUE(OMBXInetAddr().hostName().empty());
}

TEST(InetHost, FromAnAddressNeedsNoLookup)
{
    OMBXInetHost h(htonl(INADDR_LOOPBACK));
    EXPECT_EQ(h.hostname(), "127.0.0.1");
    EXPECT_EQ(h.address(), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(OMBXInetHost::addressAsString(inet_addr("10.1.2.3")), "10.1.2.3");
    OMBXInetHost none;
    EXPECT_EQ(none.address(), OMBXInetHost::NO_ADDRESS);
    EXPECT_TRUE(none.hostname().empty());
}

TEST(InetHost, FromANameResolvesOrThrows)
{
    OMBXInetHost local("localhost");
    EXPECT_EQ(local.address(), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(local.hostname(), "localhost");
    EXPECT_EQ(OMBXInetHost("10.0.0.1").address(), inet_addr("10.0.0.1"));

    const struct {
        const char* name;
        const char* error;
    } rows[] = {
        {"255.255.255.255", "Hostname is not a valid network name"},
        {"", "Hostname is not a valid network name"},
        {nullptr, "Hostname not specified"},
    };
    for (const auto& row : rows) {
        try {
            OMBXInetHost h(row.name);
            ADD_FAILURE() << (row.name ? row.name : "(null)") << " was accepted";
        } catch (const OMBXInetHostError& e) {
            EXPECT_STREQ(e.what(), row.error);
        }
    }
}

TEST(InetHost, MeNamesTheLocalHost)
{
    // The local name may not resolve in every container; when it does, the
    // value carries that name.
    try {
        OMBXInetHost me = OMBXInetHost::me();
        EXPECT_FALSE(me.hostname().empty());
        EXPECT_NE(me.address(), OMBXInetHost::NO_ADDRESS);
    } catch (const OMBXInetHostError& e) {
        // Failure to resolve is accepted, but only with this text; another message fails the test.
        EXPECT_STREQ(e.what(), "Hostname is not a valid network name");
    }
}

TEST(InetErrors, EveryErrorIsAnIOErrorWithAnOwnedText)
{
    std::string text = "temporary";
    OMBXInetHostError original(text.c_str());
    // Changing the source string after construction shows that the error keeps its own characters
    // and not the pointer it was given.
    text = "changed";
    OMBXInetHostError copy(original);
    EXPECT_STREQ(original.what(), "temporary");
    EXPECT_STREQ(copy.what(), "temporary");
    const OMBXIOError& base = copy;
    EXPECT_STREQ(base.what(), "temporary");
}

}  // namespace
