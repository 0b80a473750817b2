/*
 * Checks the listener with a loopback client: an accepted connection is a plain OMBXSocket that
 * carries data both ways and that its holder must close, while a failed listen or accept throws.
 */
#include "sockets/socket_listener.h"

#include "support/script_peer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(SocketListener, AcceptsAConnectionAsAnAdoptedSocket)
{
    OMBXSocketListener listener;
    listener.listen("127.0.0.1", 0);
    ASSERT_TRUE(listener.listening());
    ASSERT_NE(listener.port(), 0);

    ScriptPeer client;
    client.send("hello").expect("world");
    client.connect(listener.port());
    OMBXSocket accepted = listener.accept(5000);
    char buffer[5];
    ASSERT_EQ(accepted.recvAtLeast(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(accepted.sendAtLeast("world", 5), 5);
    EXPECT_TRUE(client.finish()) << client.failure();
    EXPECT_EQ(accepted.getsockname().port(), listener.port());
    accepted.close();
}

TEST(SocketListener, AcceptTimesOutAndRefusesWhenNotListening)
{
    OMBXSocketListener listener;
    EXPECT_THROW(listener.accept(0), OMBXSocketError);
    // A failed listen() leaves the listener usable, as the next call shows.
    EXPECT_THROW(listener.listen("not an address", 0), OMBXInetAddrError);
    listener.listen("127.0.0.1", 0);
    // Includes the listening descriptor, which a timed-out accept() must keep; hence one less
    // after close().
    size_t before = OpenDescriptorCount();
    EXPECT_THROW(listener.accept(10), OMBXSocketError);
    EXPECT_EQ(OpenDescriptorCount(), before);
    listener.close();
    EXPECT_FALSE(listener.listening());
    EXPECT_EQ(listener.port(), 0);
    EXPECT_EQ(OpenDescriptorCount(), before - 1);
}

}  // namespace
