#pragma once
// Decoders of the participant lists that price levels and trades carry: who
// stands behind a bid, an ask, a buy or a sell, or who traded.
//
//   KVATIDecodeList       BID_LIST_1 .. SELL_LIST_10;
//   KVATIDecodeTradeList  TRADE_BUYER_LIST_* and TRADE_SELLER_LIST_*, merged
//                         with an optional reference list of the same price;
//   KVATIDecodeExtList    the extended lists 242-281 and 668-677;
//   KVATIDecodeListTotal  one total entry of a list (never made by the
//                         decoder manager).
//
// A list is a Buffer of records R bytes apart, optionally preceded by a
// big-endian 16-bit record size: identifier (4), size as an IEEE double (8),
// flag byte (1), and from a decoder's threshold on an extra value (4). A
// record size below the 13 bytes read is refused like a length that is not a
// multiple of it. Each result is a KVATI_PARTICIPANT_LIST_DESC owned by the
// decoder. Used under the connection's record lock, as every decoder.

#include "connections/decoders/decoder_framework.h"
#include "platform/export.h"

#include <cstdint>

class OMBX_EXPORT KVATIDecodeList : public KVATIDecode {
public:
    // The cache and the subscribed connections must outlive the decoder.
    KVATIDecodeList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                    const KVATITradingSessionInfo& tradingSession, KVATIUserIdCache& userIds,
                    KVATISubscribedConnectionManager& subscribed);
    ~KVATIDecodeList() override;

    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;
    // The raw records without any session context: identifiers and flag
    // bytes as sent, every counterparty state 0, extended infos empty.
    void DecodeUnsecure(const KVATI_FIELD_DESC* field);

protected:
    // Finishes one entry: extended info, flags, connection id, subscribed
    // user, counterparty state.
    void CalculateRow(KVATI_PARTICIPANT_DESC& entry, const KVATPTSSessionId& participant,
                      const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                      const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound,
                      uint8_t side);
    // Allocates count entries; 148 when they cannot be had.
    void Allocate(uint32_t count, bool extended);

    uint32_t m_capacity = 0;
    KVATI_PARTICIPANT_LIST_DESC m_list = {0, nullptr};
    KVATIUserIdCache& m_userIds;
    KVATISubscribedConnectionManager& m_subscribed;
};

class OMBX_EXPORT KVATIDecodeTradeList : public KVATIDecodeList {
public:
    KVATIDecodeTradeList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                         const KVATITradingSessionInfo& tradingSession, KVATIUserIdCache& userIds,
                         KVATISubscribedConnectionManager& subscribed);

    // Every participant of the reference list first (size what it traded, 0
    // if nothing), then the other traders, one entry per identifier with the
    // sizes added up.
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;
};

class OMBX_EXPORT KVATIDecodeExtList : public KVATIDecode {
public:
    KVATIDecodeExtList(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                       const KVATITradingSessionInfo& tradingSession);
    ~KVATIDecodeExtList() override;

    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

private:
    uint32_t m_capacity = 0;
    KVATI_PARTICIPANT_LIST_DESC m_list = {0, nullptr};
};

class OMBX_EXPORT KVATIDecodeListTotal : public KVATIDecode {
public:
    KVATIDecodeListTotal(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                         const KVATITradingSessionInfo& tradingSession);

    // One entry: the summed size, and the identifier when a record is the
    // connection's own trading session (as a legacy word); no entry for an
    // empty list.
    void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) override;

private:
    KVATI_PARTICIPANT_LIST_DESC m_list;
    KVATI_PARTICIPANT_DESC m_entry;
};
