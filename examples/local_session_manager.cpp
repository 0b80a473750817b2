// A small session manager on a loopback port, for the example client: the
// loopback test peer with one trading system that accepts what is posted to
// it. It prints its address ("127.0.0.1:<port>") on one line of standard
// output, then serves until its standard input ends (the client closes it,
// or the client's exit does).

#include "protocol/core/protocol_registry.h"
#include "protocol/session/trading_system_details.h"
#include "support/session_manager_peer.h"
#include "utilities/errors/errors.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    unsigned int tradingSystem = 7;
    if (argc > 1) tradingSystem = static_cast<unsigned int>(std::strtoul(argv[1], nullptr, 10));
    try {
        // The registry decodes what the clients send; made before the first one connects.
        KVATPProtocol::Instance();
        SessionManagerPeer peer;
        KVATPTradingSystemDetails system;
        system.tradingSystemId = tradingSystem;
        system.description = KVATUString("Example trading system");
        peer.setTradingSystems({system});
        peer.setAcceptingTradingSystem();
        std::printf("%s\n", peer.address().c_str());
        std::fflush(stdout);
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
    } catch (const KVATUException& e) {
        std::fprintf(stderr, "local session manager: %s\n", e.GetText());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "local session manager: %s\n", e.what());
        return 1;
    }
    return 0;
}
