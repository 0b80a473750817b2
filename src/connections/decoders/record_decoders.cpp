/*
 * Builds descriptors from nested field lists and, for an instrument name, from cached market data.
 * The nested decoders walk the packed fields and copy the wanted ones into a struct or into
 * vectors; the others look the instrument up and have it, or a stored trace, fill the result. A
 * wrong argument is thrown to the caller, whereas bad content or an unknown instrument mostly ends
 * in an empty result that is stored all the same. Results point into members of the decoder, so
 * they last only until its next decode. For that reason the result pointers are reset together
 * with the vectors behind them.
 */
#include "connections/decoders/record_decoders.h"

#include "protocol/core/field_value.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/error_codes.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Calls fn(field) for each of the `numFields` fields packed in the bytes,
// deciphered into `kept`. Unlike a lenient walk, a list that declares more
// fields than its bytes hold throws KVATUException (10004) at the first
// missing one, so that the caller can drop the whole result.
template <class Fn>
void ForEachDeclaredField(const char* data, uint16_t length, uint16_t numFields, KVATPKeptBytes& kept, Fn fn)
{
    // A declared count of 0 is valid and calls fn for nothing; the stream is not even set up.
    if (numFields == 0)
        return;
    // Null data is given length 0, so the first declared field is already missing whatever the
    // length said.
    KVATUByteStream s(data, data ? length : 0, numFields);
    s.Start();
    for (unsigned int i = 0; i < numFields; ++i) {
        KVATPField g;
        g << s;
        // Runs before fn, so callers see the deciphered field. The kept bytes must live as long as
        // any pointer that fn takes out of the field.
        KVATPDecipherInto(g, kept);
        fn(static_cast<const KVATPField&>(g));
    }
}

bool HasData(const KVATI_FIELD_DESC& f) { return f.value.stream.data != nullptr && f.value.stream.len > 0; }

[[noreturn]] void ThrowInvalid(unsigned short id, const char* text)
{
    throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR, KVATUErrStr("Field ") + id + text);
}

// The instrument name of a String field; a null text is refused.
const char* InstrumentNameOf(const KVATI_FIELD_DESC& f)
{
    // Runs before any lookup, so the decoders that work by instrument name never search with a
    // null name.
    if (f.value.str == nullptr)
        ThrowInvalid(f.id, " is not a valid string");
    return f.value.str;
}

// The eight bytes of a decimal or a 64-bit field; false for any other type.
bool EightByteValue(const KVATPField& f, KVATI_MATURITY_VALUE& out)
{
    // Writes the union member that belongs to the type. On false nothing is written, and the
    // maturity decoder drops its whole list.
    switch (f.Type()) {
    case KVATUField::Decimal: out.d = f.Data().d; return true;
    case KVATUField::Int64: out.i64 = f.Data().i64; return true;
    case KVATUField::UInt64: out.u64 = f.Data().u64; return true;
    default: return false;
    }
}

// Ends a record-list decode with the empty result.
struct EmptyResult {};

}  // namespace

// ---------------------------------------------------------------- nested records

KVATIDecodeNestedRecord::KVATIDecodeNestedRecord(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                                 const KVATITradingSessionInfo& tradingSession, void* result,
                                                 size_t size, const KVATINestedMember* members, size_t memberCount,
                                                 unsigned int minFields, const size_t* stateOffset)
    : KVATIDecode(fieldId, userSession, tradingSession), m_resultStruct(result), m_size(size), m_members(members),
      m_memberCount(memberCount), m_minFields(minFields), m_stateOffset(stateOffset)
{
}

// Gives the state that is stored when nothing could be decoded. The kept bytes go too, as they
// belong to the previous field.
void KVATIDecodeNestedRecord::reset()
{
    m_kept.clear();
    std::memset(m_resultStruct, 0, m_size);
    if (m_stateOffset != nullptr) {
        const uint32_t absent = 1;
        // Copied in after the memset, which would wipe it. The state member therefore reads 1
        // until a field with its id is decoded, so a missing state can be told from one sent as 0.
        std::memcpy(static_cast<char*>(m_resultStruct) + *m_stateOffset, &absent, sizeof absent);
    }
}

// Driven by a member table, so the derived classes supply only a struct, a table and limits.
// Unlisted fields are ignored, a repeated field overwrites the earlier value, and a listed one
// that is missing keeps its reset value.
void KVATIDecodeNestedRecord::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView*,
                                     const KVATILegalEntityMap*, ConnectionIdPreference, bool)
{
    // Both steps come before the checks, so a refused field leaves neither a stored result nor old
    // values in the struct.
    InvalidateResult();
    reset();
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::ByteStream);
    if (!HasData(f))
        ThrowInvalid(f.id, " is not a valid bytestream");
    // Counts the declared fields, not those that match a member: four unknown fields satisfy a
    // minimum of 4 and give a result with just the reset values.
    if (f.value.stream.numFields < m_minFields)
        ThrowInvalid(f.id, " encoding is not valid");
    try {
        // The struct is reached only by byte offset, so it must be plain data; memcpy writes each
        // member without needing its type.
        char* base = static_cast<char*>(m_resultStruct);
        ForEachDeclaredField(f.value.stream.data, f.value.stream.len, f.value.stream.numFields, m_kept,
                             [&](const KVATPField& g) {
                                 // The loop goes on after a match, so one field can fill several
                                 // members if the table lists its id more than once.
                                 for (size_t i = 0; i < m_memberCount; ++i) {
                                     const KVATINestedMember& m = m_members[i];
                                     if (m.fieldId != g.Id())
                                         continue;
                                     // A member is set only from a type that can carry it.
                                     if (m.kind == KVATINestedMember::DECIMAL && g.Type() == KVATUField::Decimal) {
                                         const double d = g.Data().d;
                                         std::memcpy(base + m.offset, &d, sizeof d);
                                     } else if (m.kind == KVATINestedMember::BYTE && KVATPIsIntegerField(g)) {
                                         // Keeps only the low 8 bits: a value of 300 is stored as
                                         // 44.
                                         const uint8_t b = static_cast<uint8_t>(KVATPNumberOfField(g));
                                         std::memcpy(base + m.offset, &b, sizeof b);
                                     } else if (m.kind == KVATINestedMember::NUMBER) {
                                         // The type is not tested here; the conversion is left to
                                         // ValueUInt32Safe.
                                         const uint32_t n = g.ValueUInt32Safe();
                                         std::memcpy(base + m.offset, &n, sizeof n);
                                     }
                                 }
                             });
    } catch (const KVATUException&) {
        // Values copied before the failure are dropped as well. If five fields are declared and
        // the bytes end after three, the result is the reset struct and not a half-filled one.
        reset();
    }
    StoreResult(m_resultStruct);
}

namespace {

// Each row ties a field id to a member and to the kind that fixes how many bytes are copied: a
// double, one byte or 32 bits. The kind must match the width of the member, or a neighbour would
// be overwritten.
const KVATINestedMember kPriceBoundaryMembers[] = {
    {42, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, high)},
    {582, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, highYield)},
    {510, KVATINestedMember::BYTE, offsetof(KVATI_PRICE_BOUNDARY_DESC, highIndicator)},
    {43, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, low)},
    {583, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, lowYield)},
    {511, KVATINestedMember::BYTE, offsetof(KVATI_PRICE_BOUNDARY_DESC, lowIndicator)},
    {41, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, open)},
    {580, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, openYield)},
    {44, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, close)},
    {581, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_BOUNDARY_DESC, closeYield)},
    {0xFB53, KVATINestedMember::NUMBER, offsetof(KVATI_PRICE_BOUNDARY_DESC, tradingSessionState)},
};
// A named constant and not a literal, because the base class keeps a pointer to it, which must
// stay valid as long as the decoder.
const size_t kPriceBoundaryState = offsetof(KVATI_PRICE_BOUNDARY_DESC, tradingSessionState);

const KVATINestedMember kNetChangeMembers[] = {
    {228, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_NET_CHANGE_DESC, netChange)},
    {589, KVATINestedMember::DECIMAL, offsetof(KVATI_PRICE_NET_CHANGE_DESC, netChangeYield)},
};

const KVATINestedMember kVWAMembers[] = {
    {520, KVATINestedMember::DECIMAL, offsetof(KVATI_VWA_BOUNDARY_DESC, vwap)},
    {662, KVATINestedMember::DECIMAL, offsetof(KVATI_VWA_BOUNDARY_DESC, vway)},
    {663, KVATINestedMember::DECIMAL, offsetof(KVATI_VWA_BOUNDARY_DESC, netChangeVwap)},
    {664, KVATINestedMember::DECIMAL, offsetof(KVATI_VWA_BOUNDARY_DESC, netChangeVway)},
    {0xFC1F, KVATINestedMember::NUMBER, offsetof(KVATI_VWA_BOUNDARY_DESC, timestampGmt)},
    {0xFC20, KVATINestedMember::NUMBER, offsetof(KVATI_VWA_BOUNDARY_DESC, timestampMs)},
    {0xFB53, KVATINestedMember::NUMBER, offsetof(KVATI_VWA_BOUNDARY_DESC, tradingSessionState)},
};
const size_t kVWAState = offsetof(KVATI_VWA_BOUNDARY_DESC, tradingSessionState);

// Takes the length from the array type at compile time, so adding a row to a table needs no second
// change.
template <size_t N>
constexpr size_t CountOf(const KVATINestedMember (&)[N])
{
    return N;
}

}  // namespace

// The base class gets the address of m_result before that member is constructed. That is fine as
// long as its constructor only stores the pointer, which it does. At least 4 declared fields are
// required.
KVATIDecodePriceBoundaryDesc::KVATIDecodePriceBoundaryDesc(unsigned short fieldId,
                                                           const KVATIUserSessionInfo& userSession,
                                                           const KVATITradingSessionInfo& tradingSession)
    : KVATIDecodeNestedRecord(fieldId, userSession, tradingSession, &m_result, sizeof m_result, kPriceBoundaryMembers,
                              CountOf(kPriceBoundaryMembers), 4, &kPriceBoundaryState),
      m_result()
{
}

// This struct has no state member, so the null offset makes reset leave plain zeros. At least 2
// declared fields are required.
KVATIDecodePriceNetChangeDesc::KVATIDecodePriceNetChangeDesc(unsigned short fieldId,
                                                             const KVATIUserSessionInfo& userSession,
                                                             const KVATITradingSessionInfo& tradingSession)
    : KVATIDecodeNestedRecord(fieldId, userSession, tradingSession, &m_result, sizeof m_result, kNetChangeMembers,
                              CountOf(kNetChangeMembers), 2, nullptr),
      m_result()
{
}

// At least 4 declared fields are required, although the table has 7 members; the others may be
// missing.
KVATIDecodeVWABoundaryDesc::KVATIDecodeVWABoundaryDesc(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                                       const KVATITradingSessionInfo& tradingSession)
    : KVATIDecodeNestedRecord(fieldId, userSession, tradingSession, &m_result, sizeof m_result, kVWAMembers,
                              CountOf(kVWAMembers), 4, &kVWAState),
      m_result()
{
}

// ---------------------------------------------------------------- maturity list

KVATIDecodeZIZIMaturityList::KVATIDecodeZIZIMaturityList(unsigned short fieldId,
                                                         const KVATIUserSessionInfo& userSession,
                                                         const KVATITradingSessionInfo& tradingSession)
    : KVATIDecode(fieldId, userSession, tradingSession)
{
}

// Result pointers are dropped before the memory they point at: groups refer to items, and item
// texts may refer to the kept bytes.
void KVATIDecodeZIZIMaturityList::releaseList()
{
    m_result.count = 0;
    m_result.groups = nullptr;
    m_groups.clear();
    m_items.clear();
    m_kept.clear();
}

// Reads a flat list by position, ignoring the field ids: group count, then for each group an id,
// an item count and that many triples of id, text and value. Two groups with one item and none
// take 1 + 2 + 3 + 2 = 8 fields. A broken layout gives an empty list, not an exception.
void KVATIDecodeZIZIMaturityList::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView*,
                                         const KVATILegalEntityMap*, ConnectionIdPreference, bool)
{
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::ByteStream);
    if (!HasData(f))
        ThrowInvalid(f.id, " is not a valid bytestream");
    // Comes after the argument checks, so a refused field does not reach this point and the
    // earlier list is not released.
    releaseList();
    InvalidateResult();
    try {
        // The fields by position: each count is checked against the fields
        // still to come before anything is made for it.
        std::vector<KVATPField> fields;
        fields.reserve(f.value.stream.numFields);
        // All fields are unpacked first, so that the number still to come is known when a count is
        // read.
        ForEachDeclaredField(f.value.stream.data, f.value.stream.len, f.value.stream.numFields, m_kept,
                             [&](const KVATPField& g) { fields.push_back(g); });
        size_t next = 0;
        auto remaining = [&] { return fields.size() - next; };
        if (remaining() < 1)
            throw EmptyResult();
        const uint32_t groups = fields[next++].ValueUInt32Safe();
        // Each group needs at least an id and an item count. The product is formed in 64 bits,
        // since 0x80000000 * 2 would wrap to 0 in 32 bits and pass. In the example above, 2 * 2 =
        // 4 is within the 7 fields left.
        if (static_cast<uint64_t>(groups) * 2 > remaining())
            throw EmptyResult();
        m_groups.assign(groups, KVATI_MATURITY_GROUP_DESC());
        // Both outer vectors get their full size here and are not resized later in this decode, so
        // pointers taken from them below stay good.
        m_items.resize(groups);
        for (uint32_t g = 0; g < groups; ++g) {
            // The items of earlier groups may have used the fields the first
            // bound counted for this one.
            if (remaining() < 2)
                throw EmptyResult();
            KVATI_MATURITY_GROUP_DESC& group = m_groups[g];
            group.id = fields[next++].ValueUInt32Safe();
            const uint32_t items = fields[next++].ValueUInt32Safe();
            // An item takes three fields. With 5 fields left, 1 item passes (3) and 2 do not (6).
            // The 64-bit product again keeps a huge count from wrapping to a small one.
            if (static_cast<uint64_t>(items) * 3 > remaining())
                throw EmptyResult();
            m_items[g].assign(items, KVATI_MATURITY_ITEM_DESC());
            for (uint32_t i = 0; i < items; ++i) {
                KVATI_MATURITY_ITEM_DESC& item = m_items[g][i];
                item.id = fields[next++].ValueUInt32Safe();
                const KVATPField& text = fields[next++];
                // The value field is consumed only if the text has the right type. A mismatch
                // abandons the whole list, so the position reached no longer matters.
                if (text.Type() != KVATUField::String || !EightByteValue(fields[next++], item.value))
                    throw EmptyResult();
                // Only the pointer is stored, which is why m_kept is a member and outlives this
                // call.
                item.text = text.Data().str;
            }
            // Count and pointer are set once every item is complete; an empty group gets a null
            // pointer.
            group.count = items;
            group.items = items ? m_items[g].data() : nullptr;
        }
        // The result is connected last, so until then it still shows the empty list left by
        // releaseList.
        m_result.count = groups;
        m_result.groups = groups ? m_groups.data() : nullptr;
    } catch (const EmptyResult&) {
        // EmptyResult is thrown only inside this try block, to leave the nested loops in one step.
        releaseList();
    } catch (const KVATUException&) {
        releaseList();
    } catch (const std::bad_alloc&) {
        releaseList();
    }
    StoreResult(&m_result);
}

// ---------------------------------------------------------------- compound list

KVATIDecodeCompoundInstList::KVATIDecodeCompoundInstList(unsigned short fieldId,
                                                         const KVATIUserSessionInfo& userSession,
                                                         const KVATITradingSessionInfo& tradingSession)
    : KVATIDecode(fieldId, userSession, tradingSession)
{
}

// Items are dropped before the kept bytes, because their names may point into them.
void KVATIDecodeCompoundInstList::releaseList()
{
    m_result.count = 0;
    m_result.chainDisplayRules = 0;
    m_result.items = nullptr;
    m_items.clear();
    m_kept.clear();
}

// Each usable INST_SPEC field becomes one item, in the order of the stream; other ids are skipped,
// apart from the display rules. Two specifications and one rules field give a count of 2 with the
// rules set.
void KVATIDecodeCompoundInstList::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView*,
                                         const KVATILegalEntityMap*, ConnectionIdPreference, bool)
{
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::ByteStream);
    if (!HasData(f))
        ThrowInvalid(f.id, "is not a valid bytestream");
    releaseList();
    InvalidateResult();
    try {
        ForEachDeclaredField(
            f.value.stream.data, f.value.stream.len, f.value.stream.numFields, m_kept, [&](const KVATPField& g) {
                // If the field is repeated, the last value stays.
                if (g.Id() == CHAIN_DISPLAY_RULES) {
                    m_result.chainDisplayRules = g.ValueUInt32Safe();
                    return;
                }
                // Only a nested list is opened as an instrument.
                if (g.Id() != INST_SPEC || g.Type() != KVATUField::ByteStream)
                    return;
                // Declared here so that it lives as long as spec is used, as the list that is
                // returned may rest on it.
                KVATPField scratch;
                const KVATPField* spec = KVATPPlainList(g, m_kept, scratch);
                // Thrown inside the try block below, so the caller sees an empty list and no
                // exception. One bad specification thus discards the instruments already read.
                if (spec == nullptr || spec->Data().stream.data == nullptr || spec->Data().stream.len == 0)
                    ThrowInvalid(INST_SPEC, "is invalid");
                // An instrument that lacks one of the two fields is still listed, with 0 as its
                // trading system or a null name.
                KVATI_COMPOUND_INST_DESC item = {0, nullptr};
                // Uses the same kept bytes as the outer walk, so names from all the instruments
                // live until the next release.
                ForEachDeclaredField(spec->Data().stream.data, spec->Data().stream.len, spec->Data().stream.numFields,
                                     m_kept, [&](const KVATPField& h) {
                                         if (h.Id() == TS_ID)
                                             item.tradingSystemId = h.ValueUInt32Safe();
                                         else if (h.Id() == INSTNAME && h.Type() == KVATUField::String)
                                             item.instrumentName = h.Data().str;
                                     });
                try {
                    m_items.push_back(item);
                } catch (const std::bad_alloc&) {
                    // The item is left out; the others stay.
                }
            });
        // Taken only after the walk, since push_back may move the array while items are still
        // being added. The count includes just the items that were stored.
        m_result.count = static_cast<uint32_t>(m_items.size());
        m_result.items = m_items.empty() ? nullptr : m_items.data();
    } catch (const KVATUException&) {
        releaseList();
    }
    StoreResult(&m_result);
}

// ---------------------------------------------------------------- availability

KVATIDecodeAvailabilityDesc::KVATIDecodeAvailabilityDesc(unsigned short fieldId,
                                                         const KVATIUserSessionInfo& userSession,
                                                         const KVATITradingSessionInfo& tradingSession,
                                                         KVATITradingSystemMarketData& marketData,
                                                         KVATISubscribedConnectionManager& /*subscribed*/)
    : KVATIDecode(fieldId, userSession, tradingSession), m_result(), m_marketData(marketData)
{
}

// Assigns a fresh value, so it serves both as the start of a decode and as the answer when the
// lookup fails.
void KVATIDecodeAvailabilityDesc::reset() { m_result = KVATI_MARKET_AVAILABILITY_DESC(); }

// The field carries an instrument name, and the answer comes from the cached market data, seen
// from this connection's own trading session.
void KVATIDecodeAvailabilityDesc::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView*,
                                         const KVATILegalEntityMap*, ConnectionIdPreference, bool)
{
    InvalidateResult();
    reset();
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::String);
    const char* name = InstrumentNameOf(f);
    try {
        // Fills m_result in place, so an exception may leave it partly written; the handlers reset
        // it for that reason.
        m_marketData.getInstrumentByName(name).calculateAvailability(m_tradingSession.getTSSessionId(), m_result);
    } catch (const KVATUException&) {
        reset();
    } catch (const KVATITradingSystemMarketData::InstrumentNameUnknown&) {
        // An unknown instrument is not an error for the caller: the result is stored in its reset
        // state.
        reset();
    }
    StoreResult(&m_result);
}

// ---------------------------------------------------------------- multi-user availability

struct KVATIDecodeAvailabilityMultiUser::Visit {
    // Carries the decoder and the instrument through the untyped pointer of the cache callback. It
    // lives on the stack of Decode, so it is valid only while the cache is being walked.
    KVATIDecodeAvailabilityMultiUser& decoder;
    KVATIInstrumentMarketData& instrument;
};

KVATIDecodeAvailabilityMultiUser::KVATIDecodeAvailabilityMultiUser(
    unsigned short fieldId, const KVATIUserSessionInfo& userSession, const KVATITradingSessionInfo& tradingSession,
    KVATITradingSystemMarketData& marketData, KVATIUserIdCache& userIds, KVATISubscribedConnectionManager& subscribed)
    : KVATIDecode(fieldId, userSession, tradingSession), m_marketData(marketData), m_userIds(userIds),
      m_subscribed(subscribed)
{
}

// Grows but never shrinks, so repeated decodes reuse the array. When it has to grow, the old array
// is released first and the result pointer becomes null; the caller must run clear afterwards to
// connect the new one.
void KVATIDecodeAvailabilityMultiUser::resize(uint32_t n)
{
    if (n > m_items.size()) {
        destroy();
        m_items.assign(n, KVATI_USER_AVAILABILITY_DESC());
    }
}

// Resets every slot and not only the used ones, because fill overwrites slots without clearing
// them first. The array itself is kept for reuse.
void KVATIDecodeAvailabilityMultiUser::clear()
{
    for (KVATI_USER_AVAILABILITY_DESC& item : m_items)
        item = KVATI_USER_AVAILABILITY_DESC();
    m_result.count = 0;
    m_result.items = m_items.empty() ? nullptr : m_items.data();
}

// Swapping with an empty vector gives the memory back, which vector::clear need not do.
void KVATIDecodeAvailabilityMultiUser::destroy()
{
    std::vector<KVATI_USER_AVAILABILITY_DESC>().swap(m_items);
    m_result.count = 0;
    m_result.items = nullptr;
}

// The count serves as the index of the next free slot, so the result has no gaps even when users
// are skipped.
void KVATIDecodeAvailabilityMultiUser::fill(uint32_t localId, const KVATPTSSessionId& id,
                                            KVATIInstrumentMarketData& instrument)
{
    // The array was sized from an earlier count of the cache entries. Should more visits come than
    // slots were made, the surplus is dropped instead of written past the end.
    if (m_result.count >= m_items.size())
        return;
    KVATI_USER_AVAILABILITY_DESC& item = m_items[m_result.count];
    item.localUserId = localId;
    instrument.calculateAvailability(id, item.availability);
    // Raised only after the calculation, so a slot is counted only once it is complete.
    ++m_result.count;
}

// Called by the cache for an entry with its local id and session. Users that are not subscribed or
// not visible are skipped, so the final count can be below the number of cache entries: 5 entries
// with 2 hidden users give 3 items.
void KVATIDecodeAvailabilityMultiUser::visitUser(const int& localId, KVATPTSSessionId& id, void* v)
{
    Visit& visit = *static_cast<Visit*>(v);
    KVATISubscribedUserConnection* user = nullptr;
    if (visit.decoder.m_subscribed.find(id, user) && user != nullptr &&
        KVATISubscribedUserSession::isVisible(user->getUserInfo()))
        visit.decoder.fill(static_cast<uint32_t>(localId), id, visit.instrument);
}

// Gives one availability per visible subscribed user for the named instrument. The argument checks
// come before InvalidateResult, so a refused field does not get as far as changing the earlier
// result.
void KVATIDecodeAvailabilityMultiUser::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView*,
                                              const KVATILegalEntityMap*, ConnectionIdPreference, bool)
{
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::String);
    const char* name = InstrumentNameOf(f);
    InvalidateResult();
    try {
        const uint32_t n = m_userIds.entries();
        // Needed for the case of no cached users: the steps below are skipped and the stored list
        // must have count 0. The name is not looked up then.
        clear();
        if (n > 0) {
            resize(n);
            // Runs again because resize may have replaced the array; this sets m_result.items to
            // the current one before it is filled.
            clear();
            // The lookup comes before the lock is taken, so an unknown name leaves without having
            // held it.
            Visit visit{*this, m_marketData.getInstrumentByName(name)};
            // Held until the walk is finished, because visitUser looks users up in m_subscribed
            // and then goes on using the connection it found.
            KVMutexLockGuard guard(m_subscribed.getLock());
            m_userIds.applyToKeyAndValue(&KVATIDecodeAvailabilityMultiUser::visitUser, &visit);
        }
    } catch (const KVATUException&) {
        // Drops the array along with a possibly half-filled result; the next decode allocates
        // again.
        destroy();
    } catch (const std::bad_alloc&) {
        destroy();
    } catch (const KVATITradingSystemMarketData::InstrumentNameUnknown&) {
        // Only the name was wrong, so the array is kept for the next decode and the list is just
        // emptied.
        clear();
    }
    StoreResult(&m_result);
}

// ---------------------------------------------------------------- trace route

KVATIDecodeMarketTraceRoute::KVATIDecodeMarketTraceRoute(unsigned short fieldId,
                                                         const KVATIUserSessionInfo& userSession,
                                                         const KVATITradingSessionInfo& tradingSession,
                                                         KVATITradingSystemMarketData& marketData)
    : KVATIDecode(fieldId, userSession, tradingSession), m_marketData(marketData)
{
}

// Leaves m_trace as it is; only the hop array and the result that points into it are emptied.
void KVATIDecodeMarketTraceRoute::reset()
{
    m_hops.clear();
    m_result = KVATI_MARKET_TRACE_ROUTE_DESC();
}

// The array gets its full size in one step, so the pointer stored in the result stays good while
// the hops are filled in.
void KVATIDecodeMarketTraceRoute::allocate(uint32_t n)
{
    m_hops.assign(n, KVATI_TRACE_HOP_DESC());
    m_result.numHops = n;
    m_result.hops = n ? m_hops.data() : nullptr;
}

// The field names an instrument; the trace itself comes from that instrument's cached
// TRACEROUTE_INFO field. If that field is missing, is not a byte stream or has no data, the stored
// result stays in its reset state.
void KVATIDecodeMarketTraceRoute::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView*,
                                         const KVATILegalEntityMap*, ConnectionIdPreference, bool)
{
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::String);
    const char* name = InstrumentNameOf(f);
    InvalidateResult();
    reset();
    try {
        KVATIInstrumentMarketData& instrument = m_marketData.getInstrumentByName(name);
        const KVATPFieldValue* info = instrument.field(TRACEROUTE_INFO);
        // An empty description stands in for a missing field, so that its type can be examined
        // without using a null pointer.
        const KVATI_FIELD_DESC value = info ? info->field() : KVATI_FIELD_DESC();
        if (info != nullptr && value.type == KVATUField::ByteStream && value.value.stream.data != nullptr) {
            KVATUByteStream s(value.value.stream.data, value.value.stream.len, value.value.stream.numFields);
            m_trace.Decode(s);
            // Held by reference, so the count and the tail read below include the hop that is
            // added next.
            const KVTPtrSlist<KVATPTraceHopInfo>& hops = m_trace.GetHopList();
            if (hops.count > 0) {
                // Adds this API as the last stop, but only to a trace that already has hops. It
                // must come before allocate, which sizes the array from the list: 3 hops received
                // make 4 in the result.
                m_trace.AddHop("OMBX_API", "MARKET_DATA");
                allocate(hops.count);
                uint32_t i = 0;
                for (const KVSListNode<KVATPTraceHopInfo*>* node = hops.head; node != nullptr; node = node->next) {
                    const KVATPTraceHopInfo& hop = *node->value;
                    KVATI_TRACE_HOP_DESC& out = m_hops[i++];
                    // Only the pointers to the texts are stored, not copies, so m_trace must not
                    // change while the result is in use.
                    out.component = hop.Component().c_str();
                    out.hopName = hop.HopName().c_str();
                    out.utcSeconds = static_cast<uint32_t>(hop.GetUtcSeconds());
                    out.milliseconds = hop.GetUtcMilliSeconds();
                }
                // Time from the first hop to the last: 1000 ms at the head and 1250 ms at the tail
                // give 250.
                m_result.latencyMs = static_cast<uint32_t>(hops.tail->value->GetEpochMilliseconds() -
                                                           hops.head->value->GetEpochMilliseconds());
                // Points at the text of the caller's field, so it is good only as long as that
                // field is.
                m_result.instrumentName = name;
            }
            // Outside the hop test, so a trace without hops still reports its tag and sequence
            // number.
            m_result.userTag = m_trace.GetUserTag().c_str();
            m_result.traceSequenceNumber = m_trace.GetTraceSequenceNumber();
        }
    } catch (const KVATUErr&) {
        // A failure at any step, even after hops were copied, drops everything; the reset result
        // is then stored as usual.
        reset();
    } catch (const std::exception&) {
        reset();
    }
    StoreResult(&m_result);
}
