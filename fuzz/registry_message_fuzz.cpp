// Reads its input as one received message of a registered type: the first
// byte chooses the type (a row of the message catalogue), the second is the
// header's flags, the rest is the body; the header's field count and data
// size are computed from the body, so the fuzzer works on bodies rather than
// on headers (the protocol and wire targets take raw headers). The message is
// built as the registry's class for its type, restored and decoded as the
// inbound thread does, and every getter that decodes is called, the getters of
// its own class included, down to the records and descriptors they fill. It is
// also printed, cloned and filtered, gets a field appended (so the body decodes
// again from scratch) and is packed for sending. A namespace is registered, so
// extended messages decode their sub-messages. Any crash or sanitizer report
// is a finding.

#include "fuzz_support.h"
#include "fuzz_namespace.h"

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
#include "protocol/session/extended_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/trace_route_message.h"
#include "utilities/errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

KVATPProtocol& Registry()
{
    static KVATPProtocol& registry = [] () -> KVATPProtocol& {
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
    const KVATPIdentInfo& ident = m.GetIdent();
    Touch(ident.appCompany());
    Touch(ident.sdkHostIPAddress());
    Touch(ident.sdkProxyAddress());
    (void)m.GetTradeSettings().priorityFollowRule();
}

void ReadSystemReply(KVATPSystemReplyMessage& m)
{
    (void)m.GetCmd();
    Touch(m.GetStatusInfo().getText());
    (void)m.GetNumTradingSystems();
    for (auto* n = m.GetTradingSystems().head; n != nullptr; n = n->next) {
        KVATPTradingSystemDetails copy(*n->value);
        Touch(copy.description);
        KVATI_FEATURE_LIST_DESC list{0, nullptr};
        copy.featureSetInfo.fill(list);
        for (uint32_t i = 0; i < list.count; ++i)
            Touch(list.features[i].featureName);
        copy.featureSetInfo.clear(list);
    }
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

void ReadFileTransfer(KVATPFileTransferMessage& m)
{
    const KVATPDirectory* directory = m.GetDirectory();
    if (directory == nullptr)
        return;
    Touch(directory->getName());
    KVATPDirectory copy(*directory);
    KVTPtrSlist<KVATPDirectoryEntry> listing = copy.getListing();
    for (const auto* n = listing.head; n != nullptr; n = n->next)
        Touch(n->value->getName());
}

void ReadTraceRoute(KVATPTraceRouteMessage& m)
{
    (void)m.GetHopCount();
    (void)m.GetTraceSequenceNumber();
    for (const auto* n = m.GetHopList().head; n != nullptr; n = n->next) {
        Touch(n->value->GetTimeStamp());
        (void)n->value->GetEpochMilliseconds();
        Touch(n->value->HopName());
    }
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

// Calls Read when the message is of class M.
template <class M, void (*Read)(M&)>
void ReadAs(KVATPMessage& m)
{
    if (M* c = dynamic_cast<M*>(&m))
        Read(*c);
}

using Reader = void (*)(KVATPMessage&);
const Reader kReaders[] = {
    ReadAs<KVATPConnectReplyMessage, ReadConnectReply>,
    ReadAs<KVATPConnectMessage, ReadConnect>,
    ReadAs<KVATPSystemReplyMessage, ReadSystemReply>,
    ReadAs<KVATPDisconnectMessage, ReadDisconnect>,
    ReadAs<KVATPApplicationPropertyMessage, ReadApplicationProperties>,
    ReadAs<KVATPComponentMessage, ReadComponent>,
    ReadAs<KVATPAppReleaseMessage, ReadAppRelease>,
    ReadAs<KVATPFileTransferMessage, ReadFileTransfer>,
    ReadAs<KVATPTraceRouteMessage, ReadTraceRoute>,
    ReadAs<KVATPCompressedDataMessage, ReadCompressedData>,
    ReadAs<KVATPExtendedMessage, ReadExtended>,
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
    ReadOwnClass(m);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    Registry();
    RegisterFuzzNamespace();
    if (size < 2)
        return 0;
    const KVATPMessageCatalogue::Rows rows = KVATPMessageCatalogue::Entries();
    const unsigned short type = rows.entries[data[0] % rows.count].id;
    std::unique_ptr<KVATPMessage> m =
        ReceivedMessage(type, data[1], reinterpret_cast<const char*>(data + 2), size - 2);
    if (m)
        Exercise(*m);
    return 0;
}
