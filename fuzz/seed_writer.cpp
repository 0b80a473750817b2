// Writes the seeds of the fuzz targets with the library's own encoders, so
// that every decoder starts from well-formed input with consistent counts:
// messages of each class with their nested lists, records, the socket
// handshakes and exchanges of both sides, and the texts of the text parsers.
// The clock is fixed, so that the same library writes the same seeds.
//
//     seed_writer <corpus directory>      (the fuzz_seeds target runs it on fuzz/corpus)
//
// Each target's directory gets files named for what they hold; files of the
// same name are replaced, other files are left alone.

#include "decoder_seeds.h"
#include "engine_seeds.h"
#include "fuzz_namespace.h"
#include "fuzz_support.h"
#include "notify_seeds.h"
#include "support/memory_socket.h"
#include "trading_seeds.h"

#include "platform/clock.h"
#include "platform/sockets.h"
#include "protocol/catalogue/message_catalogue.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/app_property_collection.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/app_release_info.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/authenticate_trader_message.h"
#include "protocol/session/component_message.h"
#include "protocol/session/component_version_info.h"
#include "protocol/session/compressed_data_message.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/directory_listing.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/dynamic_component_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/extended_message.h"
#include "protocol/session/feature_info.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/ident_info.h"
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
#include "protocol/session/trace_records.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/session/user_details_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_records.h"
#include "protocol/session/user_status_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/session/xml_message.h"
#include "sockets/socket_factory.h"
#include "utilities/containers/hash_table.h"
#include "utilities/errors/errors.h"
#include "utilities/profile/ini_profile.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/checksum.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Turns objects of the protocol library into files of bytes, one file per case. The control path
// starts in main(), which fixes the clock, registers field names and then runs the seed functions
// in turn. These build messages, records, socket exchanges or texts and pass the resulting bytes
// to Write(), which places them in a directory per target below this path. Small helpers add what
// a target reads ahead of the payload: a selector byte for records, sockets and texts, or a
// catalogue row and flags for registry messages. The path is shared state, set once in main()
// before the first seed.
std::filesystem::path g_corpus;

// The pair of target and name is the identity of a seed. RegistrySeeds(), SessionSeeds() and the
// callback given to TradingSeeds() all write into registry_message, so a name used twice there
// would leave only the later file. The length comes from the string, so zero bytes inside a seed
// are kept.
void Write(const char* target, const char* name, const std::string& bytes)
{
    const std::filesystem::path dir = g_corpus / target;
    std::filesystem::create_directories(dir);
    // Binary mode stops platforms that translate line ends from changing the bytes, and truncation
    // keeps the tail of a longer old seed from surviving behind a shorter new one.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the stream's fail state, so this one test after the write covers
    // both a file that could not be opened and a write that was refused.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

// Copies by stream size rather than up to a zero byte, since packed fields hold binary numbers in
// which zeros are common.
std::string Bytes(const KVATUByteStream& s) { return std::string(s.GetData(), s.GetStreamSize()); }

// Puts the most significant byte first whatever the byte order of the machine. Each cast keeps the
// low eight bits of the shifted value, so 0x01020304 gives the bytes 01 02 03 04.
std::string BigEndian(uint32_t n)
{
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)};
}

// Packs the field and sets extra flag bits on its type byte, as a peer may.
void PackFlagged(KVATUByteStream& s, const KVATUField& f, unsigned char flags)
{
    // The position is noted before packing, because the field is appended there and its type byte
    // is the third byte from that point. An offset is kept rather than a pointer, so that
    // GetData() is asked afresh once the packing is done.
    const int at = s.Loc();
    f >> s;
    // The bits are added with OR, so the type already in the byte stays. The value bytes are not
    // touched: a number flagged as encrypted or compressed still lies there in plain form. The
    // cast to unsigned char keeps a set top bit from being sign-extended on the way.
    s.GetData()[at + 2] = static_cast<char>(static_cast<unsigned char>(s.GetData()[at + 2]) | flags);
}

// Returns the same instant on each call, 1772705702 seconds and 250 milliseconds. Many seeds below
// carry these two numbers as literals, so a change here does not reach them and has to be made
// there as well.
class FixedClock : public OMBXRealTimeSource {
public:
    OMBXRealTime now() const override
    {
        OMBXRealTime t;
        t.seconds = 1772705702;  // 2026-03-05 10:15:02 UTC
        t.milliseconds = 250;
        return t;
    }
};

// ------------------------------------------------------------ protocol message

// The whole wire form: header, then body.
std::string Wire(KVATPMessage& m)
{
    // The buffer is fetched in a statement of its own, because C++ leaves open the order in which
    // the arguments of one call are evaluated. This way the size is read after GetBuffer() has
    // run.
    const char* buffer = m.GetBuffer();
    return std::string(buffer, m.GetBufferSize());
}

// Writes two messages of type 12 whose fields are packed by hand into the message's own byte
// stream. Unlike the registry seeds, they keep the full header, since the target receives the
// whole wire form.
void ProtocolSeeds()
{
    // The flagged numbers that once made typed-value creation recurse for
    // ever, then flagged texts, bytes and lists, as the typed values read them.
    {
        KVATPMessage m(12, 0, 0);
        KVATUByteStream& s = m.GetByteStream();
        // Fixed-size values are given flags that the field class did not set itself, through
        // PackFlagged(). The first three take the encrypted flag, the compressed flag and then
        // both, so that each combination meets a number.
        PackFlagged(s, KVATUField(0x0107, 5u, KVATUField::UInt32), KVATUField::ENCRYPTED_FLAG);
        PackFlagged(s, KVATUField(0x0108, 6u, KVATUField::UInt32), KVATUField::COMPRESSED_FLAG);
        PackFlagged(s, KVATUField(0x0109, 7, KVATUField::Int32),
                    KVATUField::ENCRYPTED_FLAG | KVATUField::COMPRESSED_FLAG);
        PackFlagged(s, KVATUField(0x010A, static_cast<short>(-3)), KVATUField::ENCRYPTED_FLAG);
        PackFlagged(s, KVATUField(0x010B, 2.5, KVATUField::Decimal), KVATUField::COMPRESSED_FLAG);
        PackFlagged(s, KVATUField(0x010C, static_cast<long>(86400)), KVATUField::ENCRYPTED_FLAG);
        KVATUField(0x010D, "enciphered text", KVATUField::String) >> s;
        // Here the field enciphers its own content before it is packed, so flag and bytes agree.
        // That is the counterpart of the flagged numbers above, whose bytes stay plain.
        KVATUField text(0x010E, "enciphered in place", KVATUField::String);
        text.Encrypt();
        text >> s;
        // The length of 15 counts five letters, the zero and the nine characters after it. Without
        // an explicit length the text would end at the zero.
        KVATUField(0x010F, "bytes\0with zero", 15, true, KVATUField::Buffer) >> s;
        // Twenty equal texts give the compression something to shorten. The same nested stream is
        // then packed twice, once compressed while being built and once uncompressed but
        // enciphered.
        KVATUByteStream nested;
        for (int i = 0; i < 20; ++i)
            KVATUField(0x0110, "a value that repeats and compresses", KVATUField::String) >> nested;
        KVATUField(0x0111, nested, KVATUField::CompressOnBuild) >> s;
        KVATUField list(0x0112, nested, KVATUField::NotCompressed);
        list.Encrypt();
        list >> s;
        m.GetByteStream().End();
        Write("protocol_message", "flagged_fields", Wire(m));
    }
    // Custom and cache fields of a field list, with every export option (the
    // sequence number's low bits switch them).
    {
        // The sequence number works out as 0x0F | 0x30 = 0x3F, which sets the lowest six bits and
        // so switches on the export options they stand for.
        KVATPMessage m(12, 0, 0x0F | (3 << 4));
        KVATUByteStream& s = m.GetByteStream();
        // Ten neighbouring ids with values counted down from the largest 32-bit number: id 360
        // gets 4294966935. All of them lie above the signed 32-bit range, so reading one as signed
        // would show as a negative number.
        for (unsigned short id = 360; id <= 369; ++id)
            KVATUField(id, 0xFFFFFFFFu - id, KVATUField::UInt32) >> s;
        KVATUField(537, 1u, KVATUField::UInt32) >> s;
        // A field list inside a field: 374 is packed into its own stream, and that stream then
        // becomes the value of 373. The inner stream has to be filled before the outer field is
        // made from it.
        KVATUByteStream compound;
        KVATUField(374, "instrument", KVATUField::String) >> compound;
        KVATUField(373, compound, KVATUField::NotCompressed) >> s;
        KVATUField(375, "quoted bytes", 12, true, KVATUField::Buffer) >> s;
        PackFlagged(s, KVATUField(376, 9u, KVATUField::UInt32), KVATUField::ENCRYPTED_FLAG);
        Write("protocol_message", "field_list_export", Wire(m));
    }
}

// ------------------------------------------------------------ registry message

// [catalogue row][header flags][body] of a message packed for sending.
std::string RegistryInput(KVATPMessage& m)
{
    // Packs the message and then reads type and flags back out of the packed header, so the two
    // bytes put in front match what was really sent. Sequence number, version, field count and
    // size are unpacked only because the call delivers them; they do not reach the seed.
    const std::string wire = Wire(m);
    unsigned short protocolId = 0, version = 0, type = 0, fields = 0, size = 0;
    unsigned int seqno = 0;
    unsigned char flags = 0;
    KVATPMessage::Protocol().UnpackHeader(wire.data(), protocolId, version, seqno, type, flags, fields, size);
    size_t row = 0;
    // The bound is tested before the row is looked up, so FuzzRowType() is not asked for a row
    // past the end. If a type has several rows, the first one is taken.
    while (row < FuzzRowCount() && FuzzRowType(row) != type)
        ++row;
    // Reaching the count means that no row has this type. Writing the seed anyway would store an
    // index that names no catalogue row, so the program stops and reports the type instead.
    if (row == FuzzRowCount()) {
        std::fprintf(stderr, "type %u is not in the catalogue\n", type);
        std::exit(1);
    }
    // The row has to fit in one byte, which holds 0 to 255. The header is cut off and replaced by
    // these two bytes, so a seed is the body's length plus two.
    return std::string{static_cast<char>(row), static_cast<char>(flags)} + wire.substr(KVATUProtocol::HEADER_SIZE);
}

// One set holding three different kinds of feature, so a reader has to tell them apart within one
// list. It is reused by Identity(), AddTradingSystems() and the feature record. The value
// 0x80000001 sets both the highest and the lowest bit of a 32-bit number.
KVATPFeatureSetInfo Features()
{
    KVATPFeatureSetInfo set;
    KVATPFeatureRFQInfo rfq;
    rfq.featureName("RFQ");
    rfq.permissions(0x0103);
    rfq.RFQTierId(2);
    set.set(rfq);
    KVATPFeatureTradingInfo trading;
    trading.featureName("Trading");
    trading.privileges(0x80000001u);
    trading.contributionMask(0x0F);
    set.set(trading);
    KVATPFeatureSystemInfo system;
    system.privileges(7);
    set.set(system);
    return set;
}

// Callers vary the identity and the two version numbers; the rest is the same for all. The release
// seeds pass 100 and 0 for the current version and 100 and 113 for the required one, so a reader
// that mixes up the two records shows a different upper number.
KVATPComponentVersionInfo Version(const char* ident, unsigned int from, unsigned int to)
{
    KVATPComponentVersionInfo v;
    v.setIdent(KVATUString(ident));
    v.SetVersionInfo(KVATUString("1.4.13"));
    v.setFromVersion(from);
    v.setToVersion(to);
    v.setDaysRemaining(30);
    v.setInfoURL(KVATUString("http://updates.example/info"));
    v.setSupportText(KVATUString("Call the desk"));
    v.setRepoFilename(KVATUString("client-1.4.13.pkg"));
    v.setClientFilename(KVATUString("client.pkg"));
    v.setFileType(1);
    return v;
}

// Named texts rather than the local host's, so that the seeds do not depend
// on the machine that writes them.
KVATPTraceHopInfo Hop(const char* hopName)
{
    // The time repeats the instant of FixedClock as literals, and a hop made here therefore does
    // not depend on the clock being installed.
    return KVATPTraceHopInfo(KVATUString("gw1.example"), KVATUString("Gateway"), KVATUString("3.1"),
                             KVATUString(hopName), KVATUString("10.1.2.3"), 1772705702, 250);
}

// The common base of the identification seeds. The connect and login messages take it as it is,
// FullIdent() adds the library's own values to it, and the record seed serialises its application
// part and appends further fields by hand.
KVATPIdentInfo Ident()
{
    KVATPIdentInfo ident("unknown");
    ident.appComponentType(3);
    ident.sdkVersionName("1.4.13");
    ident.sdkHostIPAddress(KVATUString("10.1.2.3"));
    ident.sdkPrimarySM("sm1.example:7001");
    return ident;
}

// The user id and the password each have a status and a number of days left, here 1 with 10 and 2
// with 20, so the two pairs cannot be confused in the output. The last login lies 702 seconds
// before the fixed clock.
KVATPUserIdInfo Identity()
{
    KVATPUserIdInfo info(KVATUString("trader"));
    info.fullUserName("Full Name");
    info.majorRegion("EMEA");
    info.passwordHint("hint");
    info.userType(1);
    info.lastLoginTime(1772705000);
    info.managedUserType(2);
    info.userIdDaysToExpiry(10);
    info.userIdStatus(1);
    info.passwordDaysToExpiry(20);
    info.passwordStatus(2);
    info.featureSetInfo() = Features();
    return info;
}

// Two trading systems, one with a description and features.
void AddTradingSystems(KVATPSystemReplyMessage& m)
{
    KVATPTradingSystemDetails first;
    first.tradingSystemId = 42;
    first.description = KVATUString("Rates");
    first.source = KVATUString("SM1");
    first.featureSetInfo = Features();
    m.AddTradingSystem(first);
    // Description and features are left as constructed, so the reply carries one full entry
    // followed by one sparse entry. A reader that keeps values from the previous entry would show
    // Rates on system 43.
    KVATPTradingSystemDetails second;
    second.tradingSystemId = 43;
    second.source = KVATUString("SM2");
    m.AddTradingSystem(second);
}

// Fills messages through their constructors and setters and writes each one with RegistryInput().
// The blocks are independent of each other; they share only the session id and the accepted status
// declared at the top, whose address is passed to several constructors.
void RegistrySeeds()
{
    const KVATPTSSessionId ts(0x00030007u, 0x00300007u);
    KVATI_CMD_STATUS_DESC ok{0, "accepted"};
    {
        KVATPConnectReplyMessage m(3, &ok, "session-1", ts, 42, "trader", 0x11);
        m.SetInternalTradingProperties(1);
        m.SetExternalTradingProperties(2);
        m.SetTradingPref(3);
        m.SetTradingPref2(4);
        KVATI_EXCHANGE_INFO_DESC exchange{7, 0x1F};
        m.SetExchangeInfo(exchange);
        m.SetCheckoutBusinessInfo(KVATUString("Business"), KVATUString("BUS"));
        // Default market data as a list of mixed types: a text, an unsigned number, a decimal and
        // a short buffer. The entries differ in how their length is found, which is what a nested
        // list reader has to get right.
        KVTValSlist<KVATPField> fields;
        fields.append(KVATPField::String(4, "EUR/USD"));
        fields.append(KVATPField::UInt32(360, 5u));
        fields.append(KVATPField::Decimal(6, 1.0825));
        fields.append(KVATPField::Buffer(7, "raw", 3, true));
        m.SetDefaultMarketData(fields);
        m.SetTradeSettings(KVATPTradeSettings(1, 2));
        m.AddInstType(5);
        m.AddInstType(9);
        m.SetDisconnectFlags(1);
        KVTValSlist<KVATUString> currencies;
        currencies.append(KVATUString("EUR"));
        currencies.append(KVATUString("USD"));
        currencies.append(KVATUString("JPY"));
        m.SetDominantCCYList(currencies);
        m.SetMinOutrightTime(300);
        m.SetTickerGroup("G10");
        m.SetTradeModifyFlags(6);
        Write("registry_message", "connect_reply", RegistryInput(m));
    }
    {
        KVATPConnectMessage m("session-1", 42, 3, "secret", "trader", Ident(), "tag", true);
        m.SetAPIVersionId(0x010413);
        m.SetLocalConnectionId(9);
        m.SetManagedUserType(2);
        m.SetFullName("Full Name");
        m.SetTradeSettings(KVATPTradeSettings(4, 0));
        Write("registry_message", "connect", RegistryInput(m));
    }
    {
        KVATPSystemReplyMessage m(1, KVATPStatusInfo(0, "logged in"), 42);
        AddTradingSystems(m);
        Write("registry_message", "system_reply", RegistryInput(m));
    }
    {
        KVATPDisconnectMessage m("session-1", ts, 42, 3, "end of day", "trader");
        m.SetDisconnectFlags(2);
        Write("registry_message", "disconnect", RegistryInput(m));
    }
    {
        // One property for each of the setters used: text, negative integer, boolean, time, buffer
        // and finally a list of values. The last argument of the single-value setters alternates
        // between true and false.
        KVATPApplicationPropertyCollection properties(KVATUString("Blotter"), KVATUString("2.0"), 200);
        properties.setPropertyCategory(4);
        properties.setProperty(KVATUString("colour"), KVATUString("blue"), PropertyInfo::String, true);
        properties.setIntegerProperty(KVATUString("rows"), -40, false);
        properties.setBooleanProperty(KVATUString("visible"), true, true);
        properties.setTime_tProperty(KVATUString("saved"), 1772705702L, false);
        // The temporary std::string lives until the end of the whole statement, so the pointer
        // from c_str() is still valid while the KVATUString is built from it. The 2000 bytes make
        // this value far longer than its neighbours.
        properties.setBufferProperty(KVATUString("layout"), KVATUString(std::string(2000, 'x').c_str()), false);
        // A property may hold several values. The first entry is made from its text alone and the
        // second names a type and a flag, so both constructors of the value record feed the list.
        KVATPApplicationPropertyCollection::PropertyValueList columns;
        columns.append(PropertyInfo(KVATUString("price")));
        columns.append(PropertyInfo(KVATUString("size"), PropertyInfo::UnsignedInteger, false));
        properties.setProperty(KVATUString("columns"), columns);
        KVATPApplicationPropertyMessage m(KVATUString("trader"), KVATUString("session-1"), 2);
        (void)m.SetProperties(properties, true, true);
        Write("registry_message", "application_property", RegistryInput(m));
    }
    {
        KVATPComponentMessage m("Gateway", "3.1", static_cast<KVATPComponentMessage::ApplicationType>(4));
        m.SetProperty("USERS", "alice bob");
        m.SetBooleanProperty("ACTIVE", true);
        m.SetIntegerProperty("PORT", 7001);
        m.SetComponentIdent("gw-1");
        m.SetComponentVersionInt(301);
        Write("registry_message", "component", RegistryInput(m));
    }
    {
        KVATPAppReleaseMessage m("trader", "session-1", 1, 77, &ok, KVATPRoutableMessage::SM_NOTIFY);
        KVATPAppReleaseInfo info;
        info.setVersionStatus(2);
        info.setUpgradeMethod(1);
        info.setSupportURL(KVATUString("http://support.example"));
        info.setSupportSOSText(KVATUString("Urgent"));
        info.setCurrentVersionInfo(Version("client", 100, 0));
        info.setRequiredVersionInfo(Version("client", 100, 113));
        m.AddReleaseInfo(info);
        Write("registry_message", "application_release", RegistryInput(m));
    }
    {
        KVATPFileTransferMessage m("reports", KVATPFileTransferMessage::DIRECTORY_LIST_ACCEPTED, 5, &ok);
        // A listing with one plain file of 1200 bytes and one subdirectory of size 0. The same
        // message then also carries file data, so list and data are read from one body.
        KVATPDirectory directory("reports");
        directory.addDirectoryEntry(
            KVATPDirectoryEntry("day.csv", 1200, 1772700000, KVATPDirectoryEntry::FILE_TYPE_FILE));
        directory.addDirectoryEntry(
            KVATPDirectoryEntry("old", 0, 1772600000, KVATPDirectoryEntry::FILE_TYPE_DIRECTORY));
        m.AddDirectoryList(directory);
        const std::string data(600, 'd');
        // The length parameter is an unsigned short, so a block may not exceed 65535 bytes. The
        // last argument is true here and false for the chunk in SessionSeeds(), which gives both
        // settings a seed.
        m.AddFileData(data.data(), static_cast<unsigned short>(data.size()), true);
        Write("registry_message", "file_transfer", RegistryInput(m));
    }
    {
        KVFuzzTexts texts;
        texts.add(0xFB50, "first");
        texts.add(0xFB51, "second");
        KVATPExtendedMessage m(texts);
        Write("registry_message", "extended", RegistryInput(m));
        // A message whose source supplies no texts, as the lower limit beside the seed with two
        // texts.
        KVFuzzEmpty empty;
        KVATPExtendedMessage e(empty);
        Write("registry_message", "extended_empty", RegistryInput(e));
    }
    {
        // Three thousand equal bytes shrink well, so the packed data differs clearly in size from
        // the original length of 3000.
        const std::string data(3000, 'c');
        KVATPCompressedDataMessage m(8, data.data(), static_cast<unsigned int>(data.size()), "session-1", ts, 42);
        Write("registry_message", "compressed_data", RegistryInput(m));
    }
    {
        KVATPAuthenticateTraderMessage m("trader", "session-1");
        Write("registry_message", "authenticate_trader", RegistryInput(m));
    }
    {
        KVATPRatifyMessage m(KVATPRatifyMessage::NACK, 17, 3, &ok);
        Write("registry_message", "ratify", RegistryInput(m));
    }
    {
        KVATPRoutableMessage m("session-1", ts, 42, KVATPRoutableMessage::TS_NOTIFY, 21, "trader");
        // Three route entries cover the shapes of a session id: only the first number set, only
        // the second set, and both set. Zero marks the half that is absent.
        KVTValSlist<KVATPTSSessionId> routes;
        routes.append(KVATPTSSessionId(0x00040001u, 0));
        routes.append(KVATPTSSessionId(0, 0x00500002u));
        routes.append(KVATPTSSessionId(0x00060003u, 0x00600003u));
        m.AddRouteList(routes, 0);
        Write("registry_message", "routable_route_list", RegistryInput(m));
    }
}

// ------------------------------------------------------- session messages

// Identification with the library part too, as the ident message sends it.
KVATPIdentInfo FullIdent()
{
    // Starting from Ident() keeps the application values equal in the short and the full form; the
    // calls below set only what the short form lacks, apart from the internal identification
    // block.
    KVATPIdentInfo ident = Ident();
    KVATI_INTERNAL_IDENTIFICATION_DESC d{{"Bank", "Blotter", "2.0", "x86_64", "Linux"}, 0x0200, "10:15", 1, 77};
    ident.setInternalIdent(d);
    ident.sdkBuildDate("2026-03-01");
    ident.sdkPlatform(KVATUString("linux"));
    ident.sdkAdditionalInfo(KVATUString("fuzz"));
    ident.sdkConnectedSM(KVATUString("sm1.example:7001"));
    ident.sdkSecondarySM("sm2.example:7001");
    ident.sdkProxyAddress(KVATUString("proxy.example:8080"));
    ident.sdkVersionNumber(0x010413);
    return ident;
}

// Only name and status differ between the users made here, so in a list of several users these two
// are what tells the entries apart.
KVATPUserInfo User(const char* name, unsigned char status)
{
    KVATPUserInfo user(status, KVATUString(name), KVATUString("secret"), KVATUString("Full Name"), 1, 0x10, 77,
                       KVATUString("Bank"), KVATUString("BNK"), 3, 4, 0x1F);
    user.setUserRelationshipType(2);
    return user;
}

KVATPUserDetails Details()
{
    // Two attributes of unequal weight: the first has a value, a width, a modified mark and a list
    // of permitted values that contains its own value, while the second has nothing beyond its
    // three constructor texts. A reader thus meets optional parts both present and absent in one
    // list.
    KVTPtrSlist<KVATPUserAttribute> attributes;
    KVATPUserAttribute* colour = new KVATPUserAttribute("colour", "c", "look");
    colour->setValue(KVATUString("blue"));
    colour->setWidth(12);
    colour->setModified(true);
    KVATPStringList values;
    values.append(KVATUString("blue"));
    values.append(KVATUString("green"));
    colour->setValueList(values);
    attributes.append(colour);
    attributes.append(new KVATPUserAttribute("desk", "d", "work"));
    return KVATPUserDetails(KVATUString("trader"), KVATUString("session-1"), 3, attributes);
}

// The messages of the session and administration, each from its own
// constructors and builders, client and server side.
void SessionSeeds()
{
    const KVATPTSSessionId ts(0x00030007u, 0x00300007u);
    using R = KVATPRoutableMessage;
    {
        KVATPLoginMessage m("trader", "secret", KVATPLoginMessage::INITIAL, Ident(), 0x11, "session-0", "tag", true);
        m.SetSMIPAddress(KVATUString("sm1.example:7001"));
        Write("registry_message", "login", RegistryInput(m));
        // The second constructor takes no identification or tag, so the recovery login is the
        // short form of the message, and it names the session being resumed.
        KVATPLoginMessage recovery("trader", "secret", 0, "session-1", KVATPLoginMessage::RECOVERY);
        Write("registry_message", "login_recovery", RegistryInput(recovery));
    }
    {
        // The accepted login is the reply with the most parts: user identity, legal entity,
        // trading systems, subsystems and a list of traders. Several nested lists follow each
        // other in one body, so an error in the length of one shifts the next.
        KVATPSystemReplyMessage m(KVATPSystemReplyMessage::LOGIN_ACCEPTED, KVATPStatusInfo(0, "welcome"), Identity(),
                                  "session-1");
        m.SetPassword("one-time");
        KVATI_LEGAL_ENTITY_DESC entity{77, "Bank", "BNK"};
        m.SetLegalEntity(&entity);
        m.SetSMIPAddress(KVATUString("sm1.example:7001"));
        AddTradingSystems(m);
        m.AddTradingSubSystem(5);
        m.AddTradingSubSystem(6);
        KVTValSlist<KVATUString> traders;
        traders.append(KVATUString("alice"));
        traders.append(KVATUString("bob"));
        m.AddTraderList(traders);
        m.SetPrivateLabelFlag(1);
        m.SetInternalPermissioning(3);
        m.SetSessionManagerVersion(0x0301);
        m.SetBrokerName("Broker");
        Write("registry_message", "system_reply_login", RegistryInput(m));
        // A refusal uses another constructor, with a status other than 0, a region and a last
        // login time in place of the full identity.
        KVATI_CMD_STATUS_DESC refused{5, "bad password"};
        KVATPSystemReplyMessage rejected(KVATPSystemReplyMessage::LOGIN_REJECTED, &refused, "trader", "session-1",
                                         "EMEA", 1772705000);
        Write("registry_message", "system_reply_rejected", RegistryInput(rejected));
    }
    {
        KVATPLogoutMessage m("trader", "session-1", 2, "end of day");
        Write("registry_message", "logout", RegistryInput(m));
        // The count of 3 includes the null entry between the two names. The array has no closing
        // null, so its length is known from the count alone.
        const char* const peers[] = {"alice", nullptr, "bob"};
        KVATPLogoutPeersMessage p("trader", peers, 3);
        Write("registry_message", "logout_peers", RegistryInput(p));
    }
    {
        // The argument types choose the constructor. An int followed by an unsigned short makes a
        // ping with its time, whereas the heartbeat below passes two unsigned shorts; without the
        // casts the choice would rest on implicit conversions.
        KVATPRatifyMessage ping(1772705702, static_cast<unsigned short>(250));
        Write("registry_message", "ratify_ping", RegistryInput(ping));
        KVATPRatifyMessage heartbeat(static_cast<unsigned short>(30), static_cast<unsigned short>(3));
        Write("registry_message", "ratify_heartbeat", RegistryInput(heartbeat));
        KVATI_CMD_STATUS_DESC ok{0, "accepted"};
        KVATPRatifyMessage ack(KVATPRatifyMessage::ACK, 18, 4, &ok);
        Write("registry_message", "ratify_ack", RegistryInput(ack));
        // The acknowledgements that echo what they acknowledge: a ping, and
        // an order whose trade id the description shows.
        std::unique_ptr<KVATPMessage> pong(KVATPMessage::CreateAcknowledgement(&ping, 0, &ok, KVATPRatifyMessage::ACK));
        // The acknowledgement is created on the heap and held by a unique_ptr, which frees it at
        // the end of the block. The ping it answers has to outlive the call that makes it.
        Write("registry_message", "ratify_ack_echo", RegistryInput(*pong));
        // The order itself is not written to the corpus. It exists to be acknowledged, so its
        // subtype, trade id, flags and sequence number all have to be set before
        // CreateAcknowledgement() looks at it.
        KVATPRoutableMessage order("session-1", ts, 42, R::TS_POST, 44, "trader");
        order << KVATPField::Byte(KVATPRatifyMessage::MSGTYPE, KVATPRatifyMessage::ORDER_SUBTYPE);
        order << KVATPField::String(KVATPRatifyMessage::TRADEID, "T-1001");
        // The two request bits are joined to the flags the constructor already set, so those are
        // kept. The OR is computed as an int, hence the cast back to unsigned char.
        order.SetFlags(
            static_cast<unsigned char>(order.GetFlags() | KVATPMessage::ACK_REQUESTED | KVATPMessage::ACK_ECHOES_DATA));
        order.SetSeqno(32);
        std::unique_ptr<KVATPMessage> orderAck(
            KVATPMessage::CreateAcknowledgement(&order, 4, &ok, KVATPRatifyMessage::ACK));
        Write("registry_message", "ratify_ack_order", RegistryInput(*orderAck));
        // The error reply about a message of another type.
        KVATPTextMessage offending("session-1", 42, ts, "FIX", "a line that repeats, a line that repeats");
        offending.AddText("a line that repeats, a line that repeats");
        // The offending message is completed, with its second text and its number, before the
        // error reply is built from it. Changes made afterwards would come too late for the reply.
        offending.SetSeqno(31);
        KVATI_CMD_STATUS_DESC failed{7, "cannot process"};
        KVATPRatifyMessage error(&failed, offending);
        Write("registry_message", "ratify_error", RegistryInput(error));
    }
    {
        KVATPTextMessage m("session-1", 42, ts, "FIX", "8=FIX.4.2");
        // As with the peers above, the null entry counts towards the 3 that is passed, and it
        // stands between two real lines rather than at the end.
        const char* lines[] = {"35=D", nullptr, "10=000"};
        m.AddText(lines, 3);
        Write("registry_message", "text", RegistryInput(m));
    }
    {
        KVATPIdentMessage m(FullIdent());
        Write("registry_message", "ident", RegistryInput(m));
    }
    {
        // Passing sizeof gives 13 bytes: six letters, the inner zero, five letters and the closing
        // zero. A reader that treats this content as text would stop after the first six.
        const char bytes[] = "opaque\0bytes";
        KVATPUserMessage m(42, ts, "session-1", "layout", bytes, sizeof bytes);
        Write("registry_message", "user", RegistryInput(m));
        KVATPRoutableUserMessage post("layout", bytes, sizeof bytes, "session-1", ts, 42);
        Write("registry_message", "routable_user", RegistryInput(post));
        KVATPRoutableUserMessage notice("layout", bytes, sizeof bytes, 42, R::USER_LIST);
        Write("registry_message", "routable_user_notice", RegistryInput(notice));
    }
    {
        char command[] = "query";
        const char document[] = "<q><instrument>EUR/USD</instrument></q>";
        // One is taken off sizeof here, so the document goes out as 39 characters without its
        // closing zero, unlike the opaque bytes of the user message above.
        KVATPXMLMessage m(command, 9, KVATUDataBuf(document, sizeof document - 1));
        Write("registry_message", "xml", RegistryInput(m));
    }
    {
        // A batch of two copies, and one copy in a set of parts.
        KVATPTextMessage first("session-1", "FIX", "35=D");
        // The batch mixes a text message and a round trip message, so its copies differ in type
        // and length. They also differ in direction letter and in time, with the second one 1.25
        // seconds later.
        KVATPRoundTripMessage second(1772705702, 250);
        std::unique_ptr<KVATPSnoopMessage> batch(KVATPSnoopMessage::CreateMultipleMessage("v2"));
        batch->SetClientDesc("client");
        batch->SetServerDesc("server");
        batch->SetGMTTimeDiff(-60);
        batch->SetSender(0x0A010203u, 7001);
        batch->SetReceiver(0x0A010204u, 7002);
        (void)batch->AddNewMessage(first, 1772705702, 'C', 250);
        (void)batch->AddNewMessage(second, 1772705703, 'S', 500);
        Write("registry_message", "snoop_batch", RegistryInput(*batch));
        int count = 0;
        // Returns an array of messages and puts their number into count. Only the first part is
        // written, which needs at least one part to exist.
        KVATPSnoopMessage** parts = KVATPSnoopMessage::CreateMessageSet("v2", 'S', &first, count, "client", "server");
        Write("registry_message", "snoop_part", RegistryInput(*parts[0]));
        // Array and messages were allocated separately and belong to the caller: first each part
        // is deleted, then the array that held the pointers. The seed has to be written before
        // this loop.
        for (int i = 0; i < count; ++i)
            delete parts[i];
        delete[] parts;
    }
    {
        KVATPSetPasswordMessage m("session-1", "trader", "old", "new", "new", "hint");
        Write("registry_message", "set_password", RegistryInput(m));
    }
    {
        const char data[] = "GET /rates HTTP/1.1\r\n\r\n";
        KVATPHTTPMessage m(data, sizeof data - 1, 5, 6, "session-1", ts, 42, KVATPHTTPMessage::USER_DATA);
        Write("registry_message", "http", RegistryInput(m));
        KVATPHTTPMessage urls(42, KVATPHTTPMessage::ADD_URL_LIST, R::ALL_USERS);
        // The two entries differ in their optional parts. The first has only an address, and the
        // second also has a second text and permits external use.
        KVATPHTTPMessage::URL inside;
        inside.url = KVATUString("http://rates.example/");
        urls.AddURL(inside);
        KVATPHTTPMessage::URL outside;
        outside.url = KVATUString("http://news.example/");
        outside.secondText = KVATUString("news");
        outside.allowExternal = true;
        urls.AddURL(outside);
        Write("registry_message", "http_urls", RegistryInput(urls));
        KVATPHTTPMessage server(data, sizeof data - 1, 5, 6, ts, 42, KVATPHTTPMessage::SERVER_DATA);
        Write("registry_message", "http_server", RegistryInput(server));
    }
    {
        KVATPRoundTripMessage m(1772705702, 250);
        Write("registry_message", "round_trip", RegistryInput(m));
    }
    {
        using FTM = KVATPFileTransferMessage;
        // Create, chunk and complete describe one transfer: the announced size is 28, the chunk
        // carries the same 28 bytes and the checksum is computed over them. Changing the text
        // therefore keeps the three consistent, provided they all go on using this one string.
        const std::string bytes = "day,price\n1,1.0825\n2,1.0830\n";
        FTM create("reports/day.csv", FTM::CREATE_FILE, 5, nullptr);
        create.SetFileSize(static_cast<unsigned int>(bytes.size()));
        create.SetDataRate(64000);
        Write("registry_message", "file_transfer_create", RegistryInput(create));
        FTM chunk("reports/day.csv", FTM::WRITE_FILE_DATA, 5, nullptr);
        chunk.AddFileData(bytes.data(), static_cast<unsigned short>(bytes.size()), false);
        Write("registry_message", "file_transfer_data", RegistryInput(chunk));
        FTM complete("reports/day.csv", FTM::FILE_COMPLETE, 5, nullptr);
        complete.SetFileChecksum(KVATUChecksum::Generate(bytes.data(), static_cast<unsigned short>(bytes.size())));
        Write("registry_message", "file_transfer_complete", RegistryInput(complete));
    }
    {
        KVATPUserStatusMessage m("trader", "session-1", ts, 42);
        m.AddUserStatus(User("alice", 1));
        m.AddUserStatus(User("bob", 2));
        Write("registry_message", "user_status", RegistryInput(m));
    }
    {
        // Three forms of one command: a request without a status, a reply with a status of 0, and
        // a notice that names neither session nor user and carries only status and system.
        KVATPSystemCommandMessage request(7, "session-1", ts, 42, "trader");
        Write("registry_message", "system_command", RegistryInput(request));
        KVATPSystemCommandMessage reply(7, KVATPStatusInfo(0, "done"), "session-1", ts, 42, "trader");
        Write("registry_message", "system_command_reply", RegistryInput(reply));
        KVATPSystemCommandMessage all(7, KVATPStatusInfo(3, "halted"), 42);
        Write("registry_message", "system_command_all", RegistryInput(all));
    }
    {
        KVATPSetSessionMessage request(8, "session-2", "session-1", ts, 42, "trader", "10.1.2.4");
        Write("registry_message", "set_session", RegistryInput(request));
        KVATPSetSessionMessage reply(8, KVATPStatusInfo(0, "moved"), "session-2", "session-1", ts, 42, "trader",
                                     "10.1.2.4");
        Write("registry_message", "set_session_reply", RegistryInput(reply));
    }
    {
        using ES = KVEventServiceMessage;
        ES::Event event(ES::WARNING, "Pricing", "gw1.example", "Gateway", "feed delayed");
        // One route entry is put into the event before the message is built and a second is added
        // to the finished message, so both ways of supplying routes contribute to the same list.
        event.userName = KVATUString("trader");
        event.sessionId = KVATUString("session-1");
        event.routeInfos.append(ES::RouteInfo(ES::CMSERVER_INFO, KVATUString("10.1.2.5"), 3));
        ES m(event);
        m.AddRouteInfo(ES::RouteInfo(ES::SM_INFO, KVATUString("10.1.2.6"), 4));
        Write("registry_message", "event_service", RegistryInput(m));
    }
    {
        KVATPQuerySubscribeUserMessage question(4, "trader", "session-1");
        Write("registry_message", "query_subscribed_users", RegistryInput(question));
        // The answer uses the constructor that takes users, while the question above has none. The
        // two users have status 1 and 0, so both values appear in one list.
        KVTValSlist<KVATPUserInfo> users;
        users.append(User("alice", 1));
        users.append(User("bob", 0));
        KVATPQuerySubscribeUserMessage answer(4, "trader", "session-1", users);
        Write("registry_message", "query_subscribed_users_answer", RegistryInput(answer));
    }
    {
        KVATUStringDictionary<KVATPUserInfo> users;
        // The dictionary key and the name inside the record are both alice. The index operator
        // creates the entry, which the assignment then fills.
        users[KVATUString("alice")] = User("alice", 1);
        KVATPSubscribeUserMessage request(3, "trader", "session-1", users, ts, 42);
        Write("registry_message", "subscribe_users", RegistryInput(request));
        KVATPSubscribeUserMessage notice(42, 3);
        // A subscribed user with a session and two instruments is followed by one with a default
        // session id and no instruments, which puts an empty inner list behind a filled one.
        KVATPSubscribedUserDetails alice(KVATUString("alice"), KVATPTSSessionId(0x00040001u, 0x00400001u), 1);
        alice.addDominantInstrumentName("EUR/USD");
        alice.addDominantInstrumentName("USD/JPY");
        notice.AddSubscribedUserDetails(alice);
        notice.AddSubscribedUserDetails(KVATPSubscribedUserDetails(KVATUString("bob"), KVATPTSSessionId(), 0));
        Write("registry_message", "subscribe_users_notice", RegistryInput(notice));
    }
    {
        const KVFuzzComponentIdent identity;
        KVATPTraceRouteMessage m(KVATPTraceRouteMessage::ADMIN, ts, 42, "session-1", 12, R::SM_POST);
        m.AddComponentHop(identity, "in");
        m.AddComponentHop(identity, "out");
        Write("registry_message", "trace_route", RegistryInput(m));
        // The copy belongs to the caller and is made after both hops were added. The echo hop goes
        // only into the copy, and the original has already been written by then.
        std::unique_ptr<KVATPTraceRouteMessage> echo(m.MakeCopy(R::SM_NOTIFY));
        echo->AddComponentHop(identity, "echo");
        Write("registry_message", "trace_route_echo", RegistryInput(*echo));
        KVATPUserTraceRouteMessage user(ts, 42, "session-1", 13);
        user.SetMarketTraceId(KVATUString("EUR/USD"), KVATUString("probe"));
        user.AddComponentHop(identity, "in");
        Write("registry_message", "user_trace_route", RegistryInput(user));
    }
    {
        KVATPUserDetailsMessage m(2, "trader", "session-1", R::AM_POST);
        m.SetUserDetails(Details());
        Write("registry_message", "user_details", RegistryInput(m));
    }
    {
        KVATPDynamicComponentMessage m("Pricer", "1.2", static_cast<KVATPComponentMessage::ApplicationType>(4));
        m.SetProperty("FEEDS", "rates credit");
        m.SetIntegerProperty("PORT", 7002);
        m.SetBooleanProperty("ACTIVE", false);
        Write("registry_message", "dynamic_component", RegistryInput(m));
    }
}

// ------------------------------------------------------------------- records

void WriteRecord(KVFuzzRecord kind, const char* name, const KVATUByteStream& s)
{
    Write("record", name, std::string(1, static_cast<char>(kind)) + Bytes(s));
}

// Serialises the nested records on their own, so that their readers are reached without a message
// in between. Several blocks put two records into one stream, to show the reader where the first
// one ends.
void RecordSeeds()
{
    {
        KVATUByteStream s;
        // The same features are packed twice under two enclosing ids, so the stream holds a list
        // the reader wants together with one it has to pass over, whichever id it looks for.
        Features().serialise(s, KVATPFeatureInfo::FEATURE_SET);
        Features().serialise(s, KVATPFeatureInfo::USER_FEATURE_SET);
        WriteRecord(RECORD_FEATURE_SET, "feature_set", s);
    }
    {
        KVATUByteStream s;
        Identity().serialise(s);
        WriteRecord(RECORD_USER_ID_INFO, "user_id_info", s);
    }
    {
        KVATPUserInfo info(1, KVATUString("trader"), KVATUString("secret"), KVATUString("Full Name"), 2, 0x10, 77,
                           KVATUString("Bank"), KVATUString("BNK"), 3, 4, 0x1F);
        info.setUserRelationshipType(5);
        KVATUByteStream s;
        info.serialise(s);
        WriteRecord(RECORD_USER_INFO, "user_info", s);
    }
    {
        KVATPStringList small;
        small.append(KVATUString("one"));
        small.append(KVATUString("two"));
        KVATPStringList large;
        // Forty times the same 16 characters make 640 bytes of text, against six in the small
        // list. Both lists use the same pair of ids, so size is the only difference in their
        // treatment.
        for (int i = 0; i < 40; ++i)
            large.append(KVATUString("a repeated value"));
        KVATUByteStream s;
        small.serialise(0xFB50, 0xFB51, s);
        large.serialise(0xFB50, 0xFB51, s);
        WriteRecord(RECORD_STRING_LIST, "string_lists", s);
    }
    {
        KVATUByteStream s;
        Ident().serialiseApplicationIdent(s);
        // The length 9 is eight characters and the zero written in the literal, while the proxy
        // below has length 5 and no closing zero. A reader of these buffers has to cope with both.
        KVATUField(KVATPIdentInfo::IP_ADDRESS, "10.1.2.3\0", 9, true, KVATUField::Buffer) >> s;
        KVATUField(KVATPIdentInfo::CONNECTED_SM, "sm1.example:7001", KVATUField::String) >> s;
        KVATUField(KVATPIdentInfo::PROXY_ADDRESS, "proxy", 5, false, KVATUField::Buffer) >> s;
        KVATUField(KVATPIdentInfo::IDENT_SDK_VERSION_ID, 0x010413u, KVATUField::UInt32) >> s;
        WriteRecord(RECORD_IDENT_INFO, "ident_info", s);
        KVATUByteStream whole;
        FullIdent().serialise(whole);
        WriteRecord(RECORD_IDENT_INFO, "ident_info_whole", whole);
    }
    {
        KVATPAppReleaseInfo info;
        info.setVersionStatus(1);
        info.setUpgradeMethod(2);
        info.setSupportText(KVATUString("Call"));
        info.setCurrentVersionInfo(Version("client", 100, 0));
        info.setRequiredVersionInfo(Version("client", 100, 113));
        KVATUByteStream s;
        info.serialise(s);
        WriteRecord(RECORD_APP_RELEASE_INFO, "app_release_info", s);
    }
    {
        KVATUByteStream s;
        Version("client", 100, 113).serialise(KVATPAppReleaseInfo::APP_REQUIRED_VERSION_INFO, s);
        // A default-made version follows the full one, under the id for the current version, so
        // the stream also holds a record without values set.
        KVATPComponentVersionInfo().serialise(KVATPAppReleaseInfo::APP_CURRENT_VERSION_INFO, s);
        WriteRecord(RECORD_COMPONENT_VERSION, "component_versions", s);
    }
    {
        KVATUByteStream s;
        KVATPTradeSettings(1, 2).serialise(s);
        KVATPTradeSettings(0, 9).serialise(s);
        WriteRecord(RECORD_TRADE_SETTINGS, "trade_settings", s);
    }
    {
        KVATPDirectory directory("reports");
        directory.addDirectoryEntry(
            KVATPDirectoryEntry("day.csv", 1200, 1772700000, KVATPDirectoryEntry::FILE_TYPE_FILE));
        directory.addDirectoryEntry(
            KVATPDirectoryEntry("old", 0, 1772600000, KVATPDirectoryEntry::FILE_TYPE_DIRECTORY));
        KVATUByteStream s;
        directory.serialise(s);
        // This entry is serialised directly behind the directory and belongs to no directory, so
        // it appears outside the list that holds the other two.
        KVATPDirectoryEntry("single", 5, 1, KVATPDirectoryEntry::FILE_TYPE_FILE).serialise(s);
        WriteRecord(RECORD_DIRECTORY, "directory", s);
    }
    // Packs two hops, each wrapped in a list field of its own. The inner stream is declared inside
    // the loop so that it starts empty; otherwise the second field would contain the first hop as
    // well. Both trace records below share this.
    auto hops = [](KVATUByteStream& s) {
        for (const char* hopName : {"in", "out"}) {
            KVATUByteStream hop;
            Hop(hopName).Serialize(hop);
            KVATPField(KVATPTraceHopInfo::TRACEROUTE_HOP_LIST, hop, KVATUField::NotCompressed) >> s;
        }
    };
    {
        KVATUByteStream s;
        hops(s);
        WriteRecord(RECORD_TRACE_HOPS, "trace_hops", s);
    }
    {
        KVATUByteStream s;
        KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, 99u) >> s;
        KVATPField::String(KVATPMarketDataTrace::TRACEROUTE_TAG, "probe") >> s;
        KVATPTSSessionId(0x00030007u, 0x00300007u).Serialise(s);
        hops(s);
        WriteRecord(RECORD_MARKET_DATA_TRACE, "market_data_trace", s);
        // As a trading system sends it back in market data.
        KVATUByteStream sent;
        // This second form carries no tag, and its hops are packed by the message class instead of
        // by the lambda: one from a complete hop record and one from just two texts.
        KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, 13u) >> sent;
        KVATPTSSessionId(0x00030007u, 0x00300007u).Serialise(sent);
        KVATPUserTraceRouteMessage::PackMarketDataHop(Hop("in"), sent);
        KVATPUserTraceRouteMessage::PackMarketDataHop(KVATUString("Pricer"), KVATUString("out"), sent);
        WriteRecord(RECORD_MARKET_DATA_TRACE, "market_data_trace_sent", sent);
    }
    {
        KVATUByteStream s;
        KVATPTSSessionId(0x00030007u, 0x00300007u).Serialise(s);
        WriteRecord(RECORD_TRADING_SESSION_ID, "trading_session_id", s);
    }
    {
        KVATUByteStream s;
        // One field for each basic type, with values that expose a wrong width or sign: 65000 does
        // not fit a signed 16-bit number, -70000 needs more than 16 bits, and 4000000000 lies
        // above the signed 32-bit limit of 2147483647.
        KVATPField::Char(1, 'c') >> s;
        KVATPField::Byte(2, 0xFE) >> s;
        KVATPField::Int16(3, -2) >> s;
        KVATPField::UInt16(4, 65000) >> s;
        KVATPField::Int32(5, -70000) >> s;
        KVATPField::UInt32(6, 4000000000u) >> s;
        KVATPField::DateTime(7, 1772705702L) >> s;
        KVATPField::String(8, "text") >> s;
        KVATPField::Buffer(9, "bytes", 5, true) >> s;
        KVATPField::Decimal(10, -0.5) >> s;
        KVATUByteStream nested;
        KVATPField::String(11, "inner") >> nested;
        KVATPField(12, nested, KVATUField::NotCompressed) >> s;
        // The two last fields put flags on plain numbers, as in ProtocolSeeds(), so the record
        // reader meets them without a message header. The second has both flags set here.
        PackFlagged(s, KVATUField(0x0107, 5u, KVATUField::UInt32), KVATUField::ENCRYPTED_FLAG);
        PackFlagged(s, KVATUField(0x0108, 6u, KVATUField::UInt32),
                    KVATUField::ENCRYPTED_FLAG | KVATUField::COMPRESSED_FLAG);
        WriteRecord(RECORD_FIELD_VALUES, "field_values", s);
    }
    {
        KVATUByteStream s;
        Details().serialise(s);
        KVATPUserAttribute single("limit", "l", "risk");
        single.setValue(KVATUString("1000000"));
        single.serialise(s);
        WriteRecord(RECORD_USER_DETAILS, "user_details", s);
    }
}

// -------------------------------------------------------------------- sockets

const std::string kPreamble(OMBXLayerSocketFactory::Preamble(), OMBXLayerSocketFactory::PREAMBLE_LENGTH);

// What a peer whose number is `number` sends after the exchange when it means
// `plain`: the enciphering is an XOR, so deciphering the plain text with the
// peer's key gives the cipher text.
std::string Enciphered(OMBXLayerSocketPortal::SocketRole role, uint32_t number, const std::string& plain)
{
    // The plain text is placed where cipher text would arrive, behind the peer's number. XOR
    // undoes itself: with a key byte 0x0F, plain 0x41 reads as 0x4E, and when a socket later
    // receives 0x4E it gets 0x41 again. The role is that of the receiving side, the one the target
    // will play.
    KVMemorySocket wire(BigEndian(number) + plain);
    KVMemorySecureSocket reader(role, wire);
    // The exchange has to come first, since it takes the four bytes of the number off the wire and
    // sets up the key. Receiving before it would treat the number as data.
    reader.exchange();
    std::string out(plain.size(), '\0');
    // An empty text skips the read, and the result is then just the four bytes of the number.
    if (!plain.empty())
        (void)reader.recvAtLeast(&out[0], static_cast<int>(out.size()));
    return BigEndian(number) + out;
}

// What the server side sends when it accepts `offer` (its "OK" lines).
std::string ServerAnswer(const char* offer)
{
    // The pretend client already holds its offer as waiting input, closed by a line end, so the
    // server side can run to completion in one thread. What the server writes back collects in the
    // same object.
    KVMemorySocket client(std::string(offer) + "\n");
    OMBXLayerSocketFactory* factory = OMBXLayerSocketFactory::instance();
    try {
        const KVATUString type =
            factory->StartCreateSocket(OMBXLayerSocketPortal::SERVER, client, "OmbrixSecure Unsecure");
        OMBXLayerSocketPortal portal = factory->FinishCreateSocket(OMBXLayerSocketPortal::SERVER, client, type);
    } catch (const KVATUException&) {
        // The enciphered type's exchange has no system socket here; the
        // answer lines are sent before it.
    }
    // Read after the try block, so the lines sent before an exception are returned too.
    return client.sent();
}

// What the client side sends to offer `offer`, up to its wait for the answer.
std::string ClientOffer(const char* offer)
{
    // A peer with nothing to say: the client writes its offer, tries to read an answer and fails.
    // That failure is the expected end, and what was sent up to then is the result.
    KVMemorySocket server("");
    try {
        (void)OMBXLayerSocketFactory::instance()->StartCreateSocket(OMBXLayerSocketPortal::CLIENT, server, offer);
    } catch (const OMBXIOError&) {
        // No answer arrives.
    }
    return server.sent();
}

// The scenario byte decides which side and which list of types the target plays, so the bytes
// behind it have to come from the opposite side.
void WriteSocket(KVFuzzSocketScenario scenario, const char* name, const std::string& bytes)
{
    Write("socket", name, std::string(1, static_cast<char>(scenario)) + bytes);
}

void SocketSeeds()
{
    const std::string payload = "\x01\x02first message of the session";
    const std::string secureAnswer = ServerAnswer("OmbrixSecure");
    // A secure seed for a client has three parts in the order they arrive: the server's answer
    // lines, the peer's number and the enciphered payload. The number 0x100 goes out as 00 00 01
    // 00, so it also contains zero bytes.
    WriteSocket(SOCKET_CLIENT_BEST, "client_best_secure",
                secureAnswer + Enciphered(OMBXLayerSocketPortal::CLIENT, 0x00000100, payload));
    WriteSocket(SOCKET_CLIENT_SECURE, "client_secure",
                secureAnswer + Enciphered(OMBXLayerSocketPortal::CLIENT, 0x12345678, payload));
    // An unsecured connection has no number exchange, so the plain payload follows the answer
    // lines directly.
    WriteSocket(SOCKET_CLIENT_LIST, "client_unsecure", ServerAnswer("Unsecure") + payload);
    // The refusal is written out by hand, as the helper above is only asked for types the server
    // accepts. It ends the conversation, so no payload follows.
    WriteSocket(SOCKET_CLIENT_LIST, "client_refused",
                "ERROR\n- the server only supports the following security types: X\n");
    const std::string offer = ClientOffer("Unsecure OmbrixSecure");
    // The same recipe with the sides swapped: the client's offer comes first, and the payload is
    // enciphered for a receiver in the server role.
    WriteSocket(SOCKET_SERVER, "server_secure", offer + Enciphered(OMBXLayerSocketPortal::SERVER, 0x01020304, payload));
    WriteSocket(SOCKET_SERVER, "server_unsecure", ClientOffer("Unsecure") + payload);
    // Cutting as many characters as the preamble has leaves the bare list of offered types. The
    // offer must begin with the preamble for this to hit the right place.
    WriteSocket(SOCKET_SERVER_NO_PREAMBLE, "server_no_preamble",
                offer.substr(kPreamble.size()) + Enciphered(OMBXLayerSocketPortal::SERVER, 0xFFFFFFFF, payload));
}

// ---------------------------------------------------------------------- texts

void WriteText(KVFuzzText kind, const char* name, const std::string& text)
{
    Write("text", name, std::string(1, static_cast<char>(kind)) + text);
}

void TextSeeds()
{
    // Parsing and formatting again gives the text in the formatter's own spelling. The next seed
    // is typed in directly, because its hexadecimal and shortened spelling is not what such a
    // formatter would be expected to produce.
    WriteText(TEXT_DOTTED_QUAD, "dotted_quad", OMBXDottedQuad(OMBXParseDottedQuad("192.168.10.1")));
    WriteText(TEXT_DOTTED_QUAD, "dotted_quad_short_forms", "0x7f.1");
    WriteText(TEXT_DOTTED_QUAD, "address", OMBXDottedQuad(OMBXParseDottedQuad("10.0.0.2")) + ":7001");
    WriteText(TEXT_SESSION_ID, "session_id", KVATPTSSessionId(0x00030007u, 0x00300007u).AsString().std());
    // With the first number zero, the formatter is given an id that has only its second half.
    WriteText(TEXT_SESSION_ID, "session_id_legacy", KVATPTSSessionId(0u, 0x00300007u).AsString().std());

    // A profile written by the profile writer, then lines it reads but does
    // not write: comments, expansions, escapes and the compound values.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ombx-seed-writer";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "profile.ini").string();
    // The stream is a temporary that ends with this statement, which closes the file and flushes
    // it. The section line is therefore on disk before SetFile() opens the same path.
    std::ofstream(path, std::ios::trunc) << "[Session]\n";
    SDKIniFile profile;
    if (!profile.SetFile(path.c_str())) {
        std::fprintf(stderr, "cannot use %s\n", path.c_str());
        std::exit(1);
    }
    profile.SetProfString("Session", "Host", "sm1.example:7001");
    profile.SetProfInt("Session", "Timeout", 30);
    // The doubled backslash is C++ spelling; the profile receives a single one between the two
    // words.
    profile.SetProfString("Session", "Login", "trader\\secret");
    profile.SetProfString("Session", "Trace", "on");
    profile.SetProfString("Logs", "Directory", "%HOME%/logs");
    profile.SetProfString("Logs", "Level", "-3");
    // The profile is written to memory, so the scratch directory can be removed before the text is
    // used.
    std::ostringstream written;
    profile.WriteToStream(written, false);
    std::filesystem::remove_all(dir);
    // Comment lines with three different marks come before the written text. Escaped and Port are
    // appended without a section line and so belong to the section that was written last. The
    // value 65536 is one more than 16 bits can hold, Empty has no keys, and the final line has
    // blanks around its parts and a carriage return.
    WriteText(TEXT_INI_PROFILE, "ini_profile",
              "# comment\n! another\n; third\n" + written.str() +
                  "Escaped=a\\%b\\\\c %UNSET_NAME% 100%\nPort=65536\n\n[Empty]\n[Last]\nKey = value  \r\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Wrong usage returns 2 and a failed run 1, so a caller can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    g_corpus = argv[1];
    DiscardConsoleOutput();
    FixedClock clock;
    // The library keeps a pointer to the local clock, so it has to be installed before the first
    // message is built and the object has to live as long as seeds are being written.
    OMBXSetRealTimeSource(&clock);
    KVATPProtocol::Instance().RegisterMarketDataFields();
    RegisterFuzzNamespace();
    try {
        ProtocolSeeds();
        RegistrySeeds();
        SessionSeeds();
        RecordSeeds();
        SocketSeeds();
        TextSeeds();
        // The callbacks capture nothing; each fixes the target directory, and the seed function
        // supplies names and bytes. The trading callback differs, as it receives a message and
        // passes it through RegistryInput() first, and its files land beside those of
        // RegistrySeeds() and SessionSeeds().
        NotifySeeds([](const char* name, const std::string& bytes) { Write("notify_message", name, bytes); });
        DecoderSeeds([](const char* name, const std::string& bytes) { Write("decoder", name, bytes); });
        TradingSeeds([](const char* name, KVATPMessage& m) { Write("registry_message", name, RegistryInput(m)); });
        InboundFuzzSeeds([](const char* name, const std::string& bytes) { Write("inbound", name, bytes); });
        GiveupMatrixFuzzSeeds([](const char* name, const std::string& bytes) { Write("giveup_matrix", name, bytes); });
        FileDownloadFuzzSeeds([](const char* name, const std::string& bytes) { Write("file_download", name, bytes); });
    } catch (const KVATUException& e) {
        // An exception from the library ends the run at the seed that raised it. Files written
        // earlier stay, so the corpus may then hold a mixture of new and old seeds.
        std::fprintf(stderr, "seed writing failed: %s\n", e.GetText());
        return 1;
    }
    // Takes the pointer back before the clock goes out of scope at the end of main().
    OMBXSetRealTimeSource(nullptr);
    return 0;
}
