/*
 * Builds, decodes and describes the two messages by which a user asks about other users and
 * subscribes to them. For sending, the constructors and the Add methods append fields to the body,
 * and a list is first written to a side stream that then becomes one buffer field. For receiving,
 * CreateInstance gives an empty message, and the getters call EnsureFieldData before they touch a
 * member, which brings the body through DecodeFieldData field by field. Ids that a class does not
 * know go on to the routable base, and FreeFieldData takes the members back to empty.
 */
#include "protocol/session/subscribe_user_messages.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <memory>
#include <new>

namespace {

// The text of a nested name field; false when it holds none (a type that
// is no text, or a value still enciphered).
bool NameOf(const KVATPField& f, KVATUString& name)
{
    // Both text types are accepted. On false `name` is left as it was, so a caller must test the
    // result before using it.
    if (f.IsEncrypted() || (f.Type() != KVATUField::String && f.Type() != KVATUField::Buffer))
        return false;
    name = KVATPTextOfField(f);
    return true;
}

// "Username:" and the routable user name ("" when absent).
KVATUString UserLine(const char* user)
{
    KVATUString text("Username:");
    if (user != nullptr)
        text += user;
    return text;
}

}  // namespace

// ---------------------------------------------------------------- KVATPQuerySubscribeUserMessage

KVATUMessage* KVATPQuerySubscribeUserMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPQuerySubscribeUserMessage();
}

KVATPQuerySubscribeUserMessage::KVATPQuerySubscribeUserMessage() { SetType(MESSAGE_TYPE); }

KVATPQuerySubscribeUserMessage::KVATPQuerySubscribeUserMessage(unsigned int command, const char* userName,
                                                               const char* sessionId)
    : KVATPRoutableMessage(userName, sessionId, AM_POST, MESSAGE_TYPE)
{
    // The base constructor has already packed its routing fields, so this USERNAME lands behind
    // them and ahead of CMD. The order on the wire is the order of these statements.
    if (userName != nullptr)
        *this << KVATPField::String(USERNAME, userName);
    *this << KVATPField::UInt32(CMD, command);
}

KVATPQuerySubscribeUserMessage::KVATPQuerySubscribeUserMessage(unsigned int command, const char* userName,
                                                               const char* sessionId,
                                                               const KVTValSlist<KVATPUserInfo>& users)
    : KVATPRoutableMessage(userName, sessionId, AM_NOTIFY, MESSAGE_TYPE)
{
    if (userName != nullptr)
        *this << KVATPField::String(USERNAME, userName);
    *this << KVATPField::UInt32(CMD, command);
    AddTraderList(users);
}

KVATPQuerySubscribeUserMessage::~KVATPQuerySubscribeUserMessage() = default;

// The users are serialised end to end into one stream, which becomes a single field. An empty list
// still appends the field, with nothing in it. Two calls append two fields, and the decoder
// gathers both into the same table.
void KVATPQuerySubscribeUserMessage::AddTraderList(const KVTValSlist<KVATPUserInfo>& users)
{
    KVATUByteStream nested;
    for (const KVSListNode<KVATPUserInfo>* node = users.head; node != nullptr; node = node->next)
        node->value.serialise(nested);
    *this << KVATPField::DataBuffer(TRADER_LIST, nested, KVATUField::NotCompressed);
}

const KVATUStringDictionary<KVATPUserInfo>& KVATPQuerySubscribeUserMessage::GetTraderList()
{
    EnsureFieldData();
    // This refers to the message's own table, so FreeFieldData empties it under the caller. Copy
    // what must last longer.
    return m_traderList;
}

unsigned int KVATPQuerySubscribeUserMessage::GetCommand()
{
    EnsureFieldData();
    return m_command;
}

bool KVATPQuerySubscribeUserMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case TRADER_LIST:
        // A nested field that is no usable USER_INFO is passed over by leaving the lambda alone,
        // and the users around it are still taken.
        KVATPForEachNestedField(f, [this](KVATPField& g) {
            if (g.Id() != KVATPUserInfo::USER_INFO || !KVATPIsNestedList(g))
                return;
            // A record of its own: no member of the user before leaks in.
            const KVATPUserInfo user(g);
            // Assignment replaces the whole entry and merges nothing: records A, B, A leave two
            // entries, with A holding the data of its second record.
            m_traderList[user.getUserName()] = user;
        });
        // The result of the walk is not passed on: the field counts as taken even when no user
        // came out of it.
        return true;
    case CMD: m_command = KVATPNumberOfField(f); return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPQuerySubscribeUserMessage::FreeFieldData()
{
    // The decoder only inserts into this table, so without the clearing the users of an earlier
    // body would still show after the next decoding.
    m_traderList.clear();
    m_command = 0;
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPQuerySubscribeUserMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    switch (level) {
    case Level1: return UserLine(GetUsername());
    case Level2: return UserLine(GetUsername()) + " Subscribed Users: ";
    case Level3: return KVATUString();
    default: return GetName(false);
    }
}

// ---------------------------------------------------------------- KVATPSubscribeUserMessage

KVATUMessage* KVATPSubscribeUserMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPSubscribeUserMessage();
}

KVATPSubscribeUserMessage::KVATPSubscribeUserMessage() { SetType(MESSAGE_TYPE); }

KVATPSubscribeUserMessage::KVATPSubscribeUserMessage(unsigned int command, const char* userName, const char* sessionId,
                                                     const KVATUStringDictionary<KVATPUserInfo>& users,
                                                     const KVATPTSSessionId& ts, unsigned int tradingSystem)
    : KVATPRoutableMessage(sessionId, ts, tradingSystem, TS_POST, MESSAGE_TYPE, userName)
{
    *this << KVATPField::UInt32(CMD, command);
    AddTraderList(users);
}

// No user data is packed here. The sender follows up with one AddSubscribedUserDetails call per
// user, and those records land behind CMD.
KVATPSubscribeUserMessage::KVATPSubscribeUserMessage(unsigned int tradingSystem, unsigned int command)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, USER_LIST)
{
    *this << KVATPField::UInt32(CMD, command);
}

KVATPSubscribeUserMessage::~KVATPSubscribeUserMessage()
{
    // This list holds pointers to records the message owns, so they must be deleted. The trader
    // names are held by value, and clearing their list is enough.
    m_subscribedUsers.clearAndDestroy();
    m_traderList.clear();
}

void KVATPSubscribeUserMessage::AddTraderList(const KVATUStringDictionary<KVATPUserInfo>& users)
{
    KVATUByteStream nested;
    // Walking a table does not change it.
    KVATUStringDictionary<KVATPUserInfo>::Iterator it(const_cast<KVATUStringDictionary<KVATPUserInfo>&>(users));
    // The name comes from the stored user info and not from the table's key, so an entry filed
    // under another key is still sent under its own user name.
    while (it())
        KVATPField::String(USERNAME, it.getKey().value.getUserName().c_str()) >> nested;
    *this << KVATPField::DataBuffer(TRADER_LIST, nested, KVATUField::NotCompressed);
}

void KVATPSubscribeUserMessage::AddSubscribedUserDetails(const KVATPSubscribedUserDetails& details)
{
    // The record is built from the inside out: the session id and the instrument names each need a
    // finished stream before they can be wrapped as one field of the record.
    KVATUByteStream session;
    details.getTSSessionId().Serialise(session);
    KVATUByteStream instruments;
    for (const KVSListNode<KVATUString*>* node = details.getDominantInstrumentNames().head; node != nullptr;
         node = node->next)
        KVATPField::String(INSTNAME, node->value->c_str()) >> instruments;

    KVATUByteStream record;
    // SUBSCRIBED_USER must come first, because the decoder opens a record on it and gives the
    // fields that follow to that record. A status written ahead of it would go to the user before,
    // or be dropped when there is none.
    KVATPField::String(SUBSCRIBED_USER, details.getUserName().c_str()) >> record;
    KVATPField::DataBuffer(SUBSCRIBED_USER_TS_SESSIONID, session, KVATUField::NotCompressed) >> record;
    KVATPField::UInt32(USER_STATUS, details.getUserStatus()) >> record;
    KVATPField::DataBuffer(DOMINANT_INST_LIST, instruments, KVATUField::NotCompressed) >> record;
    *this << KVATPField::DataBuffer(SUBSCRIBED_USER_DETAILS, record, KVATUField::NotCompressed);
}

const KVTValSlist<KVATUString>& KVATPSubscribeUserMessage::GetTraderList()
{
    EnsureFieldData();
    return m_traderList;
}

unsigned int KVATPSubscribeUserMessage::GetCommand()
{
    EnsureFieldData();
    return m_command;
}

// The caller may change the list, but its records stay with the message: FreeFieldData and the
// destructor delete whatever it still holds.
KVTPtrSlist<KVATPSubscribedUserDetails>& KVATPSubscribeUserMessage::GetSubscribedUsers()
{
    EnsureFieldData();
    return m_subscribedUsers;
}

int KVATPSubscribeUserMessage::GetNumSubscribedUsers()
{
    EnsureFieldData();
    return static_cast<int>(m_subscribedUsers.count);
}

bool KVATPSubscribeUserMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case TRADER_LIST:
        // Names are kept in wire order and repeats stay, unlike the table of the query message: A,
        // B, A gives three entries.
        KVATPForEachNestedField(f, [this](KVATPField& g) {
            KVATUString name;
            if (g.Id() == USERNAME && NameOf(g, name))
                m_traderList.append(name);
        });
        return true;
    case CMD: m_command = KVATPNumberOfField(f); return true;
    case SUBSCRIBED_USER_DETAILS: return DecodeSubscribedUserDetails(f);
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

bool KVATPSubscribeUserMessage::DecodeSubscribedUserDetails(const KVATPField& f)
{
    // The field is read aside and taken only once the whole of it was read: a
    // field whose lists cannot be read (cut short, or declaring more fields
    // than they hold) adds no record and changes none, so that no user is
    // taken without the trading session or state it was sent with.
    KVATPSubscribedUserDetails* last = m_subscribedUsers.tail != nullptr ? m_subscribedUsers.tail->value : nullptr;
    // A working copy for a field that continues the last record instead of opening a user. Without
    // an earlier record both pointers stay null.
    std::unique_ptr<KVATPSubscribedUserDetails> lastRead(last != nullptr ? new KVATPSubscribedUserDetails(*last)
                                                                         : nullptr);
    KVTPtrSlist<KVATPSubscribedUserDetails> added;
    bool held = false;
    // During the walk new records go to `added` and changes to `lastRead`. m_subscribedUsers is
    // not touched until the walk has ended without a throw.
    try {
        KVATPForEachNestedField(f, [&](KVATPField& g) {
            KVATUString name;
            if (g.Id() == SUBSCRIBED_USER) {
                if (!NameOf(g, name))
                    return;
                // The holder owns the record until the list has it. Releasing before the append
                // would leak the record if the append threw.
                KVTPtrHolder<KVATPSubscribedUserDetails> record(new KVATPSubscribedUserDetails());
                record->m_userName = name;
                added.append(record.get());
                record.release();
                held = true;
                return;
            }
            // The target is the newest user of this field, else the copy of the last earlier
            // record, else none. With A already known, a field of USER_STATUS, SUBSCRIBED_USER B,
            // USER_STATUS sets the status of A first and then that of B.
            KVATPSubscribedUserDetails* current = added.tail != nullptr ? added.tail->value : lastRead.get();
            switch (g.Id()) {
            case SUBSCRIBED_USER_TS_SESSIONID:
            case TS_SESSION_LIST: {
                KVATPTSSessionId id;
                // The id is read into a local and assigned only after a successful walk, so a
                // value that is no readable list leaves the record's session as it was.
                if (!KVATPForEachNestedField(g, [&](KVATPField& n) { id.Decode(n); }))
                    return;
                held = true;
                if (current != nullptr)
                    current->m_tsSessionId = id;
                return;
            }
            case USER_STATUS:
                // Only the low eight bits are kept: 0x102 is stored as 0x02.
                if (current != nullptr)
                    current->m_userStatus = KVATPNumberOfField(g) & 0xFFu;
                return;
            case DOMINANT_INST_LIST:
                if (current != nullptr)
                    KVATPForEachNestedField(g, [&](KVATPField& n) {
                        if (n.Id() == INSTNAME && NameOf(n, name))
                            current->addDominantInstrumentName(name.c_str());
                    });
                return;
            default: return;
            }
        });
    } catch (const KVATUException&) {
        return false;  // already in the error log
    }
    // `last` is still valid here, because the walk neither added to nor removed from
    // m_subscribedUsers.
    if (last != nullptr)
        *last = *lastRead;
    // Each pointer is handed to the member list before its node leaves `added`. Going from the
    // head keeps wire order, so users 1, 2, 3 land in that order behind the earlier records.
    while (added.count != 0) {
        m_subscribedUsers.append(added.head->value);
        added.removeFirst();
    }
    // True when the field opened a user or held a readable session id.
    return held;
}

void KVATPSubscribeUserMessage::FreeFieldData()
{
    m_traderList.clear();
    m_command = 0;
    // Record pointers that a caller took from GetSubscribedUsers end here.
    m_subscribedUsers.clearAndDestroy();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPSubscribeUserMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    switch (level) {
    case Level1:
    case Level2: return UserLine(GetUsername());
    case Level3: return KVATUString();
    default: return GetName(false);
    }
}
