#pragma once
// Who stands behind prices and trades.
//
// Participant records: KVATIParticipantLegalEntityInfo (a legal entity with
// its users by user number), KVATIParticipantUserInfo (one user of a legal
// entity) and KVATIParticipantExtInfo (a trading-session id and the user it
// belongs to). A full trading-system connection keeps legal entities by id
// and looks participants up in them.
//
// Participant list queries: KVATIParticipantListInfo holds a default
// ParticipantList and optionally one list per owner id, and answers whether
// the participants of a price belong to an owner id. Applications build and
// use these; nothing inside the library creates one.
//
// Plain values, deep-copied; not synchronised.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/double_value.h"
#include "utilities/text/string_value.h"

#include <array>
#include <cstdint>
#include <memory>

class KVATIParticipantLegalEntityInfo;

class OMBX_EXPORT KVATIParticipantUserInfo {
public:
    // Null texts are taken as empty.
    KVATIParticipantUserInfo(const KVATIParticipantLegalEntityInfo& legalEntity, const char* userName,
                             const char* fullName, unsigned int userNumber, unsigned int userType,
                             const char* userCode);
    KVATIParticipantUserInfo(const KVATIParticipantUserInfo& other) = default;
    KVATIParticipantUserInfo& operator=(const KVATIParticipantUserInfo& other) = default;
    ~KVATIParticipantUserInfo() = default;

    // The legal entity the user belongs to (not owned).
    const KVATIParticipantLegalEntityInfo* getLegalEntity() const { return m_legalEntity; }
    const char* getName() const { return m_userName.c_str(); }
    const char* getFullName() const { return m_fullName.c_str(); }
    const char* getUserCode() const { return m_userCode.c_str(); }
    unsigned int getUserNum() const { return m_userNumber; }
    // The managed user type.
    unsigned int getUserType() const { return m_userType; }

private:
    friend class KVATIParticipantLegalEntityInfo;

    const KVATIParticipantLegalEntityInfo* m_legalEntity;
    KVATUString m_userName;
    KVATUString m_fullName;
    KVATUString m_userCode;
    uint32_t m_userNumber;
    uint32_t m_userType;
};

class OMBX_EXPORT KVATIParticipantLegalEntityInfo {
public:
    // Null texts are taken as empty.
    KVATIParticipantLegalEntityInfo(const char* name, const char* shortName, const char* code,
                                    unsigned int legalEntityId);
    // The copy holds its own copy of every user, belonging to the copy.
    KVATIParticipantLegalEntityInfo(const KVATIParticipantLegalEntityInfo& other);
    KVATIParticipantLegalEntityInfo& operator=(const KVATIParticipantLegalEntityInfo& other);
    ~KVATIParticipantLegalEntityInfo();

    // Each text that is given and differs from the stored one replaces it.
    void setDetails(const char* name, const char* shortName, const char* code);
    // Stores a user built from the descriptor in place of the one with its
    // user number; a user number of 0 is ignored.
    void setUser(const KVATI_USER_INFO_DESC& user);
    // Null when there is none.
    const KVATIParticipantUserInfo* getUser(unsigned int userNumber) const;

    const char* getName() const { return m_name.c_str(); }
    const char* getShortName() const { return m_shortName.c_str(); }
    const char* getCode() const { return m_code.c_str(); }
    unsigned int getLegalEntityId() const { return m_legalEntityId; }

private:
    typedef KVATUIntDictionary<KVATIParticipantUserInfo*> Users;

    void copyUsersFrom(const KVATIParticipantLegalEntityInfo& other);

    KVATUString m_name;
    KVATUString m_shortName;
    KVATUString m_code;
    uint32_t m_legalEntityId;
    Users m_users;  // owned
};

// A trading-session id and the user it belongs to (not owned; null by
// default). A struct, as the public header declares it.
struct OMBX_EXPORT KVATIParticipantExtInfo {
public:
    KVATIParticipantExtInfo() = default;
    KVATIParticipantExtInfo(const KVATPTSSessionId& session, const KVATIParticipantUserInfo* user)
        : m_session(session), m_user(user)
    {
    }
    KVATIParticipantExtInfo(const KVATIParticipantExtInfo&) = default;
    KVATIParticipantExtInfo& operator=(const KVATIParticipantExtInfo&) = default;
    ~KVATIParticipantExtInfo() = default;

    const KVATPTSSessionId& getSessionId() const { return m_session; }
    const KVATIParticipantUserInfo* getUser() const { return m_user; }

private:
    KVATPTSSessionId m_session;
    const KVATIParticipantUserInfo* m_user = nullptr;
};

// A participant and a list of them are in the library's namespace, so that
// an application's own classes of these names neither clash with them nor
// stand in for them; the using-declarations keep the plain names for C++
// code.
namespace ombx {

// One participant of a price. The library only copies the amount, the words,
// the flag and the texts; the owner id, the states and the related ids are
// what the list queries test.
class OMBX_EXPORT ParticipantInfo {
public:
    typedef KVATUIntDictionary<int> States;  // id -> state
    typedef KVTValHashSet<unsigned int, KVATUIntHashFun> RelatedIds;

    ParticipantInfo() = default;
    // Deep: each optional part is copied, or absent when the source has none.
    ParticipantInfo(const ParticipantInfo& other);
    ParticipantInfo& operator=(const ParticipantInfo& other);
    virtual ~ParticipantInfo();

    KVDouble amount;
    uint32_t firstWord = 0;
    uint32_t ownerId = 0;
    uint32_t thirdWord = 0;
    uint8_t flag = 0;
    std::unique_ptr<std::array<KVATUString, 4>> texts;
    std::unique_ptr<States> states;
    std::unique_ptr<RelatedIds> relatedIds;
};

// A fixed number of participants.
class OMBX_EXPORT ParticipantList {
public:
    // `count` default participants.
    explicit ParticipantList(unsigned int count = 0);
    ParticipantList(const ParticipantList& other);
    ParticipantList& operator=(const ParticipantList& other);
    virtual ~ParticipantList();

    unsigned int count() const { return m_count; }
    // REQUIRES: i below count().
    ParticipantInfo& operator[](unsigned int i) { return m_participants[i]; }
    const ParticipantInfo& operator[](unsigned int i) const { return m_participants[i]; }

private:
    uint32_t m_count;
    std::unique_ptr<ParticipantInfo[]> m_participants;
};

}  // namespace ombx
using ombx::ParticipantInfo;
using ombx::ParticipantList;

class OMBX_EXPORT KVATIParticipantListInfo {
public:
    KVATIParticipantListInfo();
    // Deep copies of the source's lists; a list the source lacks is removed.
    KVATIParticipantListInfo(const KVATIParticipantListInfo& other);
    KVATIParticipantListInfo& operator=(const KVATIParticipantListInfo& other);
    virtual ~KVATIParticipantListInfo();

    // Takes ownership; null removes the list.
    void SetDefaultList(std::unique_ptr<ParticipantList> list);
    void SetParticipantList(unsigned int ownerId, std::unique_ptr<ParticipantList> list);

    // The owner id's own list when it has one, else the default list; null
    // when neither exists.
    const ParticipantList* GetParticipantList(unsigned int id) const;
    unsigned int GetParticipantCount(unsigned int id) const;
    // REQUIRES: index below GetParticipantCount(id).
    const ParticipantInfo& GetParticipant(unsigned int id, int index) const;

    // Each answers false when the id has no list (as GetParticipantList picks it).
    // Every participant's owner id is `id` (true for an empty list).
    bool IsAllMine(unsigned int id) const;
    // Some participants' owner id is `id` and some others' is not.
    bool IsPartialMine(unsigned int id) const;
    // Every participant's related ids hold `id` (true for an empty list).
    bool IsAllMyLE(unsigned int id) const;
    // Some participants' related ids hold `id` and some do not.
    bool IsPartialMyLE(unsigned int id) const;
    // Some participant's state for `id` is 0, 2 or 3; no state counts as 0.
    bool HasGTUParticipant(unsigned int id) const;

private:
    typedef KVATUIntDictionary<ParticipantList*> Lists;

    void copyFrom(const KVATIParticipantListInfo& other);

    std::unique_ptr<ParticipantList> m_defaultList;
    std::unique_ptr<Lists> m_lists;  // owned values
};
