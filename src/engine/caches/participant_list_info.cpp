/*
 * Builds the records of legal entities and their users, and answers whose participants stand in a
 * list. A legal entity holds its users in a table of raw pointers, and each user points back to
 * its entity, so copying an entity also redirects its users. The list queries pick a list by id,
 * fall back to the default list, count the participants that pass a test and compare that count
 * with the list's size. Tables of raw pointers do not delete their values: entries are destroyed
 * explicitly, and a new value stays in a unique_ptr until its table has taken it.
 */
#include "engine/caches/participant_list_info.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

// The target gets a copy of the source's part, or loses its own when the
// source has none.
template <class T>
void AssignPart(std::unique_ptr<T>& target, const std::unique_ptr<T>& source)
{
    // A target that already has its part is assigned in place, so the part keeps its address;
    // memory is allocated only when the target had none.
    if (!source)
        target.reset();
    else if (target)
        *target = *source;
    else
        target.reset(new T(*source));
}

}  // namespace

// ---------------------------------------------------------------- records

KVATIParticipantUserInfo::KVATIParticipantUserInfo(const KVATIParticipantLegalEntityInfo& legalEntity,
                                                   const char* userName, const char* fullName, unsigned int userNumber,
                                                   unsigned int userType, const char* userCode)
    : m_legalEntity(&legalEntity), m_userName(OrEmpty(userName)), m_fullName(OrEmpty(fullName)),
      m_userCode(OrEmpty(userCode)), m_userNumber(userNumber), m_userType(userType)
{
}

KVATIParticipantLegalEntityInfo::KVATIParticipantLegalEntityInfo(const char* name, const char* shortName,
                                                                 const char* code, unsigned int legalEntityId)
    : m_name(OrEmpty(name)), m_shortName(OrEmpty(shortName)), m_code(OrEmpty(code)), m_legalEntityId(legalEntityId)
{
}

KVATIParticipantLegalEntityInfo::KVATIParticipantLegalEntityInfo(const KVATIParticipantLegalEntityInfo& other)
    : m_name(other.m_name), m_shortName(other.m_shortName), m_code(other.m_code), m_legalEntityId(other.m_legalEntityId)
{
    try {
        copyUsersFrom(other);
    } catch (...) {
        m_users.clearAndDestroy();  // the destructor does not run for a half-built copy
        throw;
    }
}

KVATIParticipantLegalEntityInfo&
KVATIParticipantLegalEntityInfo::operator=(const KVATIParticipantLegalEntityInfo& other)
{
    // Without this test, assigning an entity to itself would destroy the users it is about to
    // copy.
    if (this != &other) {
        m_name = other.m_name;
        m_shortName = other.m_shortName;
        m_code = other.m_code;
        m_legalEntityId = other.m_legalEntityId;
        // Pointers that getUser gave out earlier dangle from here on.
        m_users.clearAndDestroy();
        copyUsersFrom(other);
    }
    return *this;
}

KVATIParticipantLegalEntityInfo::~KVATIParticipantLegalEntityInfo() { m_users.clearAndDestroy(); }

void KVATIParticipantLegalEntityInfo::copyUsersFrom(const KVATIParticipantLegalEntityInfo& other)
{
    // The iterator wants a non-const table; the loop only reads from it.
    Users::Iterator it(const_cast<Users&>(other.m_users));
    while (it()) {
        const Users::Item& item = it.getKey();
        std::unique_ptr<KVATIParticipantUserInfo> user(new KVATIParticipantUserInfo(*item.value));
        // The member-wise copy still points to the source's entity, which may die before this one.
        user->m_legalEntity = this;
        // Ownership passes only when the table took the pointer; otherwise the unique_ptr deletes
        // the copy.
        if (m_users.insertKeyAndValue(item.key, user.get()))
            user.release();
    }
}

void KVATIParticipantLegalEntityInfo::setDetails(const char* name, const char* shortName, const char* code)
{
    // Pairs each argument with a reference to its member, so one loop serves all three. With ("A",
    // nullptr, "X") the name and code are updated and the short name stays.
    const struct {
        const char* given;
        KVATUString& stored;
    } texts[] = {{name, m_name}, {shortName, m_shortName}, {code, m_code}};
    for (const auto& t : texts) {
        if (t.given != nullptr && !(t.stored == KVATUString(t.given)))
            t.stored = t.given;
    }
}

void KVATIParticipantLegalEntityInfo::setUser(const KVATI_USER_INFO_DESC& d)
{
    if (d.userNumber == 0)
        return;
    // Built before the old user goes: if this throws, the old user is still in place, and texts
    // that point into the old user are copied before it is deleted.
    std::unique_ptr<KVATIParticipantUserInfo> user(
        new KVATIParticipantUserInfo(*this, d.userName, d.fullUserName, d.userNumber, d.managedUserType, d.userCode));
    // Numbers above the int range become negative keys. getUser casts the same way, so they are
    // still found.
    const int key = static_cast<int>(d.userNumber);
    KVATIParticipantUserInfo* old = nullptr;
    // The old entry must go first, because inserting does not replace the value of a key already
    // present. A pointer to the old user is invalid afterwards.
    if (m_users.findValue(key, old)) {
        m_users.remove(key);
        delete old;
    }
    // Released only after the insertion, so a throw there still frees the new user.
    m_users.insertKeyAndValue(key, user.get());
    user.release();
}

const KVATIParticipantUserInfo* KVATIParticipantLegalEntityInfo::getUser(unsigned int userNumber) const
{
    KVATIParticipantUserInfo* user = nullptr;
    m_users.findValue(static_cast<int>(userNumber), user);
    return user;
}

// ---------------------------------------------------------------- participants

ParticipantInfo::ParticipantInfo(const ParticipantInfo& other) { *this = other; }

// The copy constructor runs this on an object whose optional parts are all null, so AssignPart
// then allocates just the parts the source has.
ParticipantInfo& ParticipantInfo::operator=(const ParticipantInfo& other)
{
    if (this == &other)
        return *this;
    amount = other.amount;
    firstWord = other.firstWord;
    ownerId = other.ownerId;
    thirdWord = other.thirdWord;
    flag = other.flag;
    AssignPart(texts, other.texts);
    AssignPart(states, other.states);
    AssignPart(relatedIds, other.relatedIds);
    return *this;
}

ParticipantInfo::~ParticipantInfo() = default;

ParticipantList::ParticipantList(unsigned int count)
    : m_count(count), m_participants(count > 0 ? new ParticipantInfo[count] : nullptr)
{
}

// The delegated constructor has already made m_count default participants, and the loop assigns
// over them. For a count of 0 the array is null and the loop never touches it.
ParticipantList::ParticipantList(const ParticipantList& other) : ParticipantList(other.m_count)
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_participants[i] = other.m_participants[i];
}

ParticipantList& ParticipantList::operator=(const ParticipantList& other)
{
    if (this != &other) {
        // The full copy is made first, so a throw leaves this list unchanged, and the count and
        // array then change together. References to the old participants end here.
        ParticipantList copy(other);
        m_count = copy.m_count;
        m_participants = std::move(copy.m_participants);
    }
    return *this;
}

ParticipantList::~ParticipantList() = default;

// ---------------------------------------------------------------- list queries

KVATIParticipantListInfo::KVATIParticipantListInfo() = default;

KVATIParticipantListInfo::KVATIParticipantListInfo(const KVATIParticipantListInfo& other) { copyFrom(other); }

KVATIParticipantListInfo& KVATIParticipantListInfo::operator=(const KVATIParticipantListInfo& other)
{
    // Copying from itself would destroy the lists by id before they were read.
    if (this != &other)
        copyFrom(other);
    return *this;
}

KVATIParticipantListInfo::~KVATIParticipantListInfo()
{
    // The default list frees itself, but the table would drop its pointers without deleting the
    // lists.
    if (m_lists)
        m_lists->clearAndDestroy();
}

void KVATIParticipantListInfo::copyFrom(const KVATIParticipantListInfo& other)
{
    AssignPart(m_defaultList, other.m_defaultList);
    if (m_lists)
        m_lists->clearAndDestroy();
    // A source without a table leaves this object without one too, so its ids all fall back to the
    // default list.
    if (!other.m_lists) {
        m_lists.reset();
        return;
    }
    if (!m_lists)
        m_lists.reset(new Lists());
    Lists::Iterator it(*other.m_lists);
    while (it()) {
        const Lists::Item& item = it.getKey();
        std::unique_ptr<ParticipantList> copy(new ParticipantList(*item.value));
        if (m_lists->insertKeyAndValue(item.key, copy.get()))
            copy.release();
    }
}

void KVATIParticipantListInfo::SetDefaultList(std::unique_ptr<ParticipantList> list)
{
    m_defaultList = std::move(list);
}

void KVATIParticipantListInfo::SetParticipantList(unsigned int ownerId, std::unique_ptr<ParticipantList> list)
{
    const int key = static_cast<int>(ownerId);
    // The id's old list is deleted even when the new one is null. SetParticipantList(7, nullptr)
    // therefore sends id 7 back to the default list.
    if (m_lists) {
        ParticipantList* old = nullptr;
        if (m_lists->findValue(key, old)) {
            m_lists->remove(key);
            delete old;
        }
    }
    if (!list)
        return;
    if (!m_lists)
        m_lists.reset(new Lists());
    // The argument owns the list until the table holds it, so a failed insertion does not leak it.
    m_lists->insertKeyAndValue(key, list.get());
    list.release();
}

const ParticipantList* KVATIParticipantListInfo::GetParticipantList(unsigned int id) const
{
    ParticipantList* list = nullptr;
    // A stored list with no participants still counts as the id's own and hides the default list.
    if (m_lists && m_lists->findValue(static_cast<int>(id), list))
        return list;
    return m_defaultList.get();
}

unsigned int KVATIParticipantListInfo::GetParticipantCount(unsigned int id) const
{
    const ParticipantList* list = GetParticipantList(id);
    // 0 means either no list or an empty one; GetParticipantList tells them apart.
    return list ? list->count() : 0;
}

const ParticipantInfo& KVATIParticipantListInfo::GetParticipant(unsigned int id, int index) const
{
    // The index must not be negative, as the cast would make it huge. Without a list the count is
    // 0, so no index is valid.
    return (*GetParticipantList(id))[static_cast<unsigned int>(index)];
}

namespace {

// How many participants of the list pass the test; -1 without a list.
template <class Test>
long CountPassing(const ParticipantList* list, Test test)
{
    if (list == nullptr)
        return -1;
    long n = 0;
    for (unsigned int i = 0; i < list->count(); ++i) {
        if (test((*list)[i]))
            ++n;
    }
    return n;
}

bool All(const ParticipantList* list, long passing)
{
    // An empty list gives 0 == 0 and so counts as all.
    return list != nullptr && passing == static_cast<long>(list->count());
}

bool Partial(const ParticipantList* list, long passing)
{
    // Of 3 participants, 1 or 2 passing is partial, while 0 or 3 is not. A list of one can never
    // be partial, and no list is both all and partial.
    return list != nullptr && passing > 0 && passing < static_cast<long>(list->count());
}

}  // namespace

// The id plays two roles: it selects the list and is the owner id looked for. An id without its
// own list is thus tested against the default list.
bool KVATIParticipantListInfo::IsAllMine(unsigned int id) const
{
    const ParticipantList* list = GetParticipantList(id);
    return All(list, CountPassing(list, [id](const ParticipantInfo& p) { return p.ownerId == id; }));
}

bool KVATIParticipantListInfo::IsPartialMine(unsigned int id) const
{
    const ParticipantList* list = GetParticipantList(id);
    return Partial(list, CountPassing(list, [id](const ParticipantInfo& p) { return p.ownerId == id; }));
}

namespace {

// A participant without a related set counts as unrelated, so a single one makes IsAllMyLE false.
bool RelatedTo(const ParticipantInfo& p, unsigned int id)
{
    return p.relatedIds && p.relatedIds->contains(ParticipantInfo::RelatedIds::Item(id));
}

}  // namespace

bool KVATIParticipantListInfo::IsAllMyLE(unsigned int id) const
{
    const ParticipantList* list = GetParticipantList(id);
    return All(list, CountPassing(list, [id](const ParticipantInfo& p) { return RelatedTo(p, id); }));
}

bool KVATIParticipantListInfo::IsPartialMyLE(unsigned int id) const
{
    const ParticipantList* list = GetParticipantList(id);
    return Partial(list, CountPassing(list, [id](const ParticipantInfo& p) { return RelatedTo(p, id); }));
}

bool KVATIParticipantListInfo::HasGTUParticipant(unsigned int id) const
{
    const ParticipantList* list = GetParticipantList(id);
    const long passing = CountPassing(list, [id](const ParticipantInfo& p) {
        // Stays 0 when the participant has no states or none for this id, and 0 passes. With
        // states 1, 4 and none, the third participant makes the answer true.
        int state = 0;
        if (p.states)
            p.states->findValue(static_cast<int>(id), state);
        return state == 0 || state == 2 || state == 3;
    });
    // Covers a missing list too, for which the count is -1.
    return passing > 0;
}
