#pragma once
// The decoders of price blocks, record lists, availability and trace routes.
//
// Five read a nested field list (wire type 15) into a plain struct: session
// boundary prices, net changes, volume-weighted boundaries (by field id), the
// maturity list (by position) and the compound-instrument lists. Three read
// a String naming an instrument and answer from the market data cached for
// it: the user's availability, every visible subscribed user's availability,
// and the trace route of a market-data update.
//
// A nested list is read field by field for as many fields as it declares; a
// field that runs past its bytes, a count that the list cannot hold, or a
// value of a type that cannot carry the member ends the decode with the
// decoder's empty (reset) result, which is still a result. Texts in results
// point into the caller's field value (or into bytes the decoder deciphered,
// kept until its next decode); trace texts into the decoder's own trace.
// Used under the connection's record lock, as every decoder.

#include "connections/decoders/decoder_framework.h"
#include "engine/caches/market_data_cache.h"
#include "platform/export.h"
#include "protocol/session/trace_records.h"

#include <cstdint>
#include <vector>

// What a nested-list decoder sets from one field id.
struct KVATINestedMember {
    enum Kind { DECIMAL, BYTE, NUMBER };
    unsigned short fieldId;
    Kind kind;
    size_t offset;  // of the member in the result struct
};

// Reads the fields of a nested list into a result struct by a member table.
class OMBX_EXPORT KVATIDecodeNestedRecord : public KVATIDecode {
public:
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

protected:
    // result: the subclass's struct (of `size` bytes), reset to zero and then
    // `stateOffset` (when not null) to 1. A list of fewer than minFields
    // fields is refused.
    KVATIDecodeNestedRecord(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                            const KVATITradingSessionInfo& tradingSession, void* result, size_t size,
                            const KVATINestedMember* members, size_t memberCount, unsigned int minFields,
                            const size_t* stateOffset);

private:
    void reset();

    void* m_resultStruct;
    size_t m_size;
    const KVATINestedMember* m_members;
    size_t m_memberCount;
    unsigned int m_minFields;
    const size_t* m_stateOffset;
    KVATPKeptBytes m_kept;
};

class OMBX_EXPORT KVATIDecodePriceBoundaryDesc : public KVATIDecodeNestedRecord {
public:
    KVATIDecodePriceBoundaryDesc(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                 const KVATITradingSessionInfo& tradingSession);

private:
    KVATI_PRICE_BOUNDARY_DESC m_result;
};

class OMBX_EXPORT KVATIDecodePriceNetChangeDesc : public KVATIDecodeNestedRecord {
public:
    KVATIDecodePriceNetChangeDesc(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                  const KVATITradingSessionInfo& tradingSession);

private:
    KVATI_PRICE_NET_CHANGE_DESC m_result;
};

class OMBX_EXPORT KVATIDecodeVWABoundaryDesc : public KVATIDecodeNestedRecord {
public:
    KVATIDecodeVWABoundaryDesc(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                               const KVATITradingSessionInfo& tradingSession);

private:
    KVATI_VWA_BOUNDARY_DESC m_result;
};

class OMBX_EXPORT KVATIDecodeZIZIMaturityList : public KVATIDecode {
public:
    KVATIDecodeZIZIMaturityList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                const KVATITradingSessionInfo& tradingSession);

    // Groups of items, read by position: the group count, then per group its
    // id and item count, then per item its id, a String and an 8-byte value.
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

private:
    void releaseList();

    KVATI_MATURITY_LIST_DESC m_result = {0, nullptr};
    std::vector<KVATI_MATURITY_GROUP_DESC> m_groups;
    std::vector<std::vector<KVATI_MATURITY_ITEM_DESC>> m_items;
    KVATPKeptBytes m_kept;
};

class OMBX_EXPORT KVATIDecodeCompoundInstList : public KVATIDecode {
public:
    static constexpr unsigned short INST_SPEC = KVATPFieldIds::INST_SPEC;
    static constexpr unsigned short CHAIN_DISPLAY_RULES = KVATPFieldIds::CHAIN_DISPLAY_RULES;
    static constexpr unsigned short TS_ID = KVATPFieldIds::TS_ID;
    static constexpr unsigned short INSTNAME = KVATPFieldIds::INSTNAME;

    KVATIDecodeCompoundInstList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                const KVATITradingSessionInfo& tradingSession);

    // One item per INST_SPEC list, and the chain display rules.
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

private:
    void releaseList();

    KVATI_COMPOUND_INST_LIST_DESC m_result = {0, 0, nullptr};
    std::vector<KVATI_COMPOUND_INST_DESC> m_items;
    KVATPKeptBytes m_kept;
};

class OMBX_EXPORT KVATIDecodeAvailabilityDesc : public KVATIDecode {
public:
    // The market data must outlive the decoder; the subscribed connections
    // are not read.
    KVATIDecodeAvailabilityDesc(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                const KVATITradingSessionInfo& tradingSession, KVATITradingSystemMarketData& marketData,
                                KVATISubscribedConnectionManager& subscribed);

    // The named instrument's availability as the connection's trading session
    // sees it; an instrument not cached gives that of an empty entry.
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

private:
    void reset();

    KVATI_MARKET_AVAILABILITY_DESC m_result;
    KVATITradingSystemMarketData& m_marketData;
};

class OMBX_EXPORT KVATIDecodeAvailabilityMultiUser : public KVATIDecode {
public:
    KVATIDecodeAvailabilityMultiUser(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                     const KVATITradingSessionInfo& tradingSession,
                                     KVATITradingSystemMarketData& marketData, KVATIUserIdCache& userIds,
                                     KVATISubscribedConnectionManager& subscribed);

    // One item per visible subscribed user that has a local id: the local id
    // and the instrument's availability as that user sees it.
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

private:
    struct Visit;
    static void visitUser(const int& localId, KVATPTSSessionId& id, void* visit);

    void resize(uint32_t n);
    void clear();
    void destroy();
    void fill(uint32_t localId, const KVATPTSSessionId& id, KVATIInstrumentMarketData& instrument);

    KVATI_MULTI_USER_AVAILABILITY_DESC m_result = {0, nullptr};
    std::vector<KVATI_USER_AVAILABILITY_DESC> m_items;  // its size is the capacity
    KVATITradingSystemMarketData& m_marketData;
    KVATIUserIdCache& m_userIds;
    KVATISubscribedConnectionManager& m_subscribed;
};

class OMBX_EXPORT KVATIDecodeMarketTraceRoute : public KVATIDecode {
public:
    static constexpr unsigned short TRACEROUTE_INFO = KVATPMarketDataFieldIds::TRACEROUTE_INFO;

    KVATIDecodeMarketTraceRoute(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                                const KVATITradingSessionInfo& tradingSession,
                                KVATITradingSystemMarketData& marketData);

    // The hops of the trace cached for the named instrument, with the
    // library's own hop added and the latency from the first hop to it.
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

private:
    void reset();
    void allocate(uint32_t n);

    KVATI_MARKET_TRACE_ROUTE_DESC m_result = {0, 0, 0, nullptr, nullptr, nullptr};
    std::vector<KVATI_TRACE_HOP_DESC> m_hops;
    KVATITradingSystemMarketData& m_marketData;
    KVATPMarketDataTrace m_trace;
};
