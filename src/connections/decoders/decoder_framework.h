#pragma once
// The field decoders' common ground. An application hands a packed field it
// received (a participant list, a price block, a record list, an instrument
// name) back to the library; the decoder of that field id turns it into a
// plain descriptor struct that the decoder owns.
//
//   KVATIByteReader         bounded big-endian reads over (pointer, length),
//                           the only way a decoder reads packed bytes;
//   KVATIGiveupMatrixView   what a decoder asks of a connection's give-up
//                           matrix: rows by entity id, cells by classification;
//   KVATIDecode             the abstract decoder: input checks, the result,
//                           the participant calculations that the list
//                           decoders share and the reusable participant array.
//
// Decoders run on the thread that calls the decode function, under their
// connection's record lock, and take no lock of their own; the
// subscribed-connection manager is locked while it is read. A result stays valid until the decoder's next Decode,
// SkipDecode or destruction.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "engine/caches/participant_list_info.h"
#include "engine/caches/user_id_cache.h"
#include "engine/logins/session_records.h"
#include "engine/logins/subscribed_users.h"
#include "platform/export.h"
#include "protocol/core/component_types.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/string_value.h"

#include <cstddef>
#include <cstdint>

class OMBX_EXPORT KVATIByteReader {
public:
    // A null pointer reads as no bytes.
    KVATIByteReader(const char* data, size_t length) : m_data(data), m_length(data ? length : 0) {}

    size_t length() const { return m_length; }
    // Each reads at `offset` from the start; a read that does not lie wholly
    // within the bytes throws KVATUException KVATI_ERR_FIELD_DECODE.
    uint8_t U8(size_t offset) const;
    uint16_t U16(size_t offset) const;
    uint32_t U32(size_t offset) const;
    // An IEEE double, high half first.
    double F64(size_t offset) const;
    // The bytes from `offset` on.
    KVATIByteReader From(size_t offset) const;

private:
    const unsigned char* At(size_t offset, size_t width) const;

    const char* m_data;
    size_t m_length;
};

// The give-up matrix as the decoders read it. The connection's matrix
// implements it; rows are keyed by a counterparty's entity id, cells by the
// instrument classification.
class OMBX_EXPORT KVATIGiveupMatrixView {
public:
    virtual ~KVATIGiveupMatrixView();
    virtual bool HasRow(unsigned short rowId) const = 0;
    // False when the row does not exist or has no cell for the classification.
    virtual bool HasCell(unsigned short rowId, unsigned short classification) const = 0;
    // The cell's tradability for an order side (1 bid, 2 ask, 3 sell, 4 buy);
    // false when there is no such cell.
    virtual bool IsTradable(unsigned short rowId, unsigned short classification, unsigned char side) const = 0;
};

// Participant legal entities by entity id (not owned).
typedef KVATUIntDictionary<KVATIParticipantLegalEntityInfo*> KVATILegalEntityMap;

class OMBX_EXPORT KVATIDecode {
public:
    // ALLOW_OWN_ENTITY_MARKER lets an unmapped participant of the user's own
    // legal entity be marked 0xFFFFFFFF; SUPPRESS_OWN_ENTITY_MARKER gives 0.
    enum ConnectionIdPreference { ALLOW_OWN_ENTITY_MARKER = 0, SUPPRESS_OWN_ENTITY_MARKER = 1 };
    enum FilterMode { FILTER_NONE = 0, FILTER_SAME_IDENTITY = 1, FILTER_SAME_LEGAL_ENTITY = 2 };

    // Connection ids of participants.
    static constexpr uint32_t UNKNOWN_PARTICIPANT = 0;
    static constexpr uint32_t OWN_ENTITY_PARTICIPANT = 0xFFFFFFFFu;
    // Counterparty states.
    static constexpr uint32_t STATE_NOT_APPLICABLE = 0;
    static constexpr uint32_t STATE_NO_CREDIT = 1;
    static constexpr uint32_t STATE_TRADABLE = 2;
    static constexpr uint32_t STATE_PRICE_NOT_AVAILABLE = 3;
    static constexpr uint32_t STATE_NO_CLASSIFICATION = 4;
    static constexpr unsigned short NO_CLASSIFICATION = 0xFFFF;
    // Participant flag bits.
    static constexpr uint32_t FLAG_ID_WORD = 0x80;
    static constexpr uint32_t FLAG_COMPOUND = 0x10;
    static constexpr uint32_t FLAG_EXCLUDED = 0x80000000u;
    // Internal trading-system properties the decoders test.
    static constexpr unsigned int EXCLUDED_PRICES = KVATPInternalTradeControlFlag::EXCLUDED_PRICES;
    static constexpr unsigned int EXTENDED_PARTICIPANT_LISTS_ENABLED =
        KVATPInternalTradeControlFlag::EXTENDED_PARTICIPANT_LISTS_ENABLED;
    static constexpr unsigned int OWN_TYPE_USERS_NAMED = KVATPInternalTradeControlFlag::OWN_TYPE_USERS_NAMED;
    // Component types that fill the extended participant infos.
    static constexpr unsigned int COMPONENT_LEGAL_ENTITY_NAMES = KVATPComponentType::CLIENT_OMBRIXGUI;
    static constexpr unsigned int COMPONENT_SESSION_IDS = 20;

    // Reads the application's component type (0 without an application
    // object). The infos must outlive the decoder.
    KVATIDecode(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                const KVATITradingSessionInfo& tradingSession);
    KVATIDecode(const KVATIDecode&) = delete;
    KVATIDecode& operator=(const KVATIDecode&) = delete;
    virtual ~KVATIDecode();

    // The result when it is valid, else null.
    virtual void* GetResult();
    // Decodes data.field into the decoder's result. The matrix and the legal
    // entities may be null. Input errors throw KVATUException (144, 148); the
    // result is then null unless the decoder says otherwise.
    virtual void Decode(const KVATI_DECODE_DATA_DESC& data, const KVATIGiveupMatrixView* matrix,
                        const KVATILegalEntityMap* legalEntities, ConnectionIdPreference preference, bool compound) = 0;
    virtual void SkipDecode();
    virtual void InvalidateResult();
    virtual void StoreResult(void* result);
    virtual uint32_t CalcConnectionId(const KVATPTSSessionId& participant, const KVATPTSSessionId& own,
                                      uint32_t ownConnectionId, unsigned int tradingSystem,
                                      ConnectionIdPreference preference, KVATIUserIdCache* cache);
    virtual uint32_t CalcCounterpartyState(bool giveupEnabled, const KVATPTSSessionId& participant,
                                           const KVATIGiveupMatrixView* matrix, uint8_t side1, uint8_t side2,
                                           uint32_t connectionId, uint16_t classification);

    unsigned short GetFieldId() const { return m_fieldId; }
    unsigned int GetComponentType() const { return m_componentType; }
    void ResetFilter() { m_filterMode = FILTER_NONE; }
    void SetFilter(unsigned int mode) { m_filterMode = mode; }
    unsigned int GetFilter() const { return m_filterMode; }
    // By the filter mode: the same id, the same entity, or true without a filter.
    bool FilterOnIdentity(const KVATPTSSessionId& a, const KVATPTSSessionId& b) const;

    // The own connection id for the own trading session; else the cache's
    // mapped id (none without a cache); an unmapped participant of the own
    // entity gets OWN_ENTITY_PARTICIPANT unless the preference suppresses it.
    // The trading system and the subscribed connections are not read.
    static uint32_t GetConnectionId(const KVATPTSSessionId& participant, const KVATPTSSessionId& own,
                                    uint32_t ownConnectionId, unsigned int tradingSystem,
                                    ConnectionIdPreference preference, KVATIUserIdCache* cache,
                                    KVATISubscribedConnectionManager* subscribed);
    // Throws KVATUException KVATI_ERR_FIELD_DECODE "Instrument classification
    // <c> is invalid " when the participant's row has no cell for it.
    static uint32_t GetCounterpartyState(bool giveupEnabled, const KVATPTSSessionId& participant,
                                         const KVATIGiveupMatrixView* matrix, uint8_t side1, uint8_t side2,
                                         uint32_t connectionId, uint16_t classification);
    // 1 bid lists, 2 ask lists, 3 sell lists, 4 buy lists (the extended ones
    // too), 0 any other id.
    static uint8_t mapToTradeSide(unsigned short fieldId);

protected:
    // The decode contract's checks: a field, of this decoder's id, of the
    // wire type. Throws KVATUException KVATI_ERR_INVALID_ARGUMENT otherwise.
    const KVATI_FIELD_DESC& CheckField(const KVATI_FIELD_DESC* field, uint8_t wireType) const;

    // Resets the extended info, then fills it by the component type.
    void CalcExtendedInfo(KVATIParticipantExtInfo* extInfo, const KVATILegalEntityMap* legalEntities,
                          const KVATPTSSessionId& participant) const;
    // Applies the subscribed user's exclusion and visibility to the entry;
    // false when the participant is no subscribed user.
    bool CalcSubscribedUserInfo(KVATI_PARTICIPANT_DESC& entry, const KVATPTSSessionId& participant,
                                KVATISubscribedConnectionManager& subscribed, const KVATUString& instrument) const;
    // Makes the list hold `count` entries, reusing storage: every entry's
    // extInfo points at its own element of the extended array, or is null.
    // When memory runs out the list is released (entries null, capacity 0).
    void AllocateParticipantList(KVATI_PARTICIPANT_LIST_DESC& list, uint32_t& capacity, uint32_t count, bool extended);
    void ReleaseParticipantList(KVATI_PARTICIPANT_LIST_DESC& list);

    const KVATIUserSessionInfo& m_userSession;
    const KVATITradingSessionInfo& m_tradingSession;

private:
    const unsigned short m_fieldId;
    unsigned int m_componentType;
    bool m_resultValid = false;
    void* m_result = nullptr;
    unsigned int m_filterMode = FILTER_NONE;
    bool m_extended = false;
    KVATIParticipantExtInfo* m_extInfos = nullptr;  // as long as the participant array's capacity
};
