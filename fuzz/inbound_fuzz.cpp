// Reads its input as what the session manager sends on the session's line to
// a logged-in user with a connection on line (engine_seeds.h gives the
// layout): the first byte sets the connection's trade control flags, the rest
// are the line's bytes. Each input gets an engine of its own: a manager whose
// session is connected to a listener of the harness, a login accepted and a
// connection to the trading system accepted with those flags, both through
// the same line. The input's bytes follow on the line, which then ends; the
// session's receive framing cuts them into messages and each goes through the
// dispatch as the message loop takes it (the server's heartbeat settings to
// the session, as the inbound flow hands them). The login's and connection's
// callbacks read the status texts; the transaction and error logs are written
// in a temporary directory. Nothing else touches a file: the file transfers
// the server asks for are refused, as uploads are off. Any crash, leak or
// sanitizer report is a finding.
//
// The line is a loopback connection of the process's own: the session is
// made by connecting, and its socket type "None" has no handshake, so the
// connect completes in the listener's backlog without a thread. The harness
// sends the whole input before reading, into a send buffer large enough to
// hold it, and ends the stream, so that no receive waits for bytes that will
// not come.

#include "engine_seeds.h"
#include "fuzz_support.h"

#include "connections/core/connection_factory.h"
#include "connections/core/connection_full.h"
#include "connections/core/login_connections.h"
#include "engine/common/preferences.h"
#include "engine/logins/user_session.h"
#include "engine/manager/manager.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/session/user_records.h"
#include "sockets/socket_listener.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/error_log.h"
#include "utilities/logs/trans_log.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void ReadStatus(unsigned int, KVATI_CMD_STATUS_DESC* status, void*, void*)
{
    if (status != nullptr)
        Touch(status->text);
}

// The harness's end of the line.
class KVFuzzLineEnd : public OMBXSocket {
public:
    explicit KVFuzzLineEnd(const OMBXSocket& accepted) : OMBXSocket(accepted) {}
    KVFuzzLineEnd(const KVFuzzLineEnd&) = delete;
    KVFuzzLineEnd& operator=(const KVFuzzLineEnd&) = delete;
    ~KVFuzzLineEnd() override
    {
        try {
            close();
        } catch (const OMBXIOError&) {
        }
    }

    // Every byte into the send buffer, made large enough first, then the end
    // of the stream: the session reads them at its own pace.
    void SendAndEnd(const std::string& bytes) const
    {
        const int room = static_cast<int>(bytes.size()) + (1 << 16);
        (void)setsockopt(getSocket(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        if (sendAtLeast(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
            Fail("the line took only part of the input");
        (void)::shutdown(getSocket(), SHUT_WR);
    }

    [[noreturn]] static void Fail(const char* what)
    {
        std::fprintf(stderr, "inbound_fuzz: %s\n", what);
        std::abort();
    }
};

// What lives as long as the process: the listener, the logs in the
// temporary directory and the wire bytes of the replies that set an engine
// up, the connect reply's for each switch byte.
struct KVFuzzInboundWorld {
    OMBXSocketListener listener;
    std::string address;
    std::unique_ptr<KVATUTransLog> transLog;
    std::unique_ptr<KVATUErrLog> errorLog;
    std::string loginAccepted;
    std::string connectAccepted[256];

    KVFuzzInboundWorld()
    {
        KVATPProtocol::Instance();
        KVATIPreferences::instance().enableFileUpload(false);
        listener.listen("127.0.0.1", 0);
        address = "127.0.0.1:" + std::to_string(listener.port());
        // A series of two files each: only a series rolls over by size, so
        // a long run keeps a few megabytes at most.
        const std::string& dir = FuzzDirectory();
        transLog.reset(new KVATUTransLog("inbound_trans", dir.c_str(), 2, 512, true));
        errorLog.reset(new KVATUErrLog("inbound_errors", KVATUErr::INFORMATION, 2, 512, dir.c_str()));
        KVATPSystemReplyMessage login(KVATPSystemReplyMessage::LOGIN_ACCEPTED, KVATPStatusInfo(),
                                      KVATPUserIdInfo(KVATUString(kInboundUser)), kInboundSession);
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kInboundTradingSystem;
        login.AddTradingSystem(system);
        loginAccepted.assign(login.GetBuffer(), login.GetBufferSize());
    }

    const std::string& ConnectAccepted(uint8_t switches)
    {
        std::string& wire = connectAccepted[switches];
        if (wire.empty()) {
            uint32_t flags = 0;
            for (unsigned int bit = 0; bit < 8; ++bit)
                if (switches & (1u << bit))
                    flags |= kInboundControlFlags[bit];
            KVATI_CMD_STATUS_DESC accepted{0, nullptr};
            KVATPConnectReplyMessage reply(KVATPSystemCommand::CONNECTION_ACCEPTED, &accepted, kInboundSession,
                                           KVATPTSSessionId(kInboundTradingSessionId, kInboundTradingSessionLegacy),
                                           kInboundTradingSystem, kInboundUser, flags);
            wire.assign(reply.GetBuffer(), reply.GetBufferSize());
        }
        return wire;
    }
};

KVFuzzInboundWorld& World()
{
    static KVFuzzInboundWorld* const world = new KVFuzzInboundWorld;
    return *world;
}

// Frames the next message off the line and dispatches it as the message
// loop does; false once the line gives none (it ended, or its next header
// is refused).
bool DispatchNext(KVATIManager& manager)
{
    std::unique_ptr<KVATPMessage> message(manager.GetSession()->RXMsg());
    if (!message)
        return false;
    if (message->GetType() == KVATPRatifyMessage::MESSAGE_TYPE && !message->IsMalformed()) {
        auto* ratify = dynamic_cast<KVATPRatifyMessage*>(message.get());
        if (ratify != nullptr && ratify->GetSubType() == KVATPRatifyMessage::HEARTBEAT) {
            manager.GetSession()->Heartbeat(message.release());
            return true;
        }
    }
    try {
        manager.InboundMessage(message.get());
        manager.ReleaseDispatched(message.release());
    } catch (const KVATUException&) {
        // Refused as the message call would refuse it.
    }
    return true;
}

void Run(const uint8_t* data, size_t size)
{
    KVFuzzInboundWorld& world = World();
    KVTPCPtrQueue<KVATPMessage> inbound;
    KVATIConnection::SetNextConnectionId(1);
    KVATIManager::Options options;
    options.connectionFactory = &KVATIStandardConnectionFactory();
    KVATIManager manager(inbound, world.address.c_str(), nullptr, 1, 1, "None", options);
    struct Stop {
        KVATIManager& manager;
        ~Stop() { manager.StopMessageFlows(); }
    } stop{manager};
    const KVFuzzLineEnd line(world.listener.accept(1000));
    line.SendAndEnd(world.loginAccepted + world.ConnectAccepted(data[0]) +
                    std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    manager.Login(KVATIUserSessionInfo(kInboundUser, "secret", "", 0, &ReadStatus, nullptr, 0));
    if (!DispatchNext(manager))
        KVFuzzLineEnd::Fail("the login reply did not arrive");
    KVATI_TRADE_SETTINGS_DESC settings{3, 4};
    manager.Connect(kInboundSession, "secret",
                    KVATITradingSessionInfo(kInboundTradingSystem, 0, settings, &ReadStatus, nullptr));
    if (!DispatchNext(manager))
        KVFuzzLineEnd::Fail("the connect reply did not arrive");
    KVATIUserSession* login = manager.GetUserManager().getUserByName(KVATUString(kInboundUser));
    const KVATIConnectionFull* connection =
        login != nullptr ? KVATILoginConnections::FindConnection(*login, kInboundTradingSystem) : nullptr;
    if (connection == nullptr || !connection->IsOnline())
        KVFuzzLineEnd::Fail("the connection is not on line");

    while (DispatchNext(manager)) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    if (size < 1)
        return 0;
    try {
        Run(data, size);
    } catch (const KVATUException& e) {
        // The engine's set-up failed: the harness, not the input, is at fault.
        std::fprintf(stderr, "inbound_fuzz: %d %s\n", e.GetError(), e.GetText());
        std::abort();
    }
    return 0;
}
