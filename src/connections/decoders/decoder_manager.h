#pragma once
// KVATIDecoderManager: the field decoders of one trading-system connection,
// one per field id, created on the first decode of that id and kept until
// the manager is cleared or destroyed.
//
// One table maps field ids to decoder classes; IsDecodable and createDecoder
// both answer from it, so an id is decodable exactly when a decoder can be
// made for it. The caller (the connection's decode) asks IsDecodable, then
// getDecoder, and createDecoder when there is none yet.
//
// Not synchronised: the connection uses it under its record lock.

#include "connections/decoders/decoder_framework.h"
#include "engine/caches/market_data_cache.h"
#include "platform/export.h"
#include "utilities/containers/linked_list.h"

class OMBX_EXPORT KVATIDecoderManager {
public:
    // Everything given must outlive the manager; the manager only keeps
    // references.
    KVATIDecoderManager(KVATITradingSystemMarketData& marketData, KVATIUserIdCache& userIds,
                        KVATISubscribedConnectionManager& subscribed, const KVATITradingSessionInfo& tradingSession,
                        const KVATIUserSessionInfo& userSession);
    KVATIDecoderManager(const KVATIDecoderManager&) = delete;
    KVATIDecoderManager& operator=(const KVATIDecoderManager&) = delete;
    ~KVATIDecoderManager();

    // True for every field id that has a row in the table.
    static bool IsDecodable(unsigned short fieldId);
    // The decoder made for the id, or null.
    KVATIDecode* getDecoder(unsigned short fieldId);
    // Makes the id's decoder, keeps it and answers it; null for an id without
    // a row. When no memory can be had: null for the availability, multi-user
    // availability, net-change and trace-route decoders, otherwise
    // KVATUException KVATI_ERR_NO_MEMORY.
    KVATIDecode* createDecoder(unsigned short fieldId);
    // Deletes every decoder (and with them every result).
    void clear();
    unsigned int count() const { return m_decoders.count; }

private:
    KVTPtrSlist<KVATIDecode> m_decoders;
    KVATITradingSystemMarketData& m_marketData;
    KVATIUserIdCache& m_userIds;
    KVATISubscribedConnectionManager& m_subscribed;
    const KVATITradingSessionInfo& m_tradingSession;
    const KVATIUserSessionInfo& m_userSession;
};
