/*
 * Reads big-endian packed fields within bounds and supplies the participant calculations and list
 * storage that field decoders share. The connection id worked out for a participant feeds its
 * counterparty state, where a non-zero id counts as tradable without a look at the give-up matrix.
 * Between decodes an object keeps its result pointer, its filter mode and an array of extended
 * infos. List entries point into that array, so entries and infos are released together.
 */
#include "connections/decoders/decoder_framework.h"

#include "engine/common/application_identity.h"
#include "protocol/core/user_types.h"
#include "utilities/errors/error_codes.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/topic_log.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------- reader

const unsigned char* KVATIByteReader::At(size_t offset, size_t width) const
{
    // The offset is tested first so that the subtraction cannot wrap, and offset + width is never
    // formed because it could. With 10 bytes, a 4-byte read at 8 fails since 4 > 2, while one at 6
    // passes. A reader without bytes fails here for every read, as the widths used are at least 1.
    if (offset > m_length || width > m_length - offset)
        throw KVATUException(KVATI_ERR_FIELD_DECODE, KVATUErr::ERROR,
                             KVATUErrStr("Read past the end of field data at offset ") +
                                 static_cast<unsigned long>(offset));
    return reinterpret_cast<const unsigned char*>(m_data) + offset;
}

uint8_t KVATIByteReader::U8(size_t offset) const { return *At(offset, 1); }

uint16_t KVATIByteReader::U16(size_t offset) const
{
    const unsigned char* p = At(offset, 2);
    // Bytes 0x01 0x02 give 258. The shift runs in int, which holds the largest value, 65,535.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t KVATIByteReader::U32(size_t offset) const
{
    const unsigned char* p = At(offset, 4);
    // The bytes are widened to unsigned before the shift, since a first byte of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

double KVATIByteReader::F64(size_t offset) const
{
    const uint64_t bits = (static_cast<uint64_t>(U32(offset)) << 32) | U32(offset + 4);
    double d;
    // Copying the bits keeps the value exact and avoids reading an integer through a double
    // pointer, which the aliasing rules forbid.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

KVATIByteReader KVATIByteReader::From(size_t offset) const
{
    // An offset at or past the end gives an empty reader instead of an exception, so the error
    // shows at the next read. Offsets in the new reader, and in its error messages, count from its
    // own start.
    if (offset >= m_length)
        return KVATIByteReader(nullptr, 0);
    return KVATIByteReader(m_data + offset, m_length - offset);
}

KVATIGiveupMatrixView::~KVATIGiveupMatrixView() = default;

// ---------------------------------------------------------------- decoder

namespace {

const char* WireTypeText(uint8_t wireType)
{
    switch (wireType) {
    case KVATUField::Buffer: return " is not of type Buffer";
    case KVATUField::ByteStream: return " is not of type ByteStream";
    default: return " is not of type String";
    }
}

// The user that stands in for a participant whose user record disagrees with
// its identity; made once, with the type of the user that first needed it.
const KVATIParticipantUserInfo& PlaceholderUser(unsigned int userType)
{
    static const KVATIParticipantLegalEntityInfo legalEntity("unknown", "unknown", "??", 0);
    static const KVATIParticipantUserInfo user(legalEntity, "unknown", "unknown", 0, userType, "??");
    return user;
}

}  // namespace

// The component type is read once here, so a later change of the application's type does not reach
// an existing decoder.
KVATIDecode::KVATIDecode(unsigned short fieldId, const KVATIUserSessionInfo& userSession,
                         const KVATITradingSessionInfo& tradingSession)
    : m_userSession(userSession), m_tradingSession(tradingSession), m_fieldId(fieldId),
      m_componentType(KVATIApplicationIdentity::DecoderComponentType())
{
}

// Frees the extended infos alone. The participant entries belong to the list passed to
// AllocateParticipantList and go through ReleaseParticipantList.
KVATIDecode::~KVATIDecode() { delete[] m_extInfos; }

void* KVATIDecode::GetResult() { return m_resultValid ? m_result : nullptr; }

void KVATIDecode::SkipDecode() { InvalidateResult(); }

void KVATIDecode::InvalidateResult()
{
    m_resultValid = false;
    m_result = nullptr;
}

// Keeps the bare pointer without taking ownership, so the object behind it must live for as long
// as the result may be fetched.
void KVATIDecode::StoreResult(void* result)
{
    m_result = result;
    m_resultValid = true;
}

uint32_t KVATIDecode::CalcConnectionId(const KVATPTSSessionId& participant, const KVATPTSSessionId& own,
                                       uint32_t ownConnectionId, unsigned int tradingSystem,
                                       ConnectionIdPreference preference, KVATIUserIdCache* cache)
{
    return GetConnectionId(participant, own, ownConnectionId, tradingSystem, preference, cache, nullptr);
}

uint32_t KVATIDecode::CalcCounterpartyState(bool giveupEnabled, const KVATPTSSessionId& participant,
                                            const KVATIGiveupMatrixView* matrix, uint8_t side1, uint8_t side2,
                                            uint32_t connectionId, uint16_t classification)
{
    return GetCounterpartyState(giveupEnabled, participant, matrix, side1, side2, connectionId, classification);
}

bool KVATIDecode::FilterOnIdentity(const KVATPTSSessionId& a, const KVATPTSSessionId& b) const
{
    // SetFilter accepts any number, and a mode not named here lets every pair pass.
    switch (m_filterMode) {
    case FILTER_SAME_IDENTITY: return a == b;
    case FILTER_SAME_LEGAL_ENTITY: return a.GetEntityId() == b.GetEntityId();
    default: return true;
    }
}

uint32_t KVATIDecode::GetConnectionId(const KVATPTSSessionId& participant, const KVATPTSSessionId& own,
                                      uint32_t ownConnectionId, unsigned int /*tradingSystem*/,
                                      ConnectionIdPreference preference, KVATIUserIdCache* cache,
                                      KVATISubscribedConnectionManager* /*subscribed*/)
{
    // The own session is settled before the cache is asked, so a mapping for it cannot replace the
    // own connection id.
    if (participant == own)
        return ownConnectionId;
    // Zero stands for no mapping, the same value as UNKNOWN_PARTICIPANT, and falls through to the
    // entity test. If the user's entity is 7, an unmapped participant of entity 7 gets 0xFFFFFFFF,
    // or 0 with the marker suppressed; one of entity 8 gets 0 either way.
    const uint32_t mapped = cache ? cache->getMappedId(participant, false) : 0;
    if (mapped != 0)
        return mapped;
    if (participant.GetEntityId() != own.GetEntityId() || preference == SUPPRESS_OWN_ENTITY_MARKER)
        return UNKNOWN_PARTICIPANT;
    return OWN_ENTITY_PARTICIPANT;
}

uint32_t KVATIDecode::GetCounterpartyState(bool giveupEnabled, const KVATPTSSessionId& participant,
                                           const KVATIGiveupMatrixView* matrix, uint8_t side1, uint8_t side2,
                                           uint32_t connectionId, uint16_t classification)
{
    // The tests run from the general to the particular, and the first that applies decides. The
    // matrix is consulted only for a participant with an entity, a classification and connection
    // id 0.
    if (!giveupEnabled)
        return STATE_NOT_APPLICABLE;
    const unsigned short entity = participant.GetEntityId();
    if (classification == NO_CLASSIFICATION)
        return (entity == 0 || connectionId == 0) ? STATE_NO_CLASSIFICATION : STATE_TRADABLE;
    if (entity == 0)
        return STATE_PRICE_NOT_AVAILABLE;
    // OWN_ENTITY_PARTICIPANT is non-zero too, so unmapped participants of the user's own entity
    // end here unless the marker was suppressed.
    if (connectionId != 0)
        return STATE_TRADABLE;
    if (matrix == nullptr || !matrix->HasRow(entity))
        return STATE_NO_CREDIT;
    // IsTradable answers false for a missing cell as well, so without this test a classification
    // outside the matrix's range would pass for refused credit.
    if (!matrix->HasCell(entity, classification))
        throw KVATUException(KVATI_ERR_FIELD_DECODE, KVATUErr::ERROR,
                             KVATUErrStr("Instrument classification ") + classification + " is invalid ");
    bool tradable;
    // A side of 0 means not given, and the other side decides alone. With sides 1 and 2 both bid
    // and offer must be open, so a hidden offer yields STATE_NO_CREDIT.
    if (side1 == 0)
        tradable = matrix->IsTradable(entity, classification, side2);
    else if (side2 == 0)
        tradable = matrix->IsTradable(entity, classification, side1);
    else
        tradable =
            matrix->IsTradable(entity, classification, side1) && matrix->IsTradable(entity, classification, side2);
    return tradable ? STATE_TRADABLE : STATE_NO_CREDIT;
}

uint8_t KVATIDecode::mapToTradeSide(unsigned short id)
{
    struct Range {
        unsigned short first, last;
        uint8_t side;
    };
    // Both ends are inclusive and no two ranges overlap, so their order does not matter: 138 gives
    // 1, 139 gives 2, and 65 lies between two single ids and gives 0. A new range must keep clear
    // of the others, as the first match wins.
    static const Range ranges[] = {
        {11, 15, 1}, {134, 138, 1}, {242, 251, 1}, {26, 30, 2}, {139, 143, 2}, {252, 261, 2},
        {66, 66, 3}, {173, 181, 3}, {272, 281, 3}, {64, 64, 4}, {164, 172, 4}, {262, 271, 4},
    };
    for (const Range& r : ranges)
        if (id >= r.first && id <= r.last)
            return r.side;
    return 0;
}

const KVATI_FIELD_DESC& KVATIDecode::CheckField(const KVATI_FIELD_DESC* field, uint8_t wireType) const
{
    // The null test has to precede the two that read the field. The id is compared before the
    // type, so a field meant for another decoder is reported as a mismatch even if its type is
    // wrong too.
    if (field == nullptr)
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR, "Cannot decode null field");
    if (field->id != m_fieldId)
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             KVATUErrStr("Field decoder ") + m_fieldId + " mismatch for field " + field->id);
    if (field->type != wireType)
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             KVATUErrStr("Field ") + m_fieldId + WireTypeText(wireType));
    return *field;
}

void KVATIDecode::CalcExtendedInfo(KVATIParticipantExtInfo* extInfo, const KVATILegalEntityMap* legalEntities,
                                   const KVATPTSSessionId& participant) const
{
    if (extInfo == nullptr)
        return;
    *extInfo = KVATIParticipantExtInfo();
    // This component type needs just the ids, so it is served before the map is required and gets
    // a null user.
    if (m_componentType == COMPONENT_SESSION_IDS) {
        *extInfo = KVATIParticipantExtInfo(participant, nullptr);
        return;
    }
    if (m_componentType != COMPONENT_LEGAL_ENTITY_NAMES || legalEntities == nullptr)
        return;
    // Each lookup that finds nothing leaves the info in its reset state, without an error.
    KVATIParticipantLegalEntityInfo* legalEntity = nullptr;
    if (!legalEntities->findValue(participant.GetEntityId(), legalEntity) || legalEntity == nullptr)
        return;
    const KVATIParticipantUserInfo* user = legalEntity->getUser(participant.GetUserId());
    if (user == nullptr)
        return;
    switch (user->getUserType()) {
    case KVATPUserType::TRADER:
        // Traders are named only when the trading system's flag allows it; the three types below
        // are named regardless, and other types stay blank.
        if (!m_tradingSession.IsInternalTradeControlFlagSet(OWN_TYPE_USERS_NAMED))
            return;
        break;
    case KVATPUserType::OPERATOR:
    case KVATPUserType::TRADEFEED:
    case KVATPUserType::BROKER: break;
    default: return;
    }
    const KVATIParticipantLegalEntityInfo* userEntity = user->getLegalEntity();
    const unsigned int userEntityId = userEntity ? userEntity->getLegalEntityId() : 0;
    // The user was found by the participant's ids, yet its own record must repeat both of them
    // before it is shown. On a disagreement the anomaly is logged when the topic is on, and the
    // placeholder takes the record's place.
    if (userEntityId == participant.GetEntityId() && user->getUserNum() == participant.GetUserId()) {
        *extInfo = KVATIParticipantExtInfo(participant, user);
        return;
    }
    if (KVTopicLog::TopicAllowed(WARNING_TOPIC)) {
        KVMutexLockGuard guard(KVTopicLog::GetLock());
        KVTopicLog::Log(WARNING_TOPIC) << "Anomaly [" << participant.AsString().c_str() << "] Entity ["
                                       << participant.GetEntityId() << "] User [" << participant.GetUserId() << "]"
                                       << "\tUser LE [" << userEntityId << "] Account [" << user->getUserNum()
                                       << "Username [" << user->getName() << "] LE Name ["
                                       << (userEntity ? userEntity->getName() : "") << "]" << std::endl;
    }
    *extInfo = KVATIParticipantExtInfo(participant, &PlaceholderUser(user->getUserType()));
}

bool KVATIDecode::CalcSubscribedUserInfo(KVATI_PARTICIPANT_DESC& entry, const KVATPTSSessionId& participant,
                                         KVATISubscribedConnectionManager& subscribed,
                                         const KVATUString& instrument) const
{
    // Held until return, because the connection and the user record read below belong to the
    // manager's entries.
    KVMutexLockGuard guard(subscribed.getLock());
    KVATISubscribedUserConnection* connection = nullptr;
    if (!subscribed.find(participant, connection) || connection == nullptr)
        return false;
    const KVATPUserInfo& user = connection->getUserInfo();
    if (m_tradingSession.IsInternalTradeControlFlagSet(EXCLUDED_PRICES)) {
        const unsigned short relationship = user.getUserRelationshipType();
        // EXCLUDE applies whatever the credit, EXCLUDE_NO_CREDIT only while the session has no
        // liquidity credit. Either marks the entry only if the connection is dominant in this
        // instrument.
        const bool excluded =
            relationship == KVATPUserRelationshipType::EXCLUDE ||
            (relationship == KVATPUserRelationshipType::EXCLUDE_NO_CREDIT && !m_tradingSession.hasLiquidityCredit());
        if (excluded && connection->isDominantInInstrument(instrument))
            entry.flags |= FLAG_EXCLUDED;
    }
    // An invisible user loses its connection id but still counts as found, so the function returns
    // true.
    if (!KVATISubscribedUserSession::isVisible(user))
        entry.connectionId = UNKNOWN_PARTICIPANT;
    return true;
}

void KVATIDecode::AllocateParticipantList(KVATI_PARTICIPANT_LIST_DESC& list, uint32_t& capacity, uint32_t count,
                                          bool extended)
{
    // Storage grows but does not shrink: with capacity 8, a count of 3 reuses the array and a
    // count of 9 replaces it. Old entries are not carried over, and reused ones keep their
    // previous contents, so the caller must fill each one. The infos go too, being sized to the
    // old capacity.
    if (count > capacity || list.entries == nullptr) {
        ReleaseParticipantList(list);
        capacity = 0;
        // A count of 0 still allocates one element, so that null entries can mean failure alone.
        list.entries = new (std::nothrow) KVATI_PARTICIPANT_DESC[count == 0 ? 1 : count]();
        if (list.entries == nullptr)
            return;
        capacity = count;
    }
    if (extended && m_extInfos == nullptr) {
        // Sized by capacity, not count: with capacity 8, a decode of 3 entries may be followed by
        // one of 7 that reuses both arrays.
        m_extInfos = new (std::nothrow) KVATIParticipantExtInfo[capacity == 0 ? 1 : capacity];
        if (m_extInfos == nullptr) {
            ReleaseParticipantList(list);
            capacity = 0;
            return;
        }
    }
    list.count = count;
    // Every entry is pointed afresh, so that no entry keeps an extended info
    // of another decode's choice.
    for (uint32_t i = 0; i < count; ++i)
        list.entries[i].extInfo = extended ? &m_extInfos[i] : nullptr;
    m_extended = extended;
}

// The capacity is the caller's to reset, though null entries make the next AllocateParticipantList
// allocate whatever it says. Calling this on a released list changes nothing.
void KVATIDecode::ReleaseParticipantList(KVATI_PARTICIPANT_LIST_DESC& list)
{
    delete[] m_extInfos;
    m_extInfos = nullptr;
    delete[] list.entries;
    list.entries = nullptr;
    list.count = 0;
    m_extended = false;
}
