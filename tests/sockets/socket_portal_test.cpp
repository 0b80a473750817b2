/*
 * Checks who closes a connection when portals are copied, assigned, released or destroyed. Portals
 * made with OWNS_SOCKET share one implementation, and the last to let go closes and then deletes
 * it; those made with SHARES_SOCKET do neither. CountingImpl shows this without a network by
 * counting into a Counts that outlives it. The tests that use a real address count open
 * descriptors instead.
 */
#include "sockets/socket_portal.h"

#include "sockets/socket_listener.h"
#include "support/closed_port.h"
#include "support/script_peer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// An implementation that needs no network: counts closes and deletions.
struct Counts {
    int closes = 0;
    int deletions = 0;
};

class CountingImpl : public OMBXSocketPortalImpl {
public:
    explicit CountingImpl(Counts& counts) : m_counts(counts) {}
    ~CountingImpl() override { ++m_counts.deletions; }
    // Counts before it throws, so the tests also prove that the implementation is still deleted
    // when its close() fails.
    void close() override
    {
        ++m_counts.closes;
        throw OMBXSocketError("close failures are swallowed by the last release");
    }
    bool valid() const override { return true; }
    int recvAtLeast(char*, int count) const override { return count; }
    int sendAtLeast(const char*, int count) const override { return count; }

private:
    // The Counts must be declared before the portals, because the destructor still writes to it.
    Counts& m_counts;
};

// Gives the tests the factories' constructor.
class TestPortal : public OMBXSocketPortal {
public:
    TestPortal() = default;
    // Allocated with new because the last owning portal deletes it.
    TestPortal(Counts& counts, Owner owner) : OMBXSocketPortal(new CountingImpl(counts), owner) {}
};

// A portal over an implementation that somebody else owns.
class SharedPortal : public OMBXSocketPortal {
public:
    // The caller keeps ownership and must delete impl after the last portal is gone.
    explicit SharedPortal(OMBXSocketPortalImpl* impl) : OMBXSocketPortal(impl, SHARES_SOCKET) {}
};

TEST(SocketPortal, TheLastOfManyCopiesClosesOnce)
{
    // Each row is an order in which the four copies let go: as created, reversed and mixed.
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    for (const auto& order : orders) {
        Counts counts;
        auto* copies = new TestPortal[4];
        copies[0] = TestPortal(counts, OMBXSocketPortal::OWNS_SOCKET);
        for (int i = 1; i < 4; ++i)
            copies[i] = copies[0];
        for (int i = 0; i < 4; ++i) {
            // Checked before each release, so only the fourth one can have closed.
            EXPECT_EQ(counts.closes, 0);
            copies[order[i]] = TestPortal();
        }
        EXPECT_EQ(counts.closes, 1);
        EXPECT_EQ(counts.deletions, 1);
        // The array holds only empty portals by now, so destroying them must not close a second
        // time.
        delete[] copies;
        EXPECT_EQ(counts.closes, 1);
    }
}

TEST(SocketPortal, AssigningBetweenCopiesClosesNothing)
{
    Counts counts;
    {
        TestPortal a(counts, OMBXSocketPortal::OWNS_SOCKET);
        TestPortal b(a);
        // Assigning a portal to itself, or to one that shares its implementation, must leave the
        // number of holders right; a lost one would close too early, an extra one never.
        a = a;
        b = a;
        a = b;
        EXPECT_EQ(counts.closes, 0);
        EXPECT_TRUE(a.valid());
        EXPECT_TRUE(b.valid());
        // Only a sole holder can give the implementation away. Here b still uses it, so null comes
        // back and a stays valid.
        EXPECT_EQ(a.release(), nullptr);  // still shared
        EXPECT_TRUE(a.valid());
    }
    EXPECT_EQ(counts.closes, 1);
    EXPECT_EQ(counts.deletions, 1);
}

TEST(SocketPortal, AssigningAnEmptyPortalOverTheOnlyOwnerClosesAndDeletes)
{
    Counts counts;
    TestPortal a(counts, OMBXSocketPortal::OWNS_SOCKET);
    a = TestPortal();
    EXPECT_EQ(counts.closes, 1);
    EXPECT_EQ(counts.deletions, 1);
    EXPECT_FALSE(a.valid());
}

TEST(SocketPortal, ASharingPortalNeverCloses)
{
    Counts counts;
    CountingImpl* impl = new CountingImpl(counts);
    {
        SharedPortal a(impl);
        SharedPortal b(a);
    }
    EXPECT_EQ(counts.closes, 0);
    EXPECT_EQ(counts.deletions, 0);
    // Neither portal deleted it, so the test has to.
    delete impl;
}

TEST(SocketPortal, ReleaseHandsTheImplementationOver)
{
    Counts counts;
    OMBXSocketPortalImpl* impl = nullptr;
    {
        TestPortal a(counts, OMBXSocketPortal::OWNS_SOCKET);
        // As the only holder, a hands over the pointer and becomes empty; its destructor then
        // neither closes nor deletes.
        impl = a.release();
        ASSERT_NE(impl, nullptr);
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(a.release(), nullptr);
    }
    EXPECT_EQ(counts.closes, 0);
    EXPECT_EQ(counts.deletions, 0);
    delete impl;
    EXPECT_EQ(counts.deletions, 1);
}

TEST(SocketPortal, AnEmptyPortalGivesNeutralAnswers)
{
    OMBXSocketPortal empty;
    char buffer[4];
    EXPECT_FALSE(empty.valid());
    // An empty portal answers 0 where an invalid OMBXSocket would throw.
    EXPECT_EQ(empty.recvAtLeast(buffer, 4), 0);
    EXPECT_EQ(empty.sendAtLeast(buffer, 4), 0);
    EXPECT_EQ(empty.id(0), "");
    EXPECT_EQ(empty.getpeername().port(), 0);
    EXPECT_TRUE(empty.getpeername().hostName().empty());
    EXPECT_FALSE(empty.socket().valid());
    EXPECT_EQ(empty.release(), nullptr);
    EXPECT_STREQ(OMBXLayerSocketPortal().socketType(), "");
}

TEST(SocketPortal, ForwardsToTheImplementation)
{
    Counts counts;
    TestPortal a(counts, OMBXSocketPortal::OWNS_SOCKET);
    char buffer[4];
    EXPECT_EQ(a.recvAtLeast(buffer, 3), 3);
    EXPECT_EQ(a.sendAtLeast(buffer, 2), 2);
}

TEST(SocketPortal, TheAddressConstructorConnectsAndTheLastReleaseClosesTheDescriptor)
{
    ScriptPeer peer;
    peer.expect("hi").readUntilClosed();
    uint16_t port = peer.listen();
    size_t before = OpenDescriptorCount();
    {
        OMBXSocketPortal portal(OMBXInetAddr(port, "127.0.0.1"), OMBXSocketPortal::OWNS_SOCKET);
        EXPECT_TRUE(portal.valid());
        EXPECT_EQ(portal.getpeername().port(), port);
        EXPECT_EQ(portal.sendAtLeast("hi", 2), 2);
        // A second holder of the same connection: leaving the block destroys both, but only the
        // last one closes the descriptor.
        OMBXSocketPortal copy(portal);
        // The plain socket is for shutting down only; the portal still closes.
        copy.socket().shutdown();
    }
    EXPECT_TRUE(peer.finish()) << peer.failure();
    EXPECT_EQ(OpenDescriptorCount(), before);  // the peer's end is closed too by now
}

TEST(SocketPortal, AFailedConnectLeavesNothingBehind)
{
    KVClosedPort closed;
    uint16_t port = closed.port();
    size_t before = OpenDescriptorCount();
    // No destructor runs for an object whose constructor throws, so the constructor itself has to
    // clean up the descriptor it opened.
    EXPECT_THROW(OMBXSocketPortal(OMBXInetAddr(port, "127.0.0.1"), OMBXSocketPortal::OWNS_SOCKET), OMBXSocketError);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(LayerSocketPortalImpl, DefaultsToUnspecifiedClient)
{
    OMBXLayerSocketPortalImpl impl;
    EXPECT_STREQ(impl.socketType(), "Unspecified");
    EXPECT_EQ(impl.role(), OMBXLayerSocketPortal::CLIENT);
    EXPECT_FALSE(impl.valid());
}

}  // namespace
