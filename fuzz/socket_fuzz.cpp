// Reads its input as what a peer sends on a new connection, over a socket in
// memory (never a system socket): the first byte chooses the side and the
// offer, the rest are the peer's bytes. The socket-type negotiation runs on
// them: the preamble check of the accepting side, the handshake lines of
// either side, the choice and its completion. When the two ends agree on
// "OmbrixSecure", the enciphered socket exchanges its numbers over the same
// bytes and deciphers everything that follows in receives of changing sizes.
// Any crash or sanitizer report is a finding.

#include "fuzz_support.h"
#include "support/memory_socket.h"

#include "sockets/secure_socket.h"
#include "sockets/socket_factory.h"
#include "sockets/socket_portal.h"
#include "utilities/errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* Offer(uint8_t scenario)
{
    switch (scenario) {
    case SOCKET_CLIENT_BEST: return "Best";
    case SOCKET_CLIENT_SECURE: return "OmbrixSecure";
    case SOCKET_CLIENT_LIST: return "Unsecure OmbrixSecure";
    default: return "OmbrixSecure Unsecure";  // the server's own list
    }
}

// Deciphers the rest of the peer's bytes.
void Converse(KVMemorySecureSocket& secure)
{
    secure.exchange();
    static const int sizes[] = {1, 2, 3, 5, 16, 255, 4096};
    char buffer[4096];
    for (unsigned int i = 0;; ++i) {
        const int got = secure.recvAtLeast(buffer, sizes[i % (sizeof sizes / sizeof sizes[0])]);
        if (got <= 0)
            break;
        (void)secure.sendAtLeast(buffer, got);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    if (size < 1)
        return 0;
    const uint8_t scenario = data[0] % SOCKET_SCENARIOS;
    const bool server = scenario == SOCKET_SERVER || scenario == SOCKET_SERVER_NO_PREAMBLE;
    const OMBXLayerSocketPortal::SocketRole role =
        server ? OMBXLayerSocketPortal::SERVER : OMBXLayerSocketPortal::CLIENT;
    KVMemorySocket peer(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    OMBXLayerSocketFactory* factory = OMBXLayerSocketFactory::instance();
    try {
        if (scenario == SOCKET_SERVER && !OMBXLayerSocketFactory::RecvPreamble(peer))
            return 0;  // the accepting side drops the connection
        const KVATUString type = factory->StartCreateSocket(role, peer, Offer(scenario));
        if (type == OMBXSecureSocketImpl::getTypeName()) {
            KVMemorySecureSocket secure(role, peer);
            Converse(secure);
        } else {
            // The plain types exchange nothing more; their portal has no
            // system socket here, so what it would receive is not read.
            OMBXLayerSocketPortal portal = factory->FinishCreateSocket(role, peer, type);
            (void)portal.socketType();
        }
    } catch (const KVATUException&) {
        // A refused handshake or exchange.
    } catch (const OMBXIOError&) {
        // The peer's bytes ended early.
    }
    return 0;
}
