// A small session manager on a loopback port, for the example client: the
// loopback test peer with one trading system that accepts what is posted to
// it. It prints its address ("127.0.0.1:<port>") on one line of standard
// output, then serves until its standard input ends (the client closes it,
// or the client's exit does).
//
//   ombx_local_session_manager [--password TEXT] [--drop-at-order] [TRADING_SYSTEM_ID]
//
// With --password, a login whose password differs is rejected (Login
// Rejected, status 1 "Invalid Credentials"); without it every password is
// accepted. With --drop-at-order, the first order posted gets no answer and
// the connection is reset instead, so that the client sees its session lost.
// The trading system is 7 unless named.

#include "protocol/catalogue/message_catalogue.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/login_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/trading/post_message.h"
#include "support/session_manager_peer.h"
#include "utilities/errors/errors.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Options {
    bool checkPassword = false;
    std::string password;
    bool dropAtOrder = false;
    unsigned int tradingSystem = 7;
};

bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
            options.checkPassword = true;
            options.password = argv[++i];
        } else if (std::strcmp(argv[i], "--drop-at-order") == 0) {
            options.dropAtOrder = true;
        } else if (argv[i][0] != '-') {
            char* end = nullptr;
            const unsigned long id = std::strtoul(argv[i], &end, 10);
            if (end == argv[i] || *end != '\0' || id == 0 || id > 0xFFFF)
                return false;
            options.tradingSystem = static_cast<unsigned int>(id);
        } else {
            return false;
        }
    }
    return true;
}

// Accepts a login as the peer does by default (session id "S<n>", the
// trading systems given), once its password is the one required.
SessionManagerPeer::Answer CheckingLogins(const std::string& password, const KVATPTradingSystemDetails& system)
{
    auto logins = std::make_shared<std::atomic<unsigned int>>(0);
    return [password, system, logins](const KVPeerMessage& received, KVATPMessage& decoded) {
        SessionManagerPeer::Messages out;
        auto* login = dynamic_cast<KVATPLoginMessage*>(&decoded);
        if (login == nullptr)
            return out;
        const char* user = login->GetUsername() != nullptr ? login->GetUsername() : "";
        if (received.password() != password) {
            KVATI_CMD_STATUS_DESC status{1, "Invalid Credentials"};
            out.push_back(std::make_unique<KVATPSystemReplyMessage>(KVATPSystemReplyMessage::LOGIN_REJECTED, &status,
                                                                    user, nullptr, "", 0));
            return out;
        }
        const std::string sessionId = "S" + std::to_string(++*logins);
        auto reply = std::make_unique<KVATPSystemReplyMessage>(KVATPSystemReplyMessage::LOGIN_ACCEPTED, nullptr, user,
                                                               sessionId.c_str(), "", 0);
        reply->AddTradingSystem(system);
        out.push_back(std::move(reply));
        return out;
    };
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--password TEXT] [--drop-at-order] [TRADING_SYSTEM_ID]\n", argv[0]);
        return 2;
    }
    try {
        // The registry decodes what the clients send by the catalogue's
        // types; made before the first one connects.
        KVATPMessageCatalogue::Install();
        KVATPProtocol::Instance();
        SessionManagerPeer peer;
        KVATPTradingSystemDetails system;
        system.tradingSystemId = options.tradingSystem;
        system.description = KVATUString("Example trading system");
        peer.setTradingSystems({system});
        peer.setAcceptingTradingSystem();
        if (options.checkPassword)
            peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, CheckingLogins(options.password, system));

        // The reset waits for the connection to end, so it runs on a thread
        // of its own rather than inside an answer.
        std::atomic<bool> stopping{false};
        std::thread dropper;
        if (options.dropAtOrder) {
            peer.setAnswer(KVATPPostMessage::MESSAGE_TYPE, nullptr);
            dropper = std::thread([&peer, &stopping] {
                const auto isOrder = [](const KVPeerMessage& m) {
                    return m.type == KVATPPostMessage::MESSAGE_TYPE && m.command == 3;
                };
                while (!stopping.load()) {
                    const auto order = peer.waitFor(isOrder, 100);
                    if (!order)
                        continue;
                    try {
                        peer.drop(static_cast<int>(order->connection));
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "local session manager: cannot drop the connection: %s\n", e.what());
                    }
                    return;
                }
            });
        }

        std::printf("%s\n", peer.address().c_str());
        std::fflush(stdout);
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {}
        stopping = true;
        if (dropper.joinable())
            dropper.join();
    } catch (const KVATUException& e) {
        std::fprintf(stderr, "local session manager: %s\n", e.GetText());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "local session manager: %s\n", e.what());
        return 1;
    }
    return 0;
}
