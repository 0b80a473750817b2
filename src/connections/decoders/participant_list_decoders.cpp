/*
 * Turns the binary participant records of a field into participant descriptors held by the
 * decoder. Each decode drops the old result, checks the field, works out the record size and
 * count, makes room, copies the raw records and then stores the list as the new result. The full
 * decodes also replace the raw identifier of each entry with a connection id and work out its
 * counterparty state, while the unsecured decode and the total stop at the raw values. The trade
 * decoder first merges two buffers by raw identifier, so it resolves identities only after the
 * merge. Errors in the arguments or in a length are thrown before the new result is stored.
 */
#include "connections/decoders/participant_list_decoders.h"

#include "api/descriptors/dealing_descriptors.h"
#include "engine/common/preferences.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/error_codes.h"
#include "utilities/errors/errors.h"

namespace {

// Every record holds at least the identifier, the size and the flag byte.
constexpr uint32_t MIN_RECORD_SIZE = 13;
constexpr uint32_t STANDARD_RECORD_SIZE = 13;
// Used when an extended list has no size prefix. Only the first 13 bytes of such a record are
// read; the other 3 are stepped over.
constexpr uint32_t EXTENDED_RECORD_SIZE = 16;
// Record sizes from which the extra value after the flag byte is read.
constexpr uint32_t STANDARD_EXTRA_FROM = 17;
// Extended records of 17 to 19 bytes could hold the extra value, but below this threshold it is
// left at 0.
constexpr uint32_t EXTENDED_EXTRA_FROM = 20;
constexpr uint32_t EXTRA_OFFSET = 13;
// No real record size reaches this: sizes come from a 16-bit prefix or the small defaults above.
// Passing it to Records::at therefore turns the extra value off.
constexpr uint32_t NO_EXTRA = 0xFFFFFFFFu;

// One record as sent, before its identifier is interpreted; the flag byte is needed for that, see
// SessionOf.
struct Record {
    uint32_t id;
    double size;
    uint8_t flags;
    uint32_t extra;
};

// The records of a list: where they start, how far apart and how many.
struct Records {
    KVATIByteReader bytes;
    uint32_t size;
    uint32_t count;

    // Needs i < count; Layout has made sure that count whole records fit the bytes. With size 17,
    // record 1 starts at byte 17: identifier at 17, size at 21, flag byte at 29 and extra value at
    // 30. Bytes beyond those are skipped, so longer records remain readable.
    Record at(uint32_t i, uint32_t extraFrom) const
    {
        // Widened before multiplying, so that the offset is computed in size_t and not in 32 bits.
        const size_t base = static_cast<size_t>(i) * size;
        return Record{bytes.U32(base), bytes.F64(base + 4), bytes.U8(base + 12),
                      size >= extraFrom ? bytes.U32(base + EXTRA_OFFSET) : 0};
    }
};

KVATIByteReader BufferOf(const KVATI_FIELD_DESC& f) { return KVATIByteReader(f.value.buffer.data, f.value.buffer.len); }

// The caller's text decides which buffer is blamed. An extended list 242 of 2 bytes, too short for
// a prefix and no multiple of 16, gives "Field 242 length 2 is invalid".
[[noreturn]] void ThrowLength(const char* what, unsigned short id, size_t length)
{
    throw KVATUException(KVATI_ERR_FIELD_DECODE, KVATUErr::ERROR,
                         KVATUErrStr(what) + id + " length " + static_cast<unsigned long>(length) + " is invalid");
}

// Records of `size` bytes over `body`; a size too small to hold a record, or
// a body that is not a whole number of records, is refused with the length of
// the field's whole value.
Records Layout(const KVATIByteReader& body, uint32_t size, const char* what, unsigned short id, size_t wholeLength)
{
    // The size test must come first: a prefix of 0 would otherwise divide by zero in the
    // remainder. An empty body passes and gives zero records, but its prefix still has to be at
    // least 13.
    if (size < MIN_RECORD_SIZE || body.length() % size != 0)
        ThrowLength(what, id, wholeLength);
    return Records{body, size, static_cast<uint32_t>(body.length() / size)};
}

// The record size, from the prefix when there is one, and the bytes after it.
Records PrefixedLayout(const KVATI_FIELD_DESC& f, bool prefixed, uint32_t defaultSize)
{
    // Errors report the length of the whole value, prefix included. A prefix of 17 in a value of
    // 36 bytes leaves 34 bytes, hence 2 records; without a prefix, 26 bytes at the default of 13
    // are also 2 records.
    const KVATIByteReader value = BufferOf(f);
    if (!prefixed)
        return Layout(value, defaultSize, "Field ", f.id, value.length());
    return Layout(value.From(2), value.U16(0), "Field ", f.id, value.length());
}

// The session setting, not the buffer, tells whether a prefix is there. A value too short for one
// counts as unprefixed: with 0 bytes it is an empty list, with 1 byte Layout refuses it.
bool StandardPrefix(const KVATITradingSessionInfo& ts, const KVATI_FIELD_DESC& f)
{
    return ts.IsInternalTradeControlFlagSet(KVATIDecode::EXTENDED_PARTICIPANT_LISTS_ENABLED) &&
           f.value.buffer.data != nullptr && f.value.buffer.len >= 2;
}

// The flag byte chooses between two readings of the same four bytes: as the first of two words
// with the second 0, or as a single word. It has to be called while FLAG_ID_WORD is still in the
// flags, because the decoders clear that bit afterwards.
KVATPTSSessionId SessionOf(uint32_t identifier, uint32_t flags)
{
    if (flags & KVATIDecode::FLAG_ID_WORD)
        return KVATPTSSessionId(identifier, 0u);
    return KVATPTSSessionId(identifier);
}

// With give-up enabled a missing classification is an error here, so the fallback of 0 in
// ClassificationOf is reached only when give-up is off.
void CheckClassification(const KVATITradingSessionInfo& ts, const KVATI_DECODE_DATA_DESC& data)
{
    if (ts.IsGiveupEnabled() && data.classification == nullptr)
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             "Cannot decode - instrument classification not specified");
}

// Decides whether the entries get room for extended info. It must agree with what the later steps
// expect to fill in.
bool WantsExtendedInfo(const KVATIDecode& d, const KVATILegalEntityMap* legalEntities)
{
    return d.GetComponentType() == KVATIDecode::COMPONENT_SESSION_IDS || legalEntities != nullptr;
}

// Callers return early for an empty list, so count is above 0 here and null entries mean that the
// allocation failed.
void ThrowIfUnallocated(const KVATI_PARTICIPANT_LIST_DESC& list, uint32_t count)
{
    if (list.entries == nullptr)
        throw KVATUException(KVATI_ERR_FIELD_DECODE, KVATUErr::ERROR,
                             KVATUErrStr("Failed to allocate memory for ") + count + " participants");
}

// Writes the raw values and leaves extInfo alone, since that pointer belongs to the allocation.
// The raw identifier sits in connectionId until the row is resolved, and the trade merge compares
// on it. The size is a separate argument so that the merge can pass 0 or a running sum.
void SetEntry(KVATI_PARTICIPANT_DESC& e, const Record& r, double size)
{
    e.connectionId = r.id;
    e.size = size;
    e.flags = r.flags;
    e.extValue = r.extra;
    e.counterpartyState = KVATIDecode::STATE_NOT_APPLICABLE;
    e.reserved = 0;
}

// Splits a trade side into the two values that CalcCounterpartyState takes. Bid and buy fill both,
// ask and sell fill only the second and leave the first 0, and other values give 0 for both.
void SidesOf(uint8_t side, uint8_t& side1, uint8_t& side2)
{
    switch (side) {
    case KVATI_ACTION_BID:
    case KVATI_ACTION_BUY: side1 = side2 = side; break;
    case KVATI_ACTION_ASK:
    case KVATI_ACTION_SELL:
        side1 = 0;
        side2 = side;
        break;
    default: side1 = side2 = 0; break;
    }
}

uint16_t ClassificationOf(const KVATI_DECODE_DATA_DESC& data)
{
    return data.classification ? data.classification->classificationId : 0;
}

}  // namespace

// ---------------------------------------------------------------- standard list

KVATIDecodeList::KVATIDecodeList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                 const KVATITradingSessionInfo& tradingSession, KVATIUserIdCache& userIds,
                                 KVATISubscribedConnectionManager& subscribed)
    : KVATIDecode(fieldId, userSession, tradingSession), m_userIds(userIds), m_subscribed(subscribed)
{
}

KVATIDecodeList::~KVATIDecodeList() { ReleaseParticipantList(m_list); }

// Room from an earlier decode is tracked in m_capacity, which is passed along with the list on
// every call.
void KVATIDecodeList::Allocate(uint32_t count, bool extended)
{
    AllocateParticipantList(m_list, m_capacity, count, extended);
    ThrowIfUnallocated(m_list, count);
}

// The previous result is invalidated before anything is checked, so after an exception no result
// of an earlier field is left to be taken for this one.
void KVATIDecodeList::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                             const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound)
{
    InvalidateResult();
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::Buffer);
    CheckClassification(m_tradingSession, data);
    const Records records = PrefixedLayout(f, StandardPrefix(m_tradingSession, f), STANDARD_RECORD_SIZE);
    // An empty list is a valid result, not an error. Returning here keeps ThrowIfUnallocated from
    // seeing a count of 0.
    if (records.count == 0) {
        m_list.count = 0;
        StoreResult(&m_list);
        return;
    }
    Allocate(records.count, WantsExtendedInfo(*this, legalEntities));
    const uint8_t side = mapToTradeSide(f.id);
    for (uint32_t i = 0; i < records.count; ++i) {
        const Record r = records.at(i, STANDARD_EXTRA_FROM);
        KVATI_PARTICIPANT_DESC& e = m_list.entries[i];
        SetEntry(e, r, r.size);
        // SessionOf is given the flags from the record, because CalculateRow clears FLAG_ID_WORD
        // in the entry.
        CalculateRow(e, SessionOf(r.id, r.flags), data, matrix, legalEntities, preference, compound, side);
    }
    StoreResult(&m_list);
}

// Expects an entry already filled by SetEntry, with the participant built from its raw identifier
// and flags. The connection id must be set before the counterparty state, which takes it as input.
void KVATIDecodeList::CalculateRow(KVATI_PARTICIPANT_DESC& entry, const KVATPTSSessionId& participant,
                                   const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                                   const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference,
                                   bool compound, uint8_t side)
{
    CalcExtendedInfo(entry.extInfo, legalEntities, participant);
    // The bit only says how the identifier was encoded, which the participant already reflects, so
    // it is not passed on in the result.
    entry.flags &= ~FLAG_ID_WORD;
    if (compound)
        entry.flags &= ~FLAG_COMPOUND;
    // Read once, so that the user id cache and the subscribed user lookup below follow the same
    // setting within a row.
    const bool multiUser = KVATIPreferences::instance().multiUserDecodeEnabled();
    entry.connectionId =
        CalcConnectionId(participant, m_tradingSession.getTSSessionId(), m_tradingSession.getConnectionId(),
                         m_tradingSession.getTradingSystemId(), preference, multiUser ? &m_userIds : nullptr);
    // Needs an instrument name as well as multi-user decoding; without either, the subscribed user
    // information is not worked out.
    if (data.instrumentName != nullptr && multiUser)
        CalcSubscribedUserInfo(entry, participant, m_subscribed, KVATUString(data.instrumentName));
    uint8_t side1, side2;
    SidesOf(side, side1, side2);
    entry.counterpartyState = CalcCounterpartyState(m_tradingSession.IsGiveupEnabled(), participant, matrix, side1,
                                                    side2, entry.connectionId, ClassificationOf(data));
}

// Shares the layout rules and the buffer with Decode, so each call replaces the result of the
// other. It skips the classification check because it works out no counterparty state.
void KVATIDecodeList::DecodeUnsecure(const KVATI_FIELD_DESC* field)
{
    InvalidateResult();
    const KVATI_FIELD_DESC& f = CheckField(field, KVATUField::Buffer);
    const Records records = PrefixedLayout(f, StandardPrefix(m_tradingSession, f), STANDARD_RECORD_SIZE);
    if (records.count == 0) {
        m_list.count = 0;
        StoreResult(&m_list);
        return;
    }
    // There is no legal entity map here, so only the component type can ask for extended info.
    Allocate(records.count, GetComponentType() == COMPONENT_SESSION_IDS);
    for (uint32_t i = 0; i < records.count; ++i) {
        const Record r = records.at(i, STANDARD_EXTRA_FROM);
        KVATI_PARTICIPANT_DESC& e = m_list.entries[i];
        SetEntry(e, r, r.size);
        // Nothing here says who the participant is: no earlier decode's
        // identity may stay behind.
        if (e.extInfo != nullptr)
            *e.extInfo = KVATIParticipantExtInfo();
    }
    StoreResult(&m_list);
}

// ---------------------------------------------------------------- trade list

KVATIDecodeTradeList::KVATIDecodeTradeList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                           const KVATITradingSessionInfo& tradingSession, KVATIUserIdCache& userIds,
                                           KVATISubscribedConnectionManager& subscribed)
    : KVATIDecodeList(fieldId, userSession, tradingSession, userIds, subscribed)
{
}

// Merges in three passes: copy the reference participants with size 0, add the trades to them or
// append new ones, then resolve every row. With references 5 and 7 and trades 7 for 100, 9 for 50
// and 7 for 25, the result is 5 with 0, 7 with 125 and 9 with 50. Matching has to be done on raw
// identifiers, so rows are not resolved before the last pass.
void KVATIDecodeTradeList::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                                  const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference,
                                  bool compound)
{
    InvalidateResult();
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::Buffer);
    CheckClassification(m_tradingSession, data);
    // At most one reference field is accepted, and a count of 1 needs a pointer to go with it.
    if (data.numReferenceFields > 1 || (data.numReferenceFields == 1 && data.referenceFields == nullptr))
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             "Invalid number of reference fields for participant list decode");
    const KVATI_FIELD_DESC* reference = data.numReferenceFields == 1 ? data.referenceFields : nullptr;
    if (reference != nullptr) {
        if (!KVATPProtocol::IsStandardParticipantList(reference->id))
            throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                                 "Reference field must be another participant list");
        if (reference->type != KVATUField::Buffer)
            throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                                 KVATUErrStr("Field ") + reference->id + " is not of type Buffer");
    }

    // The trade buffer decides the record size for both; the reference's own
    // prefix is skipped unread.
    const bool prefixed = StandardPrefix(m_tradingSession, f);
    const KVATIByteReader tradeValue = BufferOf(f);
    const KVATIByteReader referenceValue = reference ? BufferOf(*reference) : KVATIByteReader(nullptr, 0);
    const uint32_t size = prefixed ? tradeValue.U16(0) : STANDARD_RECORD_SIZE;
    // Checked before the reference is laid out, so the shared size is known to be at least 13 by
    // then.
    const Records trades =
        Layout(prefixed ? tradeValue.From(2) : tradeValue, size, "Field ", f.id, tradeValue.length());
    // A single byte is too short to hold a prefix and is passed on as it is; Layout then refuses
    // it as no whole record.
    const KVATIByteReader referenceBody =
        prefixed && referenceValue.length() >= 2 ? referenceValue.From(2) : referenceValue;
    const Records references =
        reference ? Layout(referenceBody, size, "Reference field ", reference->id, referenceValue.length())
                  : Records{referenceBody, size, 0};

    // An upper bound: the example above makes room for 5 entries and uses 3. Trades that match an
    // entry need no slot of their own.
    const uint32_t total = references.count + trades.count;
    if (total == 0) {
        m_list.count = 0;
        StoreResult(&m_list);
        return;
    }
    Allocate(total, WantsExtendedInfo(*this, legalEntities));
    for (uint32_t j = 0; j < references.count; ++j)
        SetEntry(m_list.entries[j], references.at(j, STANDARD_EXTRA_FROM), 0.0);
    // Entries below used belong to this result. Slots from used on have not been written by this
    // decode.
    uint32_t used = references.count;
    for (uint32_t i = 0; i < trades.count; ++i) {
        const Record r = trades.at(i, STANDARD_EXTRA_FROM);
        uint32_t target = 0;
        // Linear search that stops at the first entry with the same raw identifier; ending at used
        // means that the participant is new.
        while (target < used && m_list.entries[target].connectionId != r.id)
            ++target;
        KVATI_PARTICIPANT_DESC& e = m_list.entries[target];
        // The size of a slot at used is not read, since it is not part of this result yet.
        const double before = target < used ? e.size : 0.0;
        if (target == used)
            ++used;
        // Overwrites the whole entry, so a matched participant takes its flags and extra value
        // from the trade, and from the latest one if there are several.
        SetEntry(e, r, before + r.size);
    }
    // Shrinks the list to the merged entries, so the spare slots are not shown.
    m_list.count = used;
    for (uint32_t i = 0; i < used; ++i) {
        KVATI_PARTICIPANT_DESC& e = m_list.entries[i];
        // SessionOf reads the raw identifier and flags while the arguments are being built, before
        // CalculateRow replaces both. The side is given as 0, not derived from the field id.
        CalculateRow(e, SessionOf(e.connectionId, e.flags), data, matrix, legalEntities, preference, compound, 0);
    }
    StoreResult(&m_list);
}

// ---------------------------------------------------------------- extended list

KVATIDecodeExtList::KVATIDecodeExtList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                       const KVATITradingSessionInfo& tradingSession)
    : KVATIDecode(fieldId, userSession, tradingSession)
{
}

KVATIDecodeExtList::~KVATIDecodeExtList() { ReleaseParticipantList(m_list); }

// Follows the steps of the standard list but uses neither the user id cache nor subscribed users,
// and leaves FLAG_COMPOUND as sent because the compound argument is ignored.
void KVATIDecodeExtList::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference,
                                bool /*compound*/)
{
    InvalidateResult();
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::Buffer);
    CheckClassification(m_tradingSession, data);
    // No session setting is asked: 3 bytes or more are taken to start with a prefix. An empty
    // value gives an empty list, while 1 or 2 bytes fail the check against the default size of 16.
    const bool prefixed = f.value.buffer.data != nullptr && f.value.buffer.len >= 3;
    const Records records = PrefixedLayout(f, prefixed, EXTENDED_RECORD_SIZE);
    if (records.count == 0) {
        m_list.count = 0;
        StoreResult(&m_list);
        return;
    }
    AllocateParticipantList(m_list, m_capacity, records.count, WantsExtendedInfo(*this, legalEntities));
    ThrowIfUnallocated(m_list, records.count);
    uint8_t side1, side2;
    // The sides depend only on the field id, so they are worked out once for the whole list.
    SidesOf(mapToTradeSide(f.id), side1, side2);
    for (uint32_t i = 0; i < records.count; ++i) {
        const Record r = records.at(i, EXTENDED_EXTRA_FROM);
        KVATI_PARTICIPANT_DESC& e = m_list.entries[i];
        SetEntry(e, r, r.size);
        const KVATPTSSessionId participant = SessionOf(r.id, r.flags);
        CalcExtendedInfo(e.extInfo, legalEntities, participant);
        // Cleared only after SessionOf has used the bit through r.flags.
        e.flags &= ~FLAG_ID_WORD;
        e.connectionId =
            CalcConnectionId(participant, m_tradingSession.getTSSessionId(), m_tradingSession.getConnectionId(),
                             m_tradingSession.getTradingSystemId(), preference, nullptr);
        e.counterpartyState = CalcCounterpartyState(m_tradingSession.IsGiveupEnabled(), participant, matrix, side1,
                                                    side2, e.connectionId, ClassificationOf(data));
    }
    StoreResult(&m_list);
}

// ---------------------------------------------------------------- total

KVATIDecodeListTotal::KVATIDecodeListTotal(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                           const KVATITradingSessionInfo& tradingSession)
    : KVATIDecode(fieldId, userSession, tradingSession), m_list{0, &m_entry}, m_entry()
{
}

// Adds the records up in the single built-in entry, so nothing is allocated. Sizes 10, 20 and 5
// give one entry of 35. No counterparty state is worked out, which is why a classification is not
// demanded.
void KVATIDecodeListTotal::Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* /*matrix*/,
                                  const KVATILegalEntityMap* /*legalEntities*/, ConnectionIdPreference /*preference*/,
                                  bool /*compound*/)
{
    InvalidateResult();
    // The sum starts from a fresh entry; otherwise it would carry on from the previous decode.
    m_entry = KVATI_PARTICIPANT_DESC();
    m_list.count = 0;
    m_list.entries = &m_entry;
    const KVATI_FIELD_DESC& f = CheckField(data.field, KVATUField::Buffer);
    const Records records = PrefixedLayout(f, StandardPrefix(m_tradingSession, f), STANDARD_RECORD_SIZE);
    const KVATPTSSessionId& own = m_tradingSession.getTSSessionId();
    for (uint32_t i = 0; i < records.count; ++i) {
        const Record r = records.at(i, NO_EXTRA);
        m_entry.size += r.size;
        // The identifier is taken in its one-word form whatever the flag byte says. If no record
        // matches, connectionId keeps its initial value.
        if (KVATPTSSessionId(r.id) == own)
            m_entry.connectionId = r.id;
    }
    // For an empty list the count stays 0 although entries still points at the built-in entry, so
    // callers have to go by the count.
    if (records.count > 0)
        m_list.count = 1;
    StoreResult(&m_list);
}
