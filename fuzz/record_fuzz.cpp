// Hands received fields to the value records that messages carry, one record
// kind per input: the first byte chooses the record, the rest is a list of
// fields (their count is computed, as a received nested list would give it).
// Every top-level field goes to the record's decoder, the market-data trace
// reads the whole list; then the record is filled into its interface
// descriptor, copied, printed and packed again, and what it packs is decoded
// once more. The market-trace manager reads the same list as the value of a
// market-data field and must find in it the trace read from the list. Any
// crash, sanitizer report or broken check is a finding.

#include "fuzz_support.h"
#include "record_readers.h"

#include "protocol/core/field_value.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/app_release_info.h"
#include "protocol/session/component_version_info.h"
#include "protocol/session/directory_listing.h"
#include "protocol/session/feature_info.h"
#include "protocol/session/ident_info.h"
#include "protocol/session/market_trace_manager.h"
#include "protocol/session/trace_records.h"
#include "protocol/session/user_records.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Calls take(f) for every field of the list; a malformed field ends it.
void EachField(KVATUByteStream& s, const std::function<void(KVATPField&)>& take)
{
    s.Start();
    while (s.GetIndex() < s.GetNumFields()) {
        KVATPField f;
        try {
            f << s;
        } catch (const KVATUException&) {
            return;
        }
        try {
            take(f);
        } catch (const KVATUException&) {
            // A nested list that does not read; the record keeps what it read.
        }
    }
}

// Packing may find no room (10004); what was packed is read back.
void Repack(const std::function<void(KVATUByteStream&)>& pack, const std::function<void(KVATPField&)>& take)
{
    KVATUByteStream out;
    try {
        pack(out);
    } catch (const KVATUException&) {
        return;
    }
    KVATUByteStream back(out.GetData(), out.GetStreamSize(), out.GetNumFields());
    EachField(back, take);
}

void FeatureSet(KVATUByteStream& s)
{
    KVATPFeatureSetInfo set;
    auto take = [&set](KVATPField& f) { (void)set.decode(f); };
    EachField(s, take);
    ReadFeatureSet(set);
    KVATPFeatureSetInfo copy(set);
    (void)copy.getTradingInfo().haveInfo();
    KVATPFeatureSetInfo again;
    Repack([&](KVATUByteStream& out) { set.serialise(out, KVATPFeatureInfo::FEATURE_SET); },
           [&again](KVATPField& f) { (void)again.decode(f); });
}

void UserIdInfo(KVATUByteStream& s)
{
    KVATPUserIdInfo info;
    EachField(s, [&info](KVATPField& f) { (void)info.decode(f); });
    KVATPUserIdInfo copy(info);
    ReadUserIdInfo(copy);
    KVATPUserIdInfo again;
    Repack([&](KVATUByteStream& out) { info.serialise(out); }, [&again](KVATPField& f) { (void)again.decode(f); });
}

void UserInfo(KVATUByteStream& s)
{
    KVATPUserInfo info;
    EachField(s, [&info](KVATPField& f) {
        KVATPUserInfo whole(f);
        Touch(whole.getLegalEntityName());
        (void)info.decode(f);
    });
    ReadUserInfo(info);
    KVATPUserInfo again;
    Repack([&](KVATUByteStream& out) { info.serialise(out); }, [&again](KVATPField& f) { (void)again.decode(f); });
}

void StringList(KVATUByteStream& s)
{
    KVATPStringList list;
    EachField(s, [&list](KVATPField& f) { (void)list.decode(f); });
    KVATI_STRING_LIST_DESC* clone = list.cloneStruct();
    for (uint32_t i = 0; clone != nullptr && i < clone->count; ++i)
        Touch(clone->strings[i]);
    KVATPStringList fromDesc(*clone);
    KVATPStringList::destroyStruct(clone);
    KVATPUserAttribute attribute("name", "key", "group");
    attribute.setValueList(fromDesc);
    KVATPUserAttribute copy(attribute);
    std::ostringstream os;
    copy.getValueList()->writeToStream(os);
    KVATPStringList again;
    Repack([&](KVATUByteStream& out) { list.serialise(0xFB50, 0xFB51, out); },
           [&again](KVATPField& f) { (void)again.decode(f); });
}

void IdentInfo(KVATUByteStream& s)
{
    KVATPIdentInfo ident("default");
    EachField(s, [&ident](KVATPField& f) { (void)ident.decode(f); });
    ReadIdentInfo(ident);
    KVATPIdentInfo application;
    Repack([&](KVATUByteStream& out) { ident.serialiseApplicationIdent(out); },
           [&application](KVATPField& f) { (void)application.decode(f); });
    KVATPIdentInfo whole;
    Repack([&](KVATUByteStream& out) { ident.serialise(out); }, [&whole](KVATPField& f) { (void)whole.decode(f); });
    whole.setEmptyStrings("none");
    ReadIdentInfo(whole);
}

void AppReleaseInfo(KVATUByteStream& s)
{
    KVATPAppReleaseInfo info;
    EachField(s, [&info](KVATPField& f) { (void)info.decodeField(f); });
    KVATI_APP_RELEASE_INFO_DESC d;
    std::memset(&d, 0, sizeof d);
    info.fill(d);
    Touch(d.currentVersion);
    Touch(d.requiredVersion);
    Touch(d.supportSosText);
    info.release(d);
    KVATPAppReleaseInfo again(info);
    Repack([&](KVATUByteStream& out) { info.serialise(out); }, [&again](KVATPField& f) { (void)again.decodeField(f); });
}

void ComponentVersion(KVATUByteStream& s)
{
    KVATPComponentVersionInfo version;
    EachField(s, [&version](KVATPField& f) { version.decode(f); });
    KVATI_COMPONENT_VERSION_DESC d;
    std::memset(&d, 0, sizeof d);
    version.fill(d);
    Touch(d);
    version.release(d);
    KVATPComponentVersionInfo again;
    Repack([&](KVATUByteStream& out) { version.serialise(KVATPAppReleaseInfo::APP_CURRENT_VERSION_INFO, out); },
           [&again](KVATPField& f) { again.decode(f); });
}

void TradeSettings(KVATUByteStream& s)
{
    KVATPTradeSettings settings;
    EachField(s, [&settings](KVATPField& f) { (void)settings.decode(f); });
    KVATPTradeSettings again;
    Repack([&](KVATUByteStream& out) { settings.serialise(out); }, [&again](KVATPField& f) { (void)again.decode(f); });
}

void Directory(KVATUByteStream& s)
{
    KVATPDirectory directory("");
    EachField(s, [&directory](KVATPField& f) {
        KVATPDirectory whole(f);
        KVATPDirectoryEntry entry(f);
        Touch(entry.getName());
        if (whole.getName().empty())
            (void)directory.decode(f);
        else
            directory = whole;
    });
    KVTPtrSlist<KVATPDirectoryEntry> listing = directory.getListing();
    for (const auto* n = listing.head; n != nullptr; n = n->next)
        Touch(n->value->getName());
    Repack([&](KVATUByteStream& out) { directory.serialise(out); }, [](KVATPField& f) { KVATPDirectory back(f); });
}

void TraceHops(KVATUByteStream& s)
{
    EachField(s, [](KVATPField& f) {
        KVATPTraceHopInfo hop;
        if (!hop.Decode(f))
            return;
        Touch(hop.GetTimeStamp());
        (void)hop.GetEpochMilliseconds();
        KVATPTraceHopInfo copy(hop);
        KVATUByteStream out;
        try {
            copy.Serialize(out);
        } catch (const KVATUException&) {
        }
    });
}

void MarketDataTrace(KVATUByteStream& s)
{
    s.Start();
    KVATPMarketDataTrace trace(s);
    Touch(trace.GetInstrumentName());
    Touch(trace.GetUserTag());
    (void)trace.GetTSSessionId().AsString();
    for (const auto* n = trace.GetHopList().head; n != nullptr; n = n->next)
        Touch(n->value->GetTimeStamp());
    (void)trace.Decode(s);

    // The list as the value of a market-data field: the trace read from it
    // once is found in it when expected, and one of another sequence number
    // is not.
    const KVATPMarketDataTrace once(s);
    std::unique_ptr<KVATPFieldValue> value;
    try {
        value.reset(KVATPFieldValue::create(
            KVATPField(KVATPUserMarketTraceManager::TRACEROUTE_INFO, s, KVATUField::NotCompressed)));
    } catch (const KVATUException&) {
        return;  // too large for a nested list
    }
    if (!value)
        return;
    KVATPUserMarketTraceManager& manager = KVATPUserMarketTraceManager::Instance();
    const unsigned int key = 42;
    manager.RegisterMarketTrace(key, once.GetTSSessionId(), once.GetTraceSequenceNumber());
    if (!manager.IsMarketTraceExpected(key, *value))
        __builtin_trap();
    manager.RegisterMarketTrace(key, once.GetTSSessionId(), once.GetTraceSequenceNumber() + 1);
    if (manager.IsMarketTraceExpected(key, *value))
        __builtin_trap();
    if (manager.IsMarketTraceExpected(key + 1, *value))
        __builtin_trap();
}

void TradingSessionId(KVATUByteStream& s)
{
    KVATPTSSessionId id;
    EachField(s, [&id](KVATPField& f) { (void)id.Decode(f); });
    (void)id.GetEntityId();
    (void)id.GetUserId();
    (void)KVATPTSSessionId::hash(id);
    (void)(id == KVATPTSSessionId(id.AsString().c_str()));
    KVATPTSSessionId again;
    Repack([&](KVATUByteStream& out) { id.Serialise(out); }, [&again](KVATPField& f) { (void)again.Decode(f); });
}

void FieldValues(KVATUByteStream& s)
{
    EachField(s, [](KVATPField& f) {
        std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(f));
        if (!v)
            return;
        std::ostringstream os;
        os << *v;
        std::unique_ptr<KVATPFieldValue> again(KVATPFieldValue::create(v->field()));
        (void)KVATPUserMarketTraceManager::Instance().IsMarketTraceExpected(42, *v);
    });
}

// A field is offered to the details and, as a single attribute, to an
// attribute of its own.
void UserDetails(KVATUByteStream& s)
{
    KVATPUserDetails details;
    EachField(s, [&details](KVATPField& f) {
        KVATPUserAttribute attribute;
        if (attribute.decode(f)) {
            KVATI_USER_ATTRIBUTE_DESC d;
            attribute.fill(d);
            Touch(d.name);
            if (d.allowedValues != nullptr)
                Touch(*d.allowedValues);
            KVATPUserAttribute::release(d);
            std::ostringstream os;
            attribute.writeToStream(os);
        }
        (void)details.decode(f);
    });
    ReadUserDetails(details);
    KVATPUserDetails again;
    Repack([&](KVATUByteStream& out) { details.serialise(out); }, [&again](KVATPField& f) { (void)again.decode(f); });
    ReadUserDetails(again);
}

// In the order of KVFuzzRecord.
using Record = void (*)(KVATUByteStream&);
const Record kRecords[] = {
    FeatureSet,    UserIdInfo, UserInfo,  StringList,      IdentInfo,        AppReleaseInfo, ComponentVersion,
    TradeSettings, Directory,  TraceHops, MarketDataTrace, TradingSessionId, FieldValues,    UserDetails,
};
static_assert(sizeof kRecords / sizeof kRecords[0] == RECORD_KINDS, "one decoder per record kind");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    if (size < 1)
        return 0;
    // A copy the decoders may decipher in place.
    std::vector<char> body(data + 1, data + size);
    if (body.size() > KVATUByteStream::MAX_DATA_SIZE)
        body.resize(KVATUByteStream::MAX_DATA_SIZE);
    size_t used = 0;
    const unsigned short fields = CountFields(body.data(), body.size(), used);
    KVATUByteStream s(body.data(), static_cast<unsigned int>(body.size()), fields);
    kRecords[data[0] % RECORD_KINDS](s);
    return 0;
}
