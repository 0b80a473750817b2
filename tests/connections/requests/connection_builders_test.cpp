// The request builders of a trading-system connection against the loopback
// session manager: what the client sends for each family (whole field dumps),
// the refusals with their codes, texts and queued rejections, the
// counterparty mapping of RFQs, managed posting by a broker, the builders
// that drop their own errors, and null descriptors.

#include "connections/core/connection_full.h"

#include "application/application_object.h"
#include "engine/caches/legal_entity_cache.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/session/login_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/submit_instrument_data_message.h"
#include "protocol/trading/two_way_order_message.h"
#include "support/connection_test_support.h"
#include "support/order_samples.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The connection's registration with the RFQ service and its legal-entity
// cache, which the replies of the trading system fill (registration reply,
// legal-entity list), reached here directly.
struct KVConnectionAccess : KVATIConnectionFull {
    static void SetRegistered(KVATIConnection& c, bool registered, unsigned int serverFeatures)
    {
        struct Reply {
            unsigned int cmd;
            unsigned int features;
            unsigned int GetCmd() const { return cmd; }
            unsigned int GetServerFeatures() const { return features; }
        };
        Reply reply{registered ? KVATITradingSessionInfo::DIRECT_DEALING_REGISTER_ACCEPTED : 127u, serverFeatures};
        (c.*(&KVConnectionAccess::UpdateTradingInfo))(
            [&reply](KVATITradingSessionInfo& ts) { ts.SetDirectDealingInfo(reply); });
    }
    static void SetInternalAndExternalFlags(KVATIConnection& c, unsigned int internal, unsigned int external)
    {
        (c.*(&KVConnectionAccess::UpdateTradingInfo))([&](KVATITradingSessionInfo& ts) {
            ts.setInternalTradeControlFlags(internal);
            ts.setExternalTradeControlFlags(external);
        });
    }
    static KVATILegalEntityCache& LegalEntitiesOf(KVATIConnection& c)
    {
        return (c.*(&KVConnectionAccess::LegalEntities))();
    }
};

// One line per field: id (hex), type byte, value; nested lists indented.
void DumpFields(std::ostream& os, const std::vector<KVATPField>& fields, const std::string& indent)
{
    for (const KVATPField& f : fields) {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", f.Id());
        os << indent << id << " " << static_cast<int>(f.TypeByte()) << " ";
        const KVATUDataRep& v = f.Data();
        const bool flagged = (f.TypeByte() & 0xC0) != 0;
        auto hex = [&os](const char* data, unsigned int len) {
            for (unsigned int i = 0; i < len; ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
                os << byte;
            }
        };
        switch (f.Type()) {
        case KVATUField::Int8: os << static_cast<int>(v.i8); break;
        case KVATUField::Byte: os << static_cast<int>(v.u8); break;
        case KVATUField::Int16: os << v.i16; break;
        case KVATUField::UInt16: os << v.u16; break;
        case KVATUField::Int32:
        case KVATUField::DateTime: os << v.i32; break;
        case KVATUField::UInt32: os << v.u32; break;
        case KVATUField::String: os << '"' << (v.str != nullptr ? v.str : "") << '"'; break;
        case KVATUField::Decimal: os << v.d; break;
        case KVATUField::Buffer: hex(v.buffer.data, v.buffer.len); break;
        case KVATUField::ByteStream:
            if (flagged) {
                hex(v.stream.data, v.stream.len);
                break;
            }
            os << "{\n";
            {
                KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
                DumpFields(os, FieldsOf(nested), indent + "  ");
            }
            os << indent << "}";
            break;
        default: break;
        }
        os << "\n";
    }
}

std::string Dump(KVATPMessage& m)
{
    std::ostringstream os;
    DumpFields(os, FieldsOf(m), "");
    return os.str();
}

// The message types the builders send.
const unsigned short kTradingTypes[] = {7, 20, 22, 25, 32, 44, 49, 59, 61, 68, 69, 70};

// A rejection the connection queued for the application, as it reads.
struct KVQueued {
    unsigned short type = 0;
    unsigned int command = 0;
    int status = 0;
    std::string text;
    std::string route;
};

std::optional<KVQueued> Read(KVATPMessage& m)
{
    KVQueued q;
    q.type = static_cast<unsigned short>(m.GetType());
    auto* routable = dynamic_cast<KVATPRoutableMessage*>(&m);
    if (routable == nullptr)
        return std::nullopt;
    q.command = routable->GetCmd();
    q.route = routable->GetTsSessionId().AsString().c_str();
    auto fromDesc = [&q](const KVATI_CMD_STATUS_DESC* s) {
        q.status = s->status;
        q.text = s->text != nullptr ? s->text : "";
    };
    auto fromInfo = [&q](const KVATPStatusInfo& s) {
        q.status = static_cast<int>(s.getState());
        q.text = s.getText().c_str();
    };
    if (auto* rfq = dynamic_cast<KVATPNotifyRFQMessage*>(&m))
        fromDesc(rfq->GetCmdStatus());
    else if (auto* quote = dynamic_cast<KVATPNotifyQuoteMessage*>(&m))
        fromDesc(quote->GetCmdStatus());
    else if (auto* twoWay = dynamic_cast<KVATP2WayOrderMessage*>(&m))
        fromInfo(*twoWay->GetStatus());
    else if (auto* data = dynamic_cast<KVATPSubmitInstrumentDataMessage*>(&m))
        fromInfo(data->GetCmdStatus());
    else if (auto* ts = dynamic_cast<KVATPTSRoutableMessage*>(&m))
        fromInfo(ts->GetCmdStatus());
    else
        return std::nullopt;
    return q;
}

// The user type and managed user type a login reply gives a user.
struct KVIdentity {
    unsigned int userType = 0;
    unsigned int managedUserType = 0;
};

struct KVSent {
    unsigned short type;
    std::string dump;
};

class ConnectionBuildersTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        for (unsigned short type : kTradingTypes)
            peer.setAnswer(type, [this](const KVPeerMessage& received, KVATPMessage& decoded) {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_sent.push_back({received.type, Dump(decoded)});
                return SessionManagerPeer::Messages();
            });
        peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, [this](const KVPeerMessage&, KVATPMessage& decoded) {
            SessionManagerPeer::Messages out;
            auto* request = dynamic_cast<KVATPLoginMessage*>(&decoded);
            if (request == nullptr)
                return out;
            const std::string user = request->GetUsername() != nullptr ? request->GetUsername() : "";
            KVATPUserIdInfo identity(KVATUString(user.c_str()));
            std::vector<KVATPTradingSystemDetails> systems;
            std::string session;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                identity.userType(m_identities[user].userType);
                identity.managedUserType(m_identities[user].managedUserType);
                systems = m_systems;
                session = "S" + std::to_string(++m_logins);
            }
            identity.fullUserName("Alice Smith");
            auto reply = std::make_unique<KVATPSystemReplyMessage>(1, KVATPStatusInfo(), identity, session.c_str());
            const KVATI_LEGAL_ENTITY_DESC entity{12, "Bank A", "BKA"};
            reply->SetLegalEntity(&entity);
            for (const KVATPTradingSystemDetails& system : systems)
                reply->AddTradingSystem(system);
            out.push_back(std::move(reply));
            return out;
        });
    }

    // The user's trading system: RFQ permissions and data contribution.
    void SetFeatures(unsigned short rfqPermissions, unsigned int contributionMask)
    {
        KVATPTradingSystemDetails d;
        d.tradingSystemId = kTs;
        if (rfqPermissions != 0) {
            d.featureSetInfo.instanceRFQInfo().permissions(rfqPermissions);
            d.featureSetInfo.instanceRFQInfo().RFQTierId(4);
        }
        if (contributionMask != 0)
            d.featureSetInfo.instanceTradingInfo().contributionMask(contributionMask);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_systems = {d};
    }

    // Logs `name` in (the session opened on first use) and connects it with
    // the accepted reply; the connection or null.
    KVATIConnectionFull* OnLine(const KVPeerConnectReply& accepted, const char* name = "alice",
                                KVIdentity identity = KVIdentity())
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_identities[name] = identity;
        }
        peer.setConnectScript({accepted});
        if (!manager)
            Open();
        login = LoggedIn(name, identity.userType);
        if (login == nullptr)
            return nullptr;
        const size_t before = calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED);
        login->Connect(nullptr, Ts());
        EXPECT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > before; }));
        return KVATILoginConnections::FindConnection(*login, kTs);
    }

    // The dump of the nth message of the type the peer received (from 1).
    std::string SentDump(unsigned short type, size_t nth = 1)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                size_t seen = 0;
                for (const KVSent& s : m_sent)
                    if (s.type == type && ++seen == nth)
                        return s.dump;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return "<nothing sent>";
    }
    size_t SentCount() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sent.size();
    }
    // What the builders sent since `mark` (a SentCount).
    std::vector<KVSent> SentSince(size_t mark) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::vector<KVSent>(m_sent.begin() + static_cast<long>(mark), m_sent.end());
    }

    // The next rejection queued for the application; what comes before it
    // is dispatched.
    std::optional<KVQueued> NextRejection(int timeoutMs = 2000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            KVATPMessage* message = nullptr;
            if (inbound.waitRead(message, 20) != 0 || message == nullptr)
                continue;
            std::unique_ptr<KVATPMessage> owned(message);
            if (IsRejectionType(owned->GetType()))
                return Read(*owned);
            try {
                manager->InboundMessage(owned.get());
            } catch (const KVATUException& e) {
                dispatchErrors.push_back(e);
            }
        }
        return std::nullopt;
    }
    static bool IsRejectionType(unsigned int type)
    {
        for (unsigned int t : {10u, 21u, 23u, 59u, 61u, 68u, 69u, 70u})
            if (t == type)
                return true;
        return false;
    }

    mutable std::mutex m_mutex;
    std::vector<KVSent> m_sent;
    std::map<std::string, KVIdentity> m_identities;
    std::vector<KVATPTradingSystemDetails> m_systems;
    unsigned int m_logins = 0;
};

KVATI_DD_REQUEST_DESC Request(uint8_t action = 11)
{
    KVATI_DD_REQUEST_DESC r;
    std::memset(&r, 0, sizeof r);
    r.requestId = 7;
    r.instrument = "GB 5Y";
    r.size = 5;
    r.minSize = 1;
    r.bidPrice = 99.5;
    r.minPrices = 1;
    r.timeLimit = 30;
    r.actionType = action;
    return r;
}

KVATI_DD_QUOTE_DESC Quote(uint8_t action = 11)
{
    KVATI_DD_QUOTE_DESC q;
    std::memset(&q, 0, sizeof q);
    q.requestId = 7;
    q.instrument = "GB 5Y";
    q.size = 5;
    q.bidPrice = 99.25;
    q.timeLimit = 20;
    q.actionType = action;
    q.rfqId = 3;
    return q;
}

KVATI_ORDER_DESC Trade(const char* id, double price = 99.5)
{
    KVATI_ORDER_DESC o = OrderSample();
    o.price = price;
    o.tradeId = id;
    return o;
}

constexpr unsigned int kDirectDealing = 0x200;
// One message per family as the client sends it, field by field.
TEST_F(ConnectionBuildersTest, EachFamilyIsSentInItsFieldOrder)
{
    // The registration carries the SDK version number of the application
    // object, the library's one instance.
    ASSERT_NE(nullptr, KVATIApp::Instance());
    SetFeatures(0x3, 0x1);
    // A broker login, for the market subjects.
    KVPeerConnectReply accepted = Reply(24, 0, kDirectDealing | 0x800000);
    accepted.extra = [](KVATPConnectReplyMessage& m) { m.SetExternalTradingProperties(0x4); };
    KVATIConnectionFull* connection = OnLine(accepted, "alice", {4, 0});
    ASSERT_NE(nullptr, connection);
    KVConnectionAccess::SetRegistered(*connection, true, 0);

    KVATI_DD_REQUEST_DESC rfq = Request();
    KVATI_DD_QUOTE_DESC quote = Quote();
    KVATI_ORDER_DESC trade = Trade("T1");
    KVATI_ORDER_DESC legs[2] = {Trade("T2"), Trade("T3", 99.75)};
    KVATI_ORDER_GROUP_DESC group{2, legs};
    KVATI_2WAY_ORDER_DESC twoWay;
    std::memset(&twoWay, 0, sizeof twoWay);
    twoWay.instrument = "GB 5Y";
    twoWay.priceSpread = 0.25;
    twoWay.preferredSide = 1;
    twoWay.bidSize = 5;
    twoWay.askSize = 6;
    twoWay.maxSpread = 0.5;
    twoWay.requestId = 9;
    KVATI_FIELD_DESC field;
    std::memset(&field, 0, sizeof field);
    field.id = 300;
    field.type = 6;
    field.value.u32 = 42;
    KVATI_INSTRUMENT_DATA_DESC instrumentData{"GB 5Y", 0, 1, &field};
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC attribute;
    std::memset(&attribute, 0, sizeof attribute);
    attribute.attributeId = 9;
    attribute.valueType = 6;
    attribute.value.u32 = 3;
    KVATI_CUSTOM_INSTRUMENT_DESC custom{0, 1, "CI 1", 1, &attribute};
    char checkout[] = "<checkout/>";
    KVATI_QUERY_DESC dates;
    std::memset(&dates, 0, sizeof dates);
    dates.queryType = 15;
    dates.params.list.listType = 2;
    KVATI_QUERY_DESC underlyings = dates;
    underlyings.queryType = 16;
    underlyings.params.list.listType = 4;

    // The routing every request starts with: this session's trading-session
    // id, the login's session id, the trading system, route type 1.
    const std::string routing = "FB0E 15 {\n  FF9E 6 327681\n}\nFF04 8 \"S1\"\nFF09 6 7\nFFAC 2 1\n";
    const std::string tradeBody = "FF0D 2 2\nFF0F 10 99.5\nFF10 10 10\nFF13 2 4\nFF25 6 0\nFF2A 6 0\nFCA2 6 0\n"
                                  "FF27 6 0\nFF30 6 0\nFF0E 8 \"GB 5Y\"\nFF12 8 \"T1\"\nFF20 10 0\nFF1F 7 0\n"
                                  "FF2E 2 0\nFF2D 10 0\nFF2C 7 0\nFFED 6 0\nFB9B 4 0\nFF35 7 0\nFF37 6 0\nFF39 6 0\n";
    auto leg = [&tradeBody](const char* id, const char* price) {
        std::string body = tradeBody;
        body.replace(body.find("T1"), 2, id);
        body.replace(body.find("99.5"), 4, price);
        std::string indented;
        std::istringstream lines(body);
        for (std::string line; std::getline(lines, line);)
            indented += "    " + line + "\n";
        return "  FBBA 15 {\n" + indented + "  }\n";
    };
    struct Row {
        const char* family;
        unsigned int command;
        void* data;
        unsigned short type;
        std::string dump;
    };
    const Row rows[] = {
        {"rfq", 18, &rfq, 20,
         routing + "FF05 6 18\nFF25 6 0\nFF30 6 7\nFF0E 8 \"GB 5Y\"\nFF10 10 5\nFFAD 10 1\nFFB1 2 11\nFFD6 10 0\n"
                   "FFD7 10 99.5\nFFD8 10 0\nFFD9 10 0\nFFAE 6 1\nFFAF 6 30\nFF2A 6 0\nFB43 10 0\n"},
        {"quote", 21, &quote, 22,
         routing + "FF05 6 21\nFF25 6 0\nFF0E 8 \"GB 5Y\"\nFF10 10 5\nFF2A 6 0\nFF30 6 7\nFFB1 2 11\nFFD6 10 0\n"
                   "FFD7 10 99.25\nFFB0 10 0\nFFAF 6 20\nFB14 6 0\nFFB2 6 3\n"},
        // The full user name and the legal entity's names go enciphered
        // under the field key, each with its zero byte.
        {"register", 28, nullptr, 25,
         routing + "FF05 6 28\nFB2D 6 12\nFB28 6 3\nFB40 4 4\nFF01 8 \"alice\"\nFB2F 9 105b315a3220025a314d3f00\n"
                   "FB2E 9 13563652774151\nFB5C 9 137c1939\nFB0F 6 17042688\n"},
        // The text as one chunk, as the peer reads it back.
        {"checkout", 31, checkout, 32, routing + "FF05 6 31\nFF55 15 {\n  FF55 9 3c636865636b6f75742f3e\n}\n"},
        {"market subject", 50, nullptr, 49, routing + "FF01 8 \"alice\"\nFF05 6 50\n"},
        {"trade", 44, &trade, 44, routing + "FF05 6 44\n" + tradeBody},
        {"trade group", 48, &group, 44,
         routing + "FF05 6 48\nFBBB 15 {\n" + leg("T2", "99.5") + leg("T3", "99.75") + "}\n"},
        {"two-way order", 66, &twoWay, 59,
         routing + "FF05 6 66\nFF0E 8 \"GB 5Y\"\nFC2F 10 0.25\nFC31 4 1\nFC32 4 0\nFC33 10 5\nFC34 10 6\n"
                   "FC35 10 0.5\nFF30 6 9\n"},
        {"set data", 75, &instrumentData, 61,
         routing + "FF01 8 \"alice\"\nFF05 6 75\nFF25 6 0\nFBBD 15 {\n  FF0E 8 \"GB 5Y\"\n  012C 6 42\n}\n"},
        {"custom instrument", 81, &custom, 70,
         routing + "FF01 8 \"alice\"\nFF05 6 81\nFCF1 6 1\nFF25 6 0\nFF0E 8 \"CI 1\"\nFCF7 15 {\n  FCF2 6 9\n"
                   "  FCF8 6 3\n}\n"},
        {"date query", 5, &dates, 68, routing + "FF01 8 \"alice\"\nFF05 6 5\nFF1A 2 15\nFCF3 6 2\n"},
        {"underlying query", 5, &underlyings, 69, routing + "FF01 8 \"alice\"\nFF05 6 5\nFF1A 2 16\nFCF5 6 4\n"},
    };
    std::map<unsigned short, size_t> nth;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        EXPECT_EQ(0, PostCode(row.command, row.data));
        const std::string dump = SentDump(row.type, ++nth[row.type]);
        EXPECT_EQ(row.dump, dump) << dump;
    }
}

// Every refusal answers its code and text, queues the rejection of its
// command addressed to this connection (or nothing), and sends nothing: the
// request that may go afterwards is the first trading message the peer sees.
TEST_F(ConnectionBuildersTest, RefusalsQueueTheirRejectionsAndSendNothing)
{
    SetFeatures(0x1, 0);  // may submit RFQs, not quote; no data contribution
    KVATIConnectionFull* connection = OnLine(Reply(24));
    ASSERT_NE(nullptr, connection);
    const std::string route = connection->GetSessionId().AsString().c_str();

    KVATI_DD_REQUEST_DESC rfq = Request();
    KVATI_DD_QUOTE_DESC quote = Quote();
    KVATI_DD_QUOTE_DESC accept = Quote(13);
    KVATI_2WAY_ORDER_DESC twoWay;
    std::memset(&twoWay, 0, sizeof twoWay);
    twoWay.instrument = "GB 5Y";
    KVATI_INSTRUMENT_DATA_DESC instrumentData{"GB 5Y", 0, 0, nullptr};
    KVATI_CUSTOM_INSTRUMENT_DESC typeFive{0, 5, "CI 5", 0, nullptr};
    KVATI_QUERY_DESC dates;
    std::memset(&dates, 0, sizeof dates);
    dates.queryType = 15;
    dates.params.list.listType = 1;
    KVATI_QUERY_DESC underlyings = dates;
    underlyings.queryType = 16;
    char instrument[] = "GB 5Y";

    struct Row {
        const char* what;
        unsigned int command;
        unsigned int flags;
        bool registered;
        void* data;
        int code;
        const char* text;              // null: none
        unsigned short rejectionType;  // 0: nothing queued
        unsigned int rejection;
    };
    const Row rows[] = {
        {"rfq submit, not registered", 18, kDirectDealing, false, &rfq, 42,
         "Direct Dealing request submit rejected - service not available", 21, 80},
        {"rfq cancel, not registered", 19, kDirectDealing, false, &rfq, 42,
         "Direct Dealing request cancel rejected - service not available", 21, 82},
        {"rfq modify, direct dealing off", 20, 0, true, &rfq, 47,
         "Direct Dealing request modify rejected - action disabled", 21, 84},
        {"rfq bid while bids are disabled", 18, kDirectDealing | 0x1, true, &rfq, 47,
         "Direct Dealing request submit rejected - action disabled", 21, 80},
        {"quote without the quote permission", 21, kDirectDealing, true, &quote, 88, "Quote submit rejected", 23, 88},
        {"quote cancel, not registered", 22, kDirectDealing, false, &quote, 42,
         "Quote cancel rejected - service not available", 23, 90},
        {"quote modify, direct dealing off", 23, 0, true, &quote, 47, "Quote modify rejected - action disabled", 23,
         92},
        {"quote accept, direct dealing off", 24, 0, true, &accept, 42, "Quote accept rejected - service not available",
         23, 98},
        {"quote reject, not registered", 25, kDirectDealing, false, &accept, 42,
         "Quote reject rejected - service not available", 23, 100},
        {"two-way create", 66, 0, false, &twoWay, 47, "Cannot post 2-way order - action disabled", 59, 223},
        {"two-way modify", 67, 0, false, &twoWay, 47, "Cannot post 2-way order - action disabled", 59, 225},
        {"two-way delete", 68, 0, false, &twoWay, 47, "Cannot post 2-way order - action disabled", 59, 227},
        {"data fields of a user who does not contribute", 75, 0, false, &instrumentData, 33,
         "User not permissioned as Data Contributor", 61, 246},
        {"custom instrument of type 5 by a user of type 0", 81, 0, false, &typeFive, 47, nullptr, 70, 263},
        {"date query while queries are disabled", 5, 0x40, false, &dates, 47, "Query rejected - action disabled", 68,
         18},
        {"underlying query while queries are disabled", 5, 0x40, false, &underlyings, 47,
         "Query rejected - action disabled", 69, 18},
        {"register, direct dealing off", 28, 0, false, nullptr, 42, "Service is not available", 0, 0},
        {"deregister, direct dealing off", 29, 0, false, nullptr, 42, "Service is not available", 0, 0},
        {"market subject", 50, 0, false, nullptr, 88, "Market Subject not available on this trading system", 0, 0},
        {"trade error", 52, 0, false, instrument, 88, "Error Key is not available on this trading system", 0, 0},
        {"clear market by a user of type 0", 59, 0x1000000, false, instrument, 88,
         "Clear Market is not available for this user", 0, 0},
        {"done", 76, 0, false, instrument, 88, "Done not available on this trading system", 0, 0},
    };
    const size_t mark = SentCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        connection->SetTradeControlFlags(row.flags, false);
        KVConnectionAccess::SetRegistered(*connection, row.registered, 0);
        std::string text;
        EXPECT_EQ(row.code, PostCode(row.command, row.data, &text));
        EXPECT_EQ("Failed to create outbound message for command [" + std::to_string(row.command) +
                      "]: " + (row.text != nullptr ? row.text : "Not Specified"),
                  text);
        const std::optional<KVQueued> queued = NextRejection(row.rejectionType != 0 ? 2000 : 50);
        if (row.rejectionType == 0) {
            EXPECT_FALSE(queued) << queued->command;
            continue;
        }
        ASSERT_TRUE(queued);
        EXPECT_EQ(row.rejectionType, queued->type);
        EXPECT_EQ(row.rejection, queued->command);
        EXPECT_EQ(row.code, queued->status);
        EXPECT_EQ(row.text != nullptr ? row.text : "", queued->text);
        EXPECT_EQ(route, queued->route);
    }

    // The barrier: a checkout goes, and it is all the peer received.
    connection->SetTradeControlFlags(0, false);
    char command[] = "<checkout/>";
    EXPECT_EQ(0, PostCode(KVATPUserCommand::BACKOFFICE_CHECKOUT_COMMAND, command));
    EXPECT_NE("<nothing sent>", SentDump(32));
    const std::vector<KVSent> sent = SentSince(mark);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(32, sent[0].type);
}

// The rule book's answer for each command family: whether the request may
// go and, when not, its code and text. Each row sets what the rules read of
// the trading system (its trade control, internal and external flags and the
// RFQ registration) on the connection of a trader, who may submit RFQs but
// not quote and contributes no data, or of a broker, who may do all three.
TEST_F(ConnectionBuildersTest, TheRuleBookAnswersEachCommandFamily)
{
    using Flag = KVATPTradeControlFlag;
    using Command = KVATPUserCommand;
    SetFeatures(0x1, 0);
    KVATIConnectionFull* trader = OnLine(Reply(24));
    ASSERT_NE(nullptr, trader);
    SetFeatures(0x3, 0x1);
    KVATIConnectionFull* broker = OnLine(Reply(24), "broker", {4, 0});
    ASSERT_NE(nullptr, broker);

    KVATI_MARKET_DESC bid{};
    bid.side = KVATI_ACTION_BID;
    KVATI_MARKET_DESC ask{};
    ask.side = KVATI_ACTION_ASK;
    auto order = [](uint8_t indicator) {
        KVATI_ORDER_DESC o{};
        o.indicator = indicator;
        return o;
    };
    KVATI_ORDER_DESC buy = order(KVATI_ACTION_BUY), sell = order(KVATI_ACTION_SELL);
    KVATI_ORDER_DESC blockBuy = order(KVATI_ACTION_BLOCK_BUY), blockSell = order(KVATI_ACTION_BLOCK_SELL);
    KVATI_ORDER_DESC blockBoth = order(KVATI_ACTION_BLOCK_BUY_AND_SELL);
    KVATI_QUERY_DESC instruments{};
    instruments.queryType = 1;
    const char* names[] = {"Bob"};
    KVATI_TRADE_BROKER_QUERY_DESC traders{0, 0, nullptr, 1, names};
    KVATI_TRADE_BROKER_QUERY_DESC noTraders{0, 0, nullptr, 0, names};
    KVATI_QUERY_DESC brokerTrades{};
    brokerTrades.queryType = 14;
    brokerTrades.typeData = &traders;
    KVATI_QUERY_DESC brokerTradesWithoutTraders = brokerTrades;
    brokerTradesWithoutTraders.typeData = &noTraders;
    KVATI_QUERY_DESC brokerTradesWithoutBlock = brokerTrades;
    brokerTradesWithoutBlock.typeData = nullptr;
    KVATI_DD_REQUEST_DESC rfq = Request();
    KVATI_DD_QUOTE_DESC quote = Quote();
    char instrument[] = "GB 5Y";

    constexpr unsigned int kDD = Flag::DIRECT_DEALING_ENABLED;
    constexpr unsigned int kExchangeAccounts = 0x40000000;
    constexpr unsigned int kDoneSupported = 0x40;         // internal
    constexpr unsigned int kTwoWayOrdersEnabled = 0x4;    // external
    constexpr unsigned int kOrderNoMoreEnabled = 0x40;    // external
    constexpr unsigned int kTraceRouteSupported = 0x100;  // external
    constexpr int kAccepted = 0;
    constexpr int kProhibited = KVATI_ERR_ACTION_PROHIBITED;
    constexpr int kNoPermission = KVATI_ERR_NO_PERMISSION;
    constexpr int kUnavailable = KVATI_ERR_SERVICE_UNAVAILABLE;
    constexpr int kMissing = KVATI_ERR_MISSING_REQUEST_DATA;
    struct Row {
        const char* what;
        bool byBroker;
        unsigned int command;
        void* data;
        unsigned int flags;
        unsigned int internal;
        unsigned int external;
        bool registered;
        int code;          // kAccepted: the request may go
        const char* text;  // null: none
    };
    const Row rows[] = {
        {"market without one", false, Command::POST_MARKET, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"bid, bids disabled", false, Command::POST_MARKET, &bid, Flag::BID_DISABLED, 0, 0, false, kProhibited,
         nullptr},
        {"ask, bids disabled", false, Command::POST_MARKET, &ask, Flag::BID_DISABLED, 0, 0, false, kAccepted, nullptr},
        {"ask, asks disabled", false, Command::POST_MARKET, &ask, Flag::ASK_DISABLED, 0, 0, false, kProhibited,
         nullptr},
        {"cancel market", false, Command::CANCEL_MARKET, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"cancel order", false, Command::CANCEL_ORDER, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"refresh", false, Command::REFRESH_REQUEST, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"back-office checkout", false, Command::BACKOFFICE_CHECKOUT_COMMAND, nullptr, ~0u, 0, 0, false, kAccepted,
         nullptr},
        {"swapswire", false, Command::SWAPSWIRE_COMMAND, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"data refresh", false, Command::REQUEST_DATA_REFRESH, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"custom instrument", false, Command::CUSTOM_INSTRUMENT_REQUEST, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"order without one", false, Command::SUBMIT_ORDER, nullptr, ~0u, 0, 0, false, kAccepted, nullptr},
        {"buy", false, Command::SUBMIT_ORDER, &buy, Flag::SELL_DISABLED, 0, 0, false, kAccepted, nullptr},
        {"buy, buys disabled", false, Command::SUBMIT_ORDER, &buy, Flag::BUY_DISABLED, 0, 0, false, kProhibited,
         nullptr},
        {"sell, sells disabled", false, Command::SUBMIT_ORDER, &sell, Flag::SELL_DISABLED, 0, 0, false, kProhibited,
         nullptr},
        {"block buy as agent", false, Command::SUBMIT_ORDER, &blockBuy, Flag::BLOCK_TRADE_AGENT, 0, 0, false,
         kProhibited, nullptr},
        {"block sell as principal", false, Command::SUBMIT_ORDER, &blockSell, Flag::BLOCK_TRADE_PRINCIPAL, 0, 0, false,
         kAccepted, nullptr},
        {"block both as agent", false, Command::SUBMIT_ORDER, &blockBoth, Flag::BLOCK_TRADE_AGENT, 0, 0, false,
         kAccepted, nullptr},
        {"block both as neither", false, Command::SUBMIT_ORDER, &blockBoth, 0, 0, 0, false, kProhibited, nullptr},
        {"query", false, Command::QUERY, &instruments, 0, 0, 0, false, kAccepted, nullptr},
        {"query, queries disabled", false, Command::QUERY, &instruments, Flag::QUERY_DISABLED, 0, 0, false, kProhibited,
         nullptr},
        {"query without one", false, Command::QUERY, nullptr, 0, 0, 0, false, kMissing, nullptr},
        {"broker trades", false, Command::QUERY, &brokerTrades, 0, 0, 0, false, kAccepted, nullptr},
        {"broker trades without traders", false, Command::QUERY, &brokerTradesWithoutTraders, 0, 0, 0, false, kMissing,
         nullptr},
        {"broker trades without its block", false, Command::QUERY, &brokerTradesWithoutBlock, 0, 0, 0, false, kMissing,
         nullptr},
        {"subscribe", false, Command::SUBSCRIBE, instrument, ~Flag::SUBSCRIBE_DISABLED, 0, 0, false, kAccepted,
         nullptr},
        {"subscribe, disabled", false, Command::SUBSCRIBE, instrument, Flag::SUBSCRIBE_DISABLED, 0, 0, false,
         kProhibited, nullptr},
        {"unsubscribe, disabled", false, Command::UNSUBSCRIBE, instrument, Flag::SUBSCRIBE_DISABLED, 0, 0, false,
         kProhibited, nullptr},
        {"depth, disabled", false, Command::INQUIRE_DEPTH, instrument, Flag::SUBSCRIBE_DISABLED, 0, 0, false,
         kProhibited, nullptr},
        {"list, disabled", false, Command::SUBSCRIBE_TO_LIST, nullptr, Flag::SUBSCRIBE_DISABLED, 0, 0, false,
         kProhibited, nullptr},
        {"snapshot, disabled", false, Command::SUBSCRIBE_TO_SNAPSHOT, nullptr, Flag::SUBSCRIBE_DISABLED, 0, 0, false,
         kProhibited, nullptr},
        {"snapshot", false, Command::SUBSCRIBE_TO_SNAPSHOT, nullptr, 0, 0, 0, false, kAccepted, nullptr},
        {"salesman response without private label", false, Command::SALESMAN_ORDER_RESPONSE, nullptr, ~0u, 0, 0, false,
         kProhibited, nullptr},
        {"credit view without a matrix", false, Command::MODIFY_CREDIT_VIEW, nullptr, Flag::GIVEUP_ENABLED, 0, 0, false,
         kProhibited, "Action is prohibited"},
        {"exchange rfq", false, Command::EXCHANGE_RFQ, nullptr, kDD, 0, 0, false, kAccepted, nullptr},
        {"exchange rfq, direct dealing off", false, Command::EXCHANGE_RFQ, nullptr, ~kDD, 0, 0, false, kProhibited,
         nullptr},
        {"exchange cross", false, Command::EXCHANGE_CROSS, nullptr, Flag::CROSS_ENABLED, 0, 0, false, kAccepted,
         nullptr},
        {"exchange cross, crosses off", false, Command::EXCHANGE_CROSS, nullptr, ~Flag::CROSS_ENABLED, 0, 0, false,
         kProhibited, nullptr},
        {"rfq", false, Command::SUBMIT_DD_REQUEST, &rfq, kDD, 0, 0, true, kAccepted, nullptr},
        {"rfq modify, not registered", false, Command::MODIFY_DD_REQUEST, &rfq, kDD, 0, 0, false, kUnavailable,
         nullptr},
        {"quote without the permission", false, Command::SUBMIT_QUOTE, &quote, kDD, 0, 0, true, kNoPermission, nullptr},
        {"quote modify by the broker", true, Command::MODIFY_QUOTE, &quote, kDD, 0, 0, true, kAccepted, nullptr},
        {"rfq cancel", false, Command::CANCEL_DD_REQUEST, nullptr, 0, 0, 0, true, kAccepted, nullptr},
        {"quote cancel, not registered", false, Command::CANCEL_QUOTE, nullptr, ~0u, 0, 0, false, kUnavailable,
         nullptr},
        {"quote accept", false, Command::ACCEPT_QUOTE, nullptr, kDD, 0, 0, true, kAccepted, nullptr},
        {"quote reject, direct dealing off", false, Command::REJECT_QUOTE, nullptr, ~kDD, 0, 0, true, kUnavailable,
         nullptr},
        {"register", false, Command::DIRECT_DEALING_REGISTER, nullptr, kDD, 0, 0, false, kAccepted, nullptr},
        {"deregister, direct dealing off", false, Command::DIRECT_DEALING_DEREGISTER, nullptr, ~kDD, 0, 0, false,
         kUnavailable, "Service is not available"},
        {"market subject by the broker", true, Command::SET_MARKET_SUBJECT_ON, nullptr, Flag::MARKET_SUBJECT_SUPPORTED,
         0, 0, false, kAccepted, nullptr},
        {"market subject by a trader", false, Command::SET_MARKET_SUBJECT_OFF, nullptr, Flag::MARKET_SUBJECT_SUPPORTED,
         0, 0, false, kNoPermission, "Market Subject not available for this user"},
        {"market subject unsupported", true, Command::SET_MARKET_SUBJECT_OFF, nullptr, ~Flag::MARKET_SUBJECT_SUPPORTED,
         0, 0, false, kNoPermission, "Market Subject not available on this trading system"},
        {"trade error by the broker", true, Command::TRADE_ERROR, instrument, Flag::ERROR_KEY_SUPPORTED, 0, 0, false,
         kAccepted, nullptr},
        {"trade error by a trader", false, Command::TRADE_ERROR, instrument, Flag::ERROR_KEY_SUPPORTED, 0, 0, false,
         kNoPermission, "Error Key is not available for this user"},
        {"trade error unsupported", true, Command::TRADE_ERROR, instrument, ~Flag::ERROR_KEY_SUPPORTED, 0, 0, false,
         kNoPermission, "Error Key is not available on this trading system"},
        {"exchange accounts", false, Command::LIST_EXCHANGE_ACCOUNTS, nullptr, kExchangeAccounts, 0, 0, false,
         kAccepted, nullptr},
        {"exchange account off an exchange", false, Command::GET_EXCHANGE_ACCOUNT, nullptr, ~kExchangeAccounts, 0, 0,
         false, kNoPermission, "Request can only be posted to an exchange"},
        {"clear market by the broker, unsupported", true, Command::CLEAR_MARKET, instrument, 0, 0, 0, false, kAccepted,
         nullptr},
        {"clear market by a trader", false, Command::CLEAR_MARKET, instrument, Flag::CLEAR_MARKET_SUPPORTED, 0, 0,
         false, kNoPermission, "Clear Market is not available for this user"},
        {"clear market by a trader, unsupported", false, Command::CLEAR_MARKET, instrument, 0, 0, 0, false,
         kNoPermission, "Clear Market is not available on this trading system"},
        {"two-way create", false, Command::CREATE_2_WAY_ORDER, nullptr, 0, 0, kTwoWayOrdersEnabled, false, kAccepted,
         nullptr},
        {"two-way modify, off", false, Command::MODIFY_2_WAY_ORDER, nullptr, ~0u, ~0u, ~kTwoWayOrdersEnabled, false,
         kProhibited, nullptr},
        {"two-way delete, off", false, Command::DELETE_2_WAY_ORDER, nullptr, 0, 0, 0, false, kProhibited, nullptr},
        {"make mine, off", false, Command::MAKE_MARKET_MINE, nullptr, 0, 0, 0, false, kProhibited, nullptr},
        {"make mine", false, Command::MAKE_MARKET_MINE, nullptr, 0, 0, kTwoWayOrdersEnabled, false, kAccepted, nullptr},
        {"market no more", false, Command::MARKET_NO_MORE, nullptr, 0, 0, kOrderNoMoreEnabled, false, kAccepted,
         nullptr},
        {"order no more, off", false, Command::ORDER_NO_MORE, nullptr, ~0u, ~0u, ~kOrderNoMoreEnabled, false,
         kProhibited, nullptr},
        {"data fields by the broker", true, Command::SUBMIT_DATA_FIELDS, nullptr, 0, 0, 0, false, kAccepted, nullptr},
        {"data fields by a trader", false, Command::SUBMIT_DATA_FIELDS, nullptr, ~0u, 0, 0, false,
         KVATI_ERR_NOT_DATA_CONTRIBUTOR, "User not permissioned as Data Contributor"},
        {"done by the broker", true, Command::DONE, instrument, 0, kDoneSupported, 0, false, kAccepted, nullptr},
        {"done by a trader", false, Command::DONE, instrument, ~0u, kDoneSupported, ~0u, false, kNoPermission,
         "Done not available for this user"},
        {"done unsupported", true, Command::DONE, instrument, ~0u, ~kDoneSupported, ~0u, false, kNoPermission,
         "Done not available on this trading system"},
        {"trace route, give-up", false, Command::USER_TRACE_ROUTE, nullptr, Flag::GIVEUP_ENABLED, 0, 0, false,
         kAccepted, nullptr},
        {"trace route, supported", false, Command::USER_TRACE_ROUTE, nullptr, 0, 0, kTraceRouteSupported, false,
         kAccepted, nullptr},
        {"trace route unsupported", false, Command::USER_TRACE_ROUTE, nullptr, ~Flag::GIVEUP_ENABLED, ~0u,
         ~kTraceRouteSupported, false, KVATI_ERR_TRACE_ROUTE_UNSUPPORTED,
         "Trading System does not support Trace Route"},
        {"trade checkout", false, Command::TRADE_CHECKOUT_REQUEST, nullptr, ~0u, ~0u, ~0u, true,
         KVATI_ERR_UNKNOWN_COMMAND, nullptr},
        {"post trade", true, Command::POST_TRADE, nullptr, ~0u, ~0u, ~0u, true, KVATI_ERR_UNKNOWN_COMMAND, nullptr},
        {"no such command", true, 999, nullptr, ~0u, ~0u, ~0u, true, KVATI_ERR_UNKNOWN_COMMAND, nullptr},
    };
    auto answer = [](const KVATIConnection& connection, unsigned int command, void* data) {
        KVATI_CMD_STATUS_DESC status{-1, nullptr};
        const bool accepted = connection.IsValidRequest(command, data, status, 0);
        EXPECT_EQ(accepted, status.status == 0);
        return std::make_pair(status.status, std::string(status.text != nullptr ? status.text : "<none>"));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KVATIConnectionFull& connection = row.byBroker ? *broker : *trader;
        connection.SetTradeControlFlags(row.flags, false);
        KVConnectionAccess::SetInternalAndExternalFlags(connection, row.internal, row.external);
        KVConnectionAccess::SetRegistered(connection, row.registered, 0);
        EXPECT_EQ(std::make_pair(row.code, std::string(row.text != nullptr ? row.text : "<none>")),
                  answer(connection, row.command, row.data));
    }

    // A trace route within a minute of the last one is refused (the broker's
    // login is the one PostCode posts on).
    broker->SetTradeControlFlags(Flag::GIVEUP_ENABLED, false);
    KVATI_USER_TRACE_ROUTE_DESC trace{"tag", "GB 5Y"};
    EXPECT_EQ(0, PostCode(Command::USER_TRACE_ROUTE, &trace));
    EXPECT_EQ(std::make_pair(int{KVATI_ERR_TRACE_ROUTE_TOO_SOON},
                             std::string("Trace route denied. Time limit has not passed")),
              answer(*broker, Command::USER_TRACE_ROUTE, &trace));
}

// Without its descriptor a request is refused before anything reads it.
TEST_F(ConnectionBuildersTest, MissingDescriptorsAreRefused)
{
    SetFeatures(0x3, 0x1);
    KVATIConnectionFull* connection = OnLine(Reply(24, 0, kDirectDealing));
    ASSERT_NE(nullptr, connection);
    KVConnectionAccess::SetRegistered(*connection, true, 0x3);
    const size_t mark = SentCount();
    for (unsigned int command : {18u, 19u, 21u, 24u, 31u, 44u, 48u, 52u, 66u, 75u, 81u}) {
        std::string text;
        EXPECT_EQ(KVATI_ERR_MISSING_REQUEST_DATA, PostCode(command, nullptr, &text)) << command;
        EXPECT_EQ("Failed to create outbound message for command [" + std::to_string(command) + "]: Not Specified",
                  text);
    }
    EXPECT_FALSE(NextRejection(50));
    char command[] = "<checkout/>";
    EXPECT_EQ(0, PostCode(KVATPUserCommand::SWAPSWIRE_COMMAND, command));
    EXPECT_NE("<nothing sent>", SentDump(32));
    ASSERT_EQ(1u, SentSince(mark).size());
}

// Named counterparties travel as their true legal-entity ids, and the
// request always gets its own ids back: after an unknown one (154), after a
// request that went, and after one whose message could not be built.
TEST_F(ConnectionBuildersTest, RfqCounterpartiesGoAsTrueIdsAndComeBack)
{
    SetFeatures(0x3, 0);
    KVATIConnectionFull* connection = OnLine(Reply(24, 0, kDirectDealing));
    ASSERT_NE(nullptr, connection);
    // Name give-up callouts, and retain-on-execute enforced.
    KVConnectionAccess::SetRegistered(*connection, true, 0x2 | 0x100);

    KVATI_DD_REQUEST_DESC rfq = Request();
    uint32_t own[2] = {1, 2};
    rfq.counterparties = own;
    rfq.numCounterparties = 2;
    std::string text;
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COUNTERPARTY, PostCode(KVATPUserCommand::SUBMIT_DD_REQUEST, &rfq, &text));
    EXPECT_EQ("Failed to create outbound message for command [18]: Direct Dealing request submit rejected - unknown "
              "counterparty specified",
              text);
    EXPECT_EQ(own, rfq.counterparties);
    EXPECT_EQ(2u, rfq.numCounterparties);
    const std::optional<KVQueued> queued = NextRejection();
    ASSERT_TRUE(queued);
    EXPECT_EQ(80u, queued->command);
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COUNTERPARTY, queued->status);
    EXPECT_EQ("Direct Dealing request submit rejected - unknown counterparty specified", queued->text);

    KVATILegalEntityCache& entities = KVConnectionAccess::LegalEntitiesOf(*connection);
    KVATI_LEGAL_ENTITY_DESC known[2] = {{501, "Bank B", "BKB"}, {502, "Bank C", "BKC"}};
    entities.AddLegalEntities(KVATI_LEGAL_ENTITY_LIST_DESC{2, known});
    entities.SetUpdateCompleted();
    own[0] = entities.GetInternalId(502);
    own[1] = entities.GetInternalId(501);
    EXPECT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_DD_REQUEST, &rfq));
    const std::string dump = SentDump(20);
    EXPECT_NE(std::string::npos, dump.find("FB2D 6 502\nFB2D 6 501\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("FF2A 6 32\n")) << dump;  // retain on execute
    EXPECT_EQ(own, rfq.counterparties);
    EXPECT_EQ(2u, rfq.numCounterparties);

    // Refused while the true ids are lent: the rejection is built with them.
    connection->SetTradeControlFlags(0, false);
    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, PostCode(KVATPUserCommand::SUBMIT_DD_REQUEST, &rfq));
    EXPECT_EQ(own, rfq.counterparties);
    EXPECT_EQ(2u, rfq.numCounterparties);
    const std::optional<KVQueued> refused = NextRejection();
    ASSERT_TRUE(refused);
    EXPECT_EQ("Direct Dealing request submit rejected - action disabled", refused->text);
    connection->SetTradeControlFlags(kDirectDealing, false);

    // A NaN fails the build while the true ids are lent.
    rfq.bidPrice = std::nan("");
    EXPECT_EQ(KVATI_ERR_ILLEGAL_VALUE, PostCode(KVATPUserCommand::SUBMIT_DD_REQUEST, &rfq));
    EXPECT_EQ(own, rfq.counterparties);
    EXPECT_EQ(2u, rfq.numCounterparties);
    EXPECT_EQ(entities.GetInternalId(502), rfq.counterparties[0]);
}

// A broker (user type 4 on a trading system with BROKER_OMBRIX_ENABLED)
// marks the RFQs and quotes of a managed user; every other keeps the mark off.
TEST_F(ConnectionBuildersTest, ManagedPostingMarksOnlyAManagedUsersRequests)
{
    SetFeatures(0x3, 0);
    struct Row {
        const char* user;
        KVIdentity identity;
        unsigned int flags;
        bool marked;
    };
    const Row rows[] = {
        {"broker2", {4, 2}, 0x80000, true},
        {"broker3", {4, 3}, 0x80000, false},
        {"brokeroff", {4, 2}, 0, false},
        {"trader", {1, 2}, 0x80000, false},
    };
    size_t nth = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user);
        KVATIConnectionFull* connection = OnLine(Reply(24, 0, kDirectDealing | row.flags), row.user, row.identity);
        ASSERT_NE(nullptr, connection);
        KVConnectionAccess::SetRegistered(*connection, true, 0);
        KVATI_DD_REQUEST_DESC rfq = Request();
        rfq.preferences = 0x200;  // the application's mark
        KVATI_DD_QUOTE_DESC quote = Quote();
        quote.preferences = 0x200;
        EXPECT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_DD_REQUEST, &rfq));
        EXPECT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_QUOTE, &quote));
        ++nth;
        const std::string pref = row.marked ? "FF2A 6 512\n" : "FF2A 6 0\n";
        EXPECT_NE(std::string::npos, SentDump(20, nth).find(pref)) << SentDump(20, nth);
        EXPECT_NE(std::string::npos, SentDump(22, nth).find(pref)) << SentDump(22, nth);
        EXPECT_EQ(row.marked ? 0x200u : 0u, rfq.preferences);
        EXPECT_EQ(row.marked ? 0x200u : 0u, quote.preferences);
        EXPECT_EQ(row.marked ? row.user : std::string("<null>"), TextOrNull(rfq.userName));
        EXPECT_EQ(row.marked ? row.user : std::string("<null>"), TextOrNull(quote.requestorName));
    }
}

// The broker's instrument commands, the data fields and the custom
// instruments drop their own errors: a request that passed validation but
// could not be built ends in 128, not 110.
TEST_F(ConnectionBuildersTest, BuildersThatDropTheirErrorsEndIn128)
{
    SetFeatures(0, 0x1);
    KVATIConnectionFull* connection = OnLine(Reply(24, 0, 0x400000), "broker", {4, 2});
    ASSERT_NE(nullptr, connection);

    // An instrument name longer than a field holds.
    std::string longName(70000, 'I');
    KVATI_FIELD_DESC nan;
    std::memset(&nan, 0, sizeof nan);
    nan.id = 300;
    nan.type = 10;
    nan.value.d = std::nan("");
    KVATI_INSTRUMENT_DATA_DESC instrumentData{"GB 5Y", 0, 1, &nan};
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC attribute;
    std::memset(&attribute, 0, sizeof attribute);
    attribute.attributeId = 9;
    attribute.valueType = 10;
    attribute.value.d = std::nan("");
    KVATI_CUSTOM_INSTRUMENT_DESC custom{0, 1, "CI 1", 1, &attribute};
    struct Row {
        unsigned int command;
        void* data;
    };
    const Row rows[] = {{52, &longName[0]}, {75, &instrumentData}, {81, &custom}};
    const size_t mark = SentCount();
    for (const Row& row : rows) {
        std::string text;
        EXPECT_EQ(KVATI_ERR_NO_MEMORY, PostCode(row.command, row.data, &text)) << row.command;
        EXPECT_EQ("Failed to create outbound message for command " + std::to_string(row.command), text);
    }
    EXPECT_FALSE(NextRejection(50));
    char instrument[] = "GB 5Y";
    EXPECT_EQ(0, PostCode(KVATPUserCommand::TRADE_ERROR, instrument));
    EXPECT_NE("<nothing sent>", SentDump(7));
    ASSERT_EQ(1u, SentSince(mark).size());
}

// A NaN in a trade, in a leg of a group or in a two-way order is a 110,
// and the request is written on TRDR.
TEST_F(ConnectionBuildersTest, IllegalValuesInTradesAnswer110WithTheRequestLogged)
{
    SetFeatures(0, 0);
    KVPeerConnectReply accepted = Reply(24);
    accepted.extra = [](KVATPConnectReplyMessage& m) { m.SetExternalTradingProperties(0x4); };
    ASSERT_NE(nullptr, OnLine(accepted));
    KVATI_ORDER_DESC trade = Trade("T1", std::nan(""));
    KVATI_ORDER_DESC legs[2] = {Trade("T2"), Trade("T3", std::nan(""))};
    KVATI_ORDER_GROUP_DESC group{2, legs};
    KVATI_2WAY_ORDER_DESC twoWay;
    std::memset(&twoWay, 0, sizeof twoWay);
    twoWay.instrument = "GB 5Y";
    twoWay.bidSize = std::nan("");
    struct Row {
        unsigned int command;
        void* data;
        const char* line;
    };
    const Row rows[] = {
        {44, &trade, "Order contains an illegal value:\n"},
        {71, &group, "An order in the order group contains an illegal value:\n"},
        {66, &twoWay, "2-Way order contains an illegal value:\n"},
    };
    const size_t mark = SentCount();
    for (const Row& row : rows) {
        EXPECT_EQ(KVATI_ERR_ILLEGAL_VALUE, PostCode(row.command, row.data)) << row.command;
        EXPECT_NE(std::string::npos, Topics().find(row.line)) << row.line;
    }
    PumpQuiet(50);
    EXPECT_EQ(mark, SentCount());
}

}  // namespace
