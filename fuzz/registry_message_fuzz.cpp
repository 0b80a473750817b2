// Reads its input as one received message of a registered type: the first
// byte chooses the type (a row of the message catalogue), the second is the
// header's flags, the rest is the body; the header's field count and data
// size are computed from the body, so the fuzzer works on bodies rather than
// on headers (the protocol and wire targets take raw headers). The message is
// built as the registry's class for its type, restored and decoded as the
// inbound thread does, and every getter that decodes is called, the getters of
// its own class included, down to the records and descriptors they fill. It is
// also printed, cloned and filtered, gets a field appended (so the body decodes
// again from scratch) and is packed for sending. The messages a message
// carries (a snoop's copies, the offending message of a ratify error) are
// taken out and go through the same, one level deep; a file-transfer step is
// written by the file archiver and the file message list into a temporary
// directory of the process's own. A namespace is registered, so extended
// messages decode their sub-messages. Any crash or sanitizer report is a
// finding.

#include "fuzz_namespace.h"
#include "fuzz_support.h"
#include "record_readers.h"
#include "trading_readers.h"

#include "protocol/catalogue/message_catalogue.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/component_message.h"
#include "protocol/session/compressed_data_message.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/dynamic_component_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/extended_message.h"
#include "protocol/session/file_archiver.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/ident_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/round_trip_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/snoop_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_command_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/user_details_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_status_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/session/xml_message.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/checksum.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

KVATPProtocol& Registry()
{
    static KVATPProtocol& registry = []() -> KVATPProtocol& {
        KVATPProtocol& p = KVATPProtocol::Instance();
        p.RegisterMarketDataFields();
        return p;
    }();
    return registry;
}

void Describe(KVATPMessage& m)
{
    std::ostringstream os;
    for (int level = 0; level <= 3; ++level)
        os << m.Describe(static_cast<KVATUMessage::DescribeLevel_e>(level)).c_str();
    os << m;
}

// Every decoding getter of the routable bases.
void ReadRouting(KVATPRoutableMessage& r)
{
    const unsigned int n = r.GetNumDestinations();
    for (unsigned int i = 0; i <= n && i < 4096; ++i)
        (void)r.GetTsSessionId(i).AsString();
    (void)r.GetTsSessionId().IsValid();
    (void)r.GetTradingSessionId(-1);
    (void)r.GetTsSessionIdList().count;
    Touch(r.GetUsername());
    Touch(r.GetSessionId());
    (void)r.GetTsId();
    (void)r.GetDestinationFlag();
    (void)r.GetRouteType();
    (void)r.GetTimestampDetails();
    if (KVATPTSRoutableMessage* ts = dynamic_cast<KVATPTSRoutableMessage*>(&r)) {
        (void)ts->GetCmd();
        Touch(ts->GetCmdStatus().getText().c_str());
    }
}

void ReadConnectReply(KVATPConnectReplyMessage& m)
{
    (void)m.GetCmd();
    if (const KVATI_CMD_STATUS_DESC* status = m.GetCmdStatus())
        Touch(status->text);
    Touch(m.GetSessionId());
    Touch(m.GetUsername());
    Touch(m.GetTickerGroup());
    (void)m.GetTradingSessionId().AsString();
    (void)m.GetTradeSettings().retainRule();
    for (const auto* n = m.GetDominantCCYList().head; n != nullptr; n = n->next)
        Touch(n->value);
    if (const KVATI_EXCHANGE_INFO_DESC* exchange = m.GetExchangeInfo())
        (void)exchange->exchangeId;
    if (const KVATI_CHECKOUT_BUSINESS_INFO_DESC* business = m.GetCheckoutBusinessInfo()) {
        Touch(business->businessName);
        Touch(business->businessShortName);
    }
    if (const KVATI_INSTRUMENT_DATA_DESC* data = m.GetDefaultInstrumentData()) {
        Touch(data->name);
        for (uint16_t i = 0; data->fields != nullptr && i < data->numFields; ++i)
            Touch(data->fields[i]);
    }
    const int types = m.GetNumTSInstTypes();
    const unsigned int* all = m.GetTSInstTypes();
    for (int i = -1; i <= types; ++i)
        (void)m.GetTSInstType(i);
    if (all != nullptr && types > 0)
        (void)all[types - 1];
}

void ReadConnect(KVATPConnectMessage& m)
{
    Touch(m.GetSessionId());
    Touch(m.GetUsername());
    Touch(m.GetUserTag());
    Touch(m.GetPassword());
    Touch(m.GetFullName());
    (void)m.GetGMTDeltaTime();
    ReadIdentInfo(m.GetIdent());
    (void)m.GetTradeSettings().priorityFollowRule();
}

// How deep the message being exercised was carried (0: the input itself), and
// whether its readers run for the first time: only then do they take out the
// messages it carries, copy it or write its file, so that this happens once an
// input and one level deep.
unsigned int g_depth = 0;
bool g_firstReading = false;

void Exercise(KVATPMessage& m);

// Exercises a message taken out of the one being read, then deletes it.
void ExerciseCarried(KVATPMessage* carried)
{
    const std::unique_ptr<KVATPMessage> owned(carried);
    if (owned == nullptr)
        return;
    struct Level {
        const bool first = g_firstReading;
        Level() { ++g_depth; }
        ~Level()
        {
            --g_depth;
            g_firstReading = first;
        }
    } level;
    Exercise(*owned);
}

void ReadLogin(KVATPLoginMessage& m)
{
    Touch(m.GetUsername());
    Touch(m.GetPassword());
    (void)m.GetLoginRequestType();
    ReadIdentInfo(m.GetIdent());
    (void)m.GetSystemPref();
    Touch(m.GetSessionId());
    Touch(m.GetUserTag());
    Touch(m.GetSMIPAddress());
}

void ReadSystemReply(KVATPSystemReplyMessage& m)
{
    (void)m.GetCmd();
    Touch(m.GetSessionId());
    Touch(m.GetStatusInfo().getText());
    if (const KVATI_CMD_STATUS_DESC* status = m.GetCmdStatus())
        Touch(status->text);
    ReadUserIdInfo(m.GetUserIdInfo());
    for (const char* text : {m.GetUsername(), m.GetFullUsername(), m.GetMajorRegion(), m.GetPassword()})
        Touch(text);
    (void)m.GetUserType();
    (void)m.GetLastLoginTime();
    if (const KVATI_LEGAL_ENTITY_DESC* entity = m.GetLegalEntity()) {
        Touch(entity->name);
        Touch(entity->shortName);
    }
    for (const auto* n = m.GetTraderList().head; n != nullptr; n = n->next)
        Touch(n->value);
    (void)m.GetNumTradingSystems();
    for (auto* n = m.GetTradingSystems().head; n != nullptr; n = n->next) {
        KVATPTradingSystemDetails copy(*n->value);
        Touch(copy.description);
        Touch(copy.source);
        ReadFeatureSet(copy.featureSetInfo);
    }
    const int subSystems = static_cast<int>(m.GetNumTradingSubSystems());
    for (int i = -1; i <= subSystems && i < 4096; ++i)
        (void)m.GetTradingSubSystem(i);
    (void)m.GetPrivateLabelFlag();
    (void)m.GetInternalPermissioning();
    Touch(m.GetSMIPAddress());
    Touch(m.GetBrokerName());
    (void)m.GetSessionManagerVersion();
}

void ReadLogout(KVATPLogoutMessage& m)
{
    Touch(m.GetUsername());
    Touch(m.GetSessionId());
    (void)m.GetSystemPref();
    Touch(m.GetReason());
}

void ReadLogoutPeers(KVATPLogoutPeersMessage& m)
{
    Touch(m.GetUser());
    const unsigned int peers = m.GetNumUsers();
    for (unsigned int i = 0; i <= peers && i < 4096; ++i)
        Touch(m.GetUser(i));
}

void ReadRatify(KVATPRatifyMessage& m)
{
    (void)m.GetSubType();
    (void)m.GetAckSubType();
    (void)m.GetCmd();
    (void)m.GetAckSeqno();
    if (const KVATI_CMD_STATUS_DESC* status = m.GetCmdStatus())
        Touch(status->text);
    (void)m.GetErrorSeqno();
    (void)m.GetErrorId();
    (void)m.GetHeartbeatInterval();
    (void)m.GetHeartbeatMissCount();
    (void)m.GetSendTime();
    (void)m.GetMilliSeconds();
    (void)m.GetTradingSessionId().AsString();
    (void)m.GetTradingSystem();
    Touch(m.GetSessionId());
    Touch(m.GetUsername());
    (void)m.IsEmpty();
    if (!g_firstReading)
        return;
    // The reply lends its header to the rebuilt message and must get it back.
    const unsigned short type = m.GetType();
    const unsigned int seqno = m.GetSeqno();
    const unsigned char flags = m.GetFlags();
    KVATPMessage* source = nullptr;
    try {
        source = m.GetErrorSourceMessage();  // 20008 for the other kinds
    } catch (const KVATUException&) {
    }
    if (m.GetType() != type || m.GetSeqno() != seqno || m.GetFlags() != flags)
        __builtin_trap();
    ExerciseCarried(source);
}

void ReadText(KVATPTextMessage& m)
{
    Touch(m.GetSessionId());
    (void)m.GetTradingSystem();
    (void)m.GetTradingSessionId().AsString();
    Touch(m.GetProtocolTag());
    const int lines = static_cast<int>(m.GetNumLines());
    char** all = m.GetText();
    for (int i = 0; all != nullptr && i < lines; ++i)
        Touch(all[i]);
    for (int i = -1; i <= lines && i < 4096; ++i)
        Touch(m.GetText(i));
}

void ReadIdent(KVATPIdentMessage& m)
{
    ReadIdentInfo(m.GetIdentInfo());
    (void)m.GetRequestId();
    std::ostringstream os;
    os << m;
}

void ReadUser(KVATPUserMessage& m)
{
    (void)m.GetTSID();
    Touch(m.GetSessionID());
    (void)m.GetTradeSessID().AsString();
    Touch(m.GetHintString());
    Touch(m.GetBuf(), m.GetLength());
}

void ReadRoutableUser(KVATPRoutableUserMessage& m)
{
    Touch(m.GetHintString());
    Touch(m.GetBuf(), m.GetLength());
}

void ReadXML(KVATPXMLMessage& m)
{
    Touch(m.GetCommand());
    (void)m.GetRequestID();
    const KVATUDataBuf data = m.GetDataBuf();
    Touch(data.data, data.len);
}

void ReadSnoop(KVATPSnoopMessage& m)
{
    for (const char* text : {m.GetSnoopVersion(), m.GetClientDesc(), m.GetServerDesc()})
        Touch(text);
    (void)m.GetGMTTimeDiff();
    (void)m.GetSenderAddress();
    (void)m.GetSenderPort();
    (void)m.GetReceiverAddress();
    (void)m.GetReceiverPort();
    (void)m.GetPartialMessageId();
    (void)m.GetPartialMessageCount();
    // A snoop holds at most 30 copies; a received one may claim more.
    const unsigned int entries = m.GetMultipleMessageCount();
    const unsigned int read = entries < 32 ? entries + 1 : 32;
    for (unsigned int i = 0; i < read; ++i) {
        (void)m.GetDirection(i);
        (void)m.GetTime(i);
        (void)m.GetMilliSeconds(i);
        Touch(m.GetHeaderBuf(i), m.GetHeaderLen(i));
        Touch(m.GetDataBuf(i), m.GetDataLen(i));
    }
    if (!g_firstReading)
        return;
    for (unsigned int i = 0; i < read; ++i)
        ExerciseCarried(m.ExtractMultipleMessage(i));
    // As one part, and as two parts whose data add up.
    KVATPSnoopMessage* parts[] = {&m, &m};
    ExerciseCarried(KVATPSnoopMessage::ExtractMessage(parts, 1));
    ExerciseCarried(KVATPSnoopMessage::ExtractMessage(parts, 2));
}

void ReadSetPassword(KVATPSetPasswordMessage& m)
{
    for (const KVATUString* text : {&m.GetSessionId(), &m.GetUsername(), &m.GetPassword(), &m.GetNewPassword(),
                                    &m.GetConfirmedPassword(), &m.GetPasswordHint()})
        Touch(*text);
}

void ReadHTTP(KVATPHTTPMessage& m)
{
    const KVTValSlist<KVATPHTTPMessage::URL> urls = m.GetURLList();
    for (const auto* n = urls.head; n != nullptr; n = n->next) {
        Touch(n->value.url);
        Touch(n->value.secondText);
    }
    (void)m.GetClientID();
    (void)m.GetServerID();
    (void)m.GetEvent();
    Touch(m.GetDataBuf(), m.GetDataBufLength());
}

void ReadRoundTrip(KVATPRoundTripMessage& m)
{
    (void)m.GetSendTime();
    (void)m.GetMilliSeconds();
}
void ReadApplicationProperties(KVATPApplicationPropertyMessage& m)
{
    (void)m.GetCmd();
    Touch(m.GetUserName());
    (void)m.IsMessageComplete();
    Touch(m.GetMessageCompleteText());
    Touch(m.GetOutputFilename());
    const KVATPApplicationPropertyCollection& properties = m.GetProperties();
    try {
        for (const auto* n = properties.getPropertyStringValues().head; n != nullptr; n = n->next) {
            const KVATUString& name = n->value.first;
            if (n->value.second.IsBufferProperty())
                Touch(properties.getBufferProperty(name));
            else
                Touch(properties.getPropertyValue(name));
        }
        for (const auto* n = properties.getPropertyStringValueLists().head; n != nullptr; n = n->next)
            for (const auto* v = properties.getPropertyValueList(n->value.first).head; v != nullptr; v = v->next)
                Touch(v->value.GetValue());
    } catch (const KVATUXmsg&) {
        // A buffer that does not inflate, or a name the lookups do not find.
    }
    std::ostringstream os;
    try {
        m.WriteToStream(os);
    } catch (const KVATUXmsg&) {
    }
}

void ReadComponent(KVATPComponentMessage& m)
{
    Touch(m.GetComponentName());
    Touch(m.GetComponentIdent());
    (void)m.GetComponentType();
    (void)m.GetNotifyType();
    for (const auto* n = m.GetPropertyList().head; n != nullptr; n = n->next) {
        const char* name = n->value.first.c_str();
        try {
            Touch(m.GetProperty(name));
        } catch (const KVATUXmsg&) {
        }
        (void)m.GetBooleanProperty(name);
        (void)m.GetIntegerProperty(name);
    }
}

void ReadAppRelease(KVATPAppReleaseMessage& m)
{
    (void)m.GetRequestId();
    if (const KVATI_CMD_STATUS_DESC* status = m.GetCmdStatus())
        Touch(status->text);
    const KVATPAppReleaseInfo& info = m.GetReleaseInfo();
    KVATI_APP_RELEASE_INFO_DESC d;
    std::memset(&d, 0, sizeof d);
    info.fill(d);
    Touch(d.currentVersion);
    Touch(d.requiredVersion);
    Touch(d.supportUrl);
    info.release(d);
}

// Writes a file-transfer step as the archiver and the file message list meet
// it in a sequence: alone, and between a "Create File" and a "File Complete"
// whose checksum is that of its chunk, so that a chunk reaches the file. The
// file goes into the process's own directory, whatever name the message
// gives; a chunk that was put in place must read back as it was.
void ArchiveFileTransfer(const KVATPFileTransferMessage& m)
{
    using FTM = KVATPFileTransferMessage;
    static const std::string path = FuzzDirectory() + "/received";
    const std::string chunk(m.GetFileData() != nullptr ? m.GetFileData() : "", m.GetFileDataSize());
    FTM create("received", FTM::CREATE_FILE, 1, nullptr);
    create.SetFileSize(static_cast<unsigned int>(chunk.size()));
    FTM complete("received", FTM::FILE_COMPLETE, 1, nullptr);
    complete.SetFileChecksum(KVATUChecksum::Generate(chunk.data(), static_cast<unsigned short>(chunk.size())));
    {
        KVATPFileMessageArchiver alone("received");
        (void)alone.save(path.c_str());
        try {
            alone.insert(m);
        } catch (const KVATPFileMessageArchiver::FileError&) {
        }
    }
    bool completed = false;
    {
        KVATPFileMessageArchiver archiver("received");
        (void)archiver.save(path.c_str());
        try {
            archiver.insert(create);
            archiver.insert(m);
            archiver.insert(complete);
            completed = m.GetEvent() == FTM::WRITE_FILE_DATA;
        } catch (const KVATPFileMessageArchiver::FileError&) {
        }
        (void)archiver.getSize();
        (void)archiver.getSizeProcessed();
    }
    if (completed) {
        std::string back;
        KVATPFileMessageArchiver reader("received");
        if (reader.load(path.c_str(), 0xFFFF, false, 1)) {
            for (;;) {
                const std::unique_ptr<FTM> step(reader.read());
                if (step == nullptr || step->GetEvent() == FTM::FILE_COMPLETE)
                    break;
                if (step->GetEvent() == FTM::WRITE_FILE_DATA && step->GetFileData() != nullptr)
                    back.append(step->GetFileData(), step->GetFileDataSize());
            }
        }
        if (back != chunk)
            __builtin_trap();
    }
    KVATPFileMessageList list("received");
    list.insert(create);
    list.insert(m);
    list.insert(complete);
    try {
        (void)list.save(path.c_str());
    } catch (const KVATPFileMessageList::FileError&) {
    }
}

void ReadFileTransfer(KVATPFileTransferMessage& m)
{
    Touch(m.GetFileName());
    (void)m.GetFileSize();
    Touch(KVATPFileTransferMessage::getEventAsString(m.GetEvent()));
    (void)m.GetRequestId();
    if (const KVATI_CMD_STATUS_DESC* status = m.GetCmdStatus())
        Touch(status->text);
    (void)m.GetDataRate();
    (void)m.GetFileChecksum();
    Touch(m.GetFileData(), m.GetFileDataSize());
    if (const KVATPDirectory* directory = m.GetDirectory()) {
        Touch(directory->getName());
        KVATPDirectory copy(*directory);
        KVTPtrSlist<KVATPDirectoryEntry> listing = copy.getListing();
        for (const auto* n = listing.head; n != nullptr; n = n->next)
            Touch(n->value->getName());
    }
    if (g_firstReading)
        ArchiveFileTransfer(m);
}

void ReadUserStatus(KVATPUserStatusMessage& m)
{
    for (const auto* n = m.GetUserList().head; n != nullptr; n = n->next)
        ReadUserInfo(n->value);
}

void ReadSetSession(KVATPSetSessionMessage& m) { Touch(m.GetNewSessionId()); }

void ReadEventService(KVEventServiceMessage& m)
{
    using ES = KVEventServiceMessage;
    {
        const ES::Event& event = m.GetEvent();
        Touch(event.Describe());
        Touch(event.DescribeType());
        for (const KVATUString* text : {&event.serviceName, &event.hostName, &event.applicationName, &event.serviceData,
                                        &event.userName, &event.sessionId})
            Touch(*text);
        for (const auto* n = event.routeInfos.head; n != nullptr; n = n->next) {
            Touch(n->value.Describe());
            Touch(n->value.DescribeType());
        }
        ES::Event copy;
        copy = event;
    }
    ES::RouteInfo route;
    for (ES::routeInfoType type : {ES::NO_ROUTE, ES::CMSERVER_INFO, ES::SM_INFO})
        if (m.GetRouteInfo(type, route))
            Touch(route.ipAddress);
    if (g_firstReading) {
        // Packing frees the decoded event; it decodes again with the route.
        m.AddRouteInfo(ES::RouteInfo(ES::SM_INFO, KVATUString("10.1.2.3"), 7));
        Touch(m.GetEvent().Describe());
    }
}

void ReadQuerySubscribeUser(KVATPQuerySubscribeUserMessage& m)
{
    (void)m.GetCommand();
    using Users = KVATUStringDictionary<KVATPUserInfo>;
    Users::Iterator it(const_cast<Users&>(m.GetTraderList()));
    while (it()) {
        Touch(it.getKey().key);
        ReadUserInfo(it.getKey().value);
    }
}

void ReadSubscribeUser(KVATPSubscribeUserMessage& m)
{
    (void)m.GetCommand();
    for (const auto* n = m.GetTraderList().head; n != nullptr; n = n->next)
        Touch(n->value);
    (void)m.GetNumSubscribedUsers();
    for (const auto* n = m.GetSubscribedUsers().head; n != nullptr; n = n->next) {
        KVATPSubscribedUserDetails copy(*n->value);
        copy = *n->value;
        Touch(copy.getUserName());
        (void)copy.getTSSessionId().AsString();
        (void)copy.getUserStatus();
        for (const auto* name = copy.getDominantInstrumentNames().head; name != nullptr; name = name->next)
            Touch(*name->value);
    }
}

void ReadTraceRoute(KVATPTraceRouteMessage& m)
{
    (void)m.GetHopCount();
    (void)m.GetTraceSequenceNumber();
    Touch(m.GetTraceTypeName());
    for (const auto* n = m.GetHopList().head; n != nullptr; n = n->next) {
        const KVATPTraceHopInfo& hop = *n->value;
        Touch(hop.GetTimeStamp());
        (void)hop.GetEpochMilliseconds();
        for (const KVATUString* text : {&hop.Hostname(), &hop.Component(), &hop.Version(), &hop.HopName(), &hop.Ip()})
            Touch(*text);
    }
    if (!g_firstReading)
        return;
    // The echo and the copy for another route type, each a hop longer.
    const KVFuzzComponentIdent identity;
    for (KVATPRoutableMessage::RouteType routeType : {m.GetRouteType(), KVATPRoutableMessage::SM_NOTIFY}) {
        const std::unique_ptr<KVATPTraceRouteMessage> copy(m.MakeCopy(routeType));
        if (copy == nullptr)
            continue;
        copy->AddComponentHop(identity, "echo");
        (void)copy->GetHopCount();
        (void)copy->GetRouteType();
    }
}

void ReadUserTraceRoute(KVATPUserTraceRouteMessage& m)
{
    KVATUString instrument, tag;
    (void)m.GetMarketTraceId(instrument, tag);
    Touch(instrument);
    Touch(tag);
}

void ReadUserDetailsMessage(KVATPUserDetailsMessage& m)
{
    ReadUserDetails(m.GetUserDetails());
    (void)m.GetCmd();
}

void ReadCompressedData(KVATPCompressedDataMessage& m)
{
    const char* data = m.GetBuf();
    Touch(data, m.GetBufLength());
}

void ReadExtended(KVATPExtendedMessage& m)
{
    if (const KVATPSubMessage* sub = m.GetSubMessage()) {
        Touch(sub->GetNamespaceName());
        Touch(sub->GetSubMessageName());
    }
}

void ReadDisconnect(KVATPDisconnectMessage& m)
{
    Touch(m.GetReason());
    (void)m.GetTradingSessionId().AsString();
}

// The observer's payload, rebuilt from its bytes, goes through the same as a
// carried message (a copy: the observer keeps its own).
void ReadObserverPayload(KVATPObserverMessage& m)
{
    if (!g_firstReading)
        return;
    if (KVATPMessage* payload = m.GetPayloadMessage())
        ExerciseCarried(payload->Clone());
}

// Calls Read when the message is of class M.
template <class M, void (*Read)(M&)>
void ReadAs(KVATPMessage& m)
{
    if (M* c = dynamic_cast<M*>(&m))
        Read(*c);
}

// A message of a derived class is read by its bases' readers too: the
// dynamic component's getters are the component's, the user trace route's
// include the trace route's, and the system command's (its command and
// status) are read with the routing.
using Reader = void (*)(KVATPMessage&);
const Reader kReaders[] = {
    ReadAs<KVATPLoginMessage, ReadLogin>,
    ReadAs<KVATPSystemReplyMessage, ReadSystemReply>,
    ReadAs<KVATPLogoutMessage, ReadLogout>,
    ReadAs<KVATPLogoutPeersMessage, ReadLogoutPeers>,
    ReadAs<KVATPConnectReplyMessage, ReadConnectReply>,
    ReadAs<KVATPConnectMessage, ReadConnect>,
    ReadAs<KVATPDisconnectMessage, ReadDisconnect>,
    ReadAs<KVATPRatifyMessage, ReadRatify>,
    ReadAs<KVATPTextMessage, ReadText>,
    ReadAs<KVATPIdentMessage, ReadIdent>,
    ReadAs<KVATPUserMessage, ReadUser>,
    ReadAs<KVATPRoutableUserMessage, ReadRoutableUser>,
    ReadAs<KVATPXMLMessage, ReadXML>,
    ReadAs<KVATPSnoopMessage, ReadSnoop>,
    ReadAs<KVATPSetPasswordMessage, ReadSetPassword>,
    ReadAs<KVATPHTTPMessage, ReadHTTP>,
    ReadAs<KVATPRoundTripMessage, ReadRoundTrip>,
    ReadAs<KVATPApplicationPropertyMessage, ReadApplicationProperties>,
    ReadAs<KVATPComponentMessage, ReadComponent>,
    ReadAs<KVATPAppReleaseMessage, ReadAppRelease>,
    ReadAs<KVATPFileTransferMessage, ReadFileTransfer>,
    ReadAs<KVATPUserStatusMessage, ReadUserStatus>,
    ReadAs<KVATPSetSessionMessage, ReadSetSession>,
    ReadAs<KVEventServiceMessage, ReadEventService>,
    ReadAs<KVATPQuerySubscribeUserMessage, ReadQuerySubscribeUser>,
    ReadAs<KVATPSubscribeUserMessage, ReadSubscribeUser>,
    ReadAs<KVATPTraceRouteMessage, ReadTraceRoute>,
    ReadAs<KVATPUserTraceRouteMessage, ReadUserTraceRoute>,
    ReadAs<KVATPUserDetailsMessage, ReadUserDetailsMessage>,
    ReadAs<KVATPCompressedDataMessage, ReadCompressedData>,
    ReadAs<KVATPExtendedMessage, ReadExtended>,
    ReadAs<KVATPPostMessage, ReadPost>,
    ReadAs<KVATPRegisterMessage, ReadRegister>,
    ReadAs<KVATPRegisterBrokerMessage, ReadRegisterBroker>,
    ReadAs<KVATPGiveupMatrixMessage, ReadGiveupMatrix>,
    ReadAs<KVATPPostRFQMessage, ReadPostRFQ>,
    ReadAs<KVATPNotifyRFQMessage, ReadNotifyRFQ>,
    ReadAs<KVATPPostQuoteMessage, ReadPostQuote>,
    ReadAs<KVATPNotifyQuoteMessage, ReadNotifyQuote>,
    ReadAs<KVATPNotifyServiceMessage, ReadNotifyService>,
    ReadAs<KVATPRegisterRFQMessage, ReadRegisterRFQ>,
    ReadAs<KVATPRegisterRFQReplyMessage, ReadRegisterRFQReply>,
    ReadAs<KVATPInstQueryResultMessage, ReadInstQueryResult>,
    ReadAs<KVATPBrokerMessage, ReadBroker>,
    ReadAs<KVATPLEQueryMessage, ReadLEQuery>,
    ReadAs<KVATPRFQQuoteRankMessage, ReadRFQQuoteRank>,
    ReadAs<KVATPTradingSessionMessage, ReadTradingSession>,
    ReadAs<KVATPTradeMessage, ReadTrade>,
    ReadAs<KVATPObserverMessage, ReadObserver>,
    ReadAs<KVATPObserverMessage, ReadObserverPayload>,
    ReadAs<KVATPExchangeAccountMessage, ReadExchangeAccount>,
    ReadAs<KVATP2WayOrderMessage, ReadTwoWayOrder>,
    ReadAs<KVATPSubmitInstrumentDataMessage, ReadSubmitInstrumentData>,
    ReadAs<KVATPCreditStatusMessage, ReadCreditStatus>,
    ReadAs<KVATPCustomInstMessage, ReadCustomInst>,
    ReadAs<KVATPCustomInstDescMessage, ReadCustomInstDesc>,
    ReadAs<KVATPDateQueryMessage, ReadDateQuery>,
    ReadAs<KVATPUnderlyingInstQueryMessage, ReadUnderlyingInstQuery>,
    ReadAs<KVATPWaterfallMessage, ReadWaterfall>,
    ReadAs<KVATPLTIQueryMessage, ReadLTIQuery>,
};

// The getters of the message's own class. Some answer a body they cannot
// use with an error (the compressed data's GetBuf): that is a finding only
// when it is not a KVATUException.
void ReadOwnClass(KVATPMessage& m)
{
    for (Reader read : kReaders) {
        try {
            read(m);
        } catch (const KVATUException&) {
        }
    }
}

void Exercise(KVATPMessage& m)
{
    KVATPMessage::BuildInbound(&m);
    KVATPRoutableMessage* r = dynamic_cast<KVATPRoutableMessage*>(&m);
    if (r != nullptr)
        ReadRouting(*r);
    (void)m.GetCmd();
    (void)m.GetTimestampDetails();
    (void)m.Contains(KVATPRoutableMessage::USERNAME);
    g_firstReading = g_depth == 0;
    ReadOwnClass(m);
    g_firstReading = false;
    Describe(m);
    std::unique_ptr<KVATPMessage> clone(m.Clone());
    if (clone) {
        KVATPMessage::BuildInbound(clone.get());
        Describe(*clone);
        ReadOwnClass(*clone);
    }
    if (r != nullptr) {
        std::unique_ptr<KVATPRoutableMessage> plain(r->CreateMsgWithoutRouting());
        if (plain)
            ReadRouting(*plain);
    }
    KVTValSlist<int> ids;
    ids.append(KVATPRoutableMessage::USERNAME);
    std::unique_ptr<KVATPMessage> filtered(KVATPMessage::CreateFilteredMessage(&m, ids));

    // Appending frees what was decoded; the next getter decodes again.
    try {
        if (KVATPNamedMessage* named = dynamic_cast<KVATPNamedMessage*>(&m))
            *named << KVATPField(KVATPRoutableMessage::TS_ID, 1u, KVATUField::UInt32);
        else
            m << KVATPField(KVATPRoutableMessage::TS_ID, 1u, KVATUField::UInt32);
    } catch (const KVATUException&) {
        return;  // a body that cannot be restored or has no room
    }
    if (r != nullptr)
        ReadRouting(*r);
    ReadOwnClass(m);
    (void)m.GetBuffer();
    (void)m.GetBufferSize();
}

// Registered here as the components that use them do.
void RegisterUnlistedTypes()
{
    static const bool registered = [] {
        KVATPProtocol::Instance().Register(
            KVATUMessageDesc(KVATPLTIQueryMessage::MESSAGE_TYPE, &KVATPLTIQueryMessage::CreateInstance, "LTI Query"),
            KVATPProtocol::KVATP);
        return true;
    }();
    (void)registered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    Registry();
    RegisterFuzzNamespace();
    RegisterUnlistedTypes();
    if (size < 2)
        return 0;
    const unsigned short type = FuzzRowType(data[0] % FuzzRowCount());
    std::unique_ptr<KVATPMessage> m = ReceivedMessage(type, data[1], reinterpret_cast<const char*>(data + 2), size - 2);
    if (m)
        Exercise(*m);
    return 0;
}
