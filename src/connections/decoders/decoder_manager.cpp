/*
 * Maps a field id to the decoder class that handles it, makes decoders on demand and owns them in
 * a list. A constant table is searched by one lookup, which both the decodability test and the
 * creation step use. Creation packs the manager's references into a small struct, calls the maker
 * of the matching row and puts the new decoder in the list before handing it out. It does not look
 * for an existing decoder of the same id, so the search among the kept ones has to come first.
 */
#include "connections/decoders/decoder_manager.h"

#include "connections/decoders/participant_list_decoders.h"
#include "connections/decoders/record_decoders.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/error_codes.h"
#include "utilities/errors/errors.h"

#include <memory>
#include <new>

namespace {

// Lets makers whose decoders need different collaborators share one signature. It lives only for
// one createDecoder call; the makers pass on the references in it, not the struct itself.
// createDecoder fills it by position, so the order of the members matters.
struct Context {
    KVATITradingSystemMarketData& marketData;
    KVATIUserIdCache& userIds;
    KVATISubscribedConnectionManager& subscribed;
    const KVATITradingSessionInfo& ts;
    const KVATIUserSessionInfo& us;
};

typedef KVATIDecode* (*Make)(unsigned short id, const Context& c);

template <class D>
KVATIDecode* MakeWithLists(unsigned short id, const Context& c)
{
    return new D(id, c.us, c.ts, c.userIds, c.subscribed);
}
template <class D>
KVATIDecode* MakePlain(unsigned short id, const Context& c)
{
    return new D(id, c.us, c.ts);
}
template <class D>
KVATIDecode* MakeWithMarketData(unsigned short id, const Context& c)
{
    return new D(id, c.us, c.ts, c.marketData);
}
KVATIDecode* MakeAvailability(unsigned short id, const Context& c)
{
    return new KVATIDecodeAvailabilityDesc(id, c.us, c.ts, c.marketData, c.subscribed);
}
KVATIDecode* MakeMultiUser(unsigned short id, const Context& c)
{
    return new KVATIDecodeAvailabilityMultiUser(id, c.us, c.ts, c.marketData, c.userIds, c.subscribed);
}

// One row: the ids it covers (a range, or the registry's own test for the
// participant-list sets), how its decoder is made, and whether running out
// of memory gives no decoder rather than an error.
struct Row {
    // Both ends are inclusive, so 407 to 408 covers two ids. They are ignored when covers is set.
    unsigned short first, last;
    bool (*covers)(unsigned short);
    Make make;
    bool nullWithoutMemory;

    bool matches(unsigned short id) const { return covers ? covers(id) : (id >= first && id <= last); }
};

// The first matching row wins, so the two participant-list tests claim an id before a numeric
// range can. The numeric ranges do not overlap; for an id shared by two of them the later row
// would never be reached.
const Row kRows[] = {
    {0, 0, &KVATPProtocol::IsStandardParticipantList, &MakeWithLists<KVATIDecodeList>, false},
    {0, 0, &KVATPProtocol::IsTradeParticipantList, &MakeWithLists<KVATIDecodeTradeList>, false},
    {242, 281, nullptr, &MakePlain<KVATIDecodeExtList>, false},
    {668, 677, nullptr, &MakePlain<KVATIDecodeExtList>, false},
    {287, 287, nullptr, &MakePlain<KVATIDecodeZIZIMaturityList>, false},
    {373, 373, nullptr, &MakePlain<KVATIDecodeCompoundInstList>, false},
    {407, 408, nullptr, &MakePlain<KVATIDecodeCompoundInstList>, false},
    {412, 412, nullptr, &MakePlain<KVATIDecodeCompoundInstList>, false},
    {650, 650, nullptr, &MakePlain<KVATIDecodeCompoundInstList>, false},
    {498, 498, nullptr, &MakeAvailability, true},
    {505, 509, nullptr, &MakePlain<KVATIDecodePriceBoundaryDesc>, false},
    {537, 537, nullptr, &MakeMultiUser, true},
    {584, 588, nullptr, &MakePlain<KVATIDecodePriceNetChangeDesc>, true},
    {654, 654, nullptr, &MakeWithMarketData<KVATIDecodeMarketTraceRoute>, true},
    {657, 661, nullptr, &MakePlain<KVATIDecodeVWABoundaryDesc>, false},
};

const Row* FindRow(unsigned short id)
{
    for (const Row& r : kRows)
        if (r.matches(id))
            return &r;
    return nullptr;
}

}  // namespace

KVATIDecoderManager::KVATIDecoderManager(KVATITradingSystemMarketData& marketData, KVATIUserIdCache& userIds,
                                         KVATISubscribedConnectionManager& subscribed,
                                         const KVATITradingSessionInfo& tradingSession,
                                         const KVATIUserSessionInfo& userSession)
    : m_marketData(marketData), m_userIds(userIds), m_subscribed(subscribed), m_tradingSession(tradingSession),
      m_userSession(userSession)
{
}

KVATIDecoderManager::~KVATIDecoderManager() { clear(); }

bool KVATIDecoderManager::IsDecodable(unsigned short fieldId) { return FindRow(fieldId) != nullptr; }

KVATIDecode* KVATIDecoderManager::getDecoder(unsigned short fieldId)
{
    KVATIDecode* found = nullptr;
    // The walk does not stop at a match, so if an id were in the list twice the later node would
    // be answered.
    for (KVSListNode<KVATIDecode*>* node = m_decoders.head; node != nullptr; node = node->next)
        if (node->value->GetFieldId() == fieldId)
            found = node->value;
    return found;
}

KVATIDecode* KVATIDecoderManager::createDecoder(unsigned short fieldId)
{
    const Row* row = FindRow(fieldId);
    if (row == nullptr)
        return nullptr;
    const Context context{m_marketData, m_userIds, m_subscribed, m_tradingSession, m_userSession};
    try {
        // The unique_ptr owns the decoder until the list has taken it: if append throws, the
        // decoder is deleted instead of leaked. Ownership is released only after append has
        // returned.
        std::unique_ptr<KVATIDecode> decoder(row->make(fieldId, context));
        m_decoders.append(decoder.get());
        return decoder.release();
    } catch (const std::bad_alloc&) {
        // Reached when either the decoder or its list node could not be allocated. Other
        // exceptions pass through to the caller.
        if (row->nullWithoutMemory)
            return nullptr;
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to alloacate memory for new field decoder");
    }
}

// Pointers obtained from getDecoder or createDecoder must not be used after this.
void KVATIDecoderManager::clear() { m_decoders.clear(); }
