#pragma once
// The two routable messages by which a user subscribes to other users:
//   KVATPQuerySubscribeUserMessage (type 55, "Query Subscribed Users"): the
//     question which users may be subscribed to, and its answer, one user
//     info per user (TRADER_LIST of USER_INFO fields);
//   KVATPSubscribeUserMessage (type 56, "Subscribe to one or more Users"): the
//     request naming the users (TRADER_LIST of USERNAME fields), and the
//     notices that carry one SUBSCRIBED_USER_DETAILS record per user.
//
// Received lists are owned copies, rebuilt from the body whenever it is
// decoded: every user is decoded into a record of its own, so nothing of one
// user (a password, RFQ rights) is ever carried into the next. A message is
// used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/user_records.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPQuerySubscribeUserMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 55;

    // A new empty message for decoding (null when memory runs out); another
    // type than 55 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The question: USERNAME and SESSIONID when given, ROUTE_TYPE 3, USERNAME
    // once more when given, then CMD. Neither user nor session id throws
    // KVATUException 20006.
    KVATPQuerySubscribeUserMessage(unsigned int command, const char* userName, const char* sessionId);
    // The answer: the same with ROUTE_TYPE 4, then one TRADER_LIST of `users`.
    KVATPQuerySubscribeUserMessage(unsigned int command, const char* userName, const char* sessionId,
                                   const KVTValSlist<KVATPUserInfo>& users);
    ~KVATPQuerySubscribeUserMessage() override;

    // Appends one TRADER_LIST holding the USER_INFO of every user, in order.
    void AddTraderList(const KVTValSlist<KVATPUserInfo>& users);

    // Decode first when needed. The users by user name; a later record of
    // the same name replaces an earlier one.
    const KVATUStringDictionary<KVATPUserInfo>& GetTraderList();
    unsigned int GetCommand();

    // 1: "Username:<user>"; 2: the same and " Subscribed Users: "; 3: "";
    // other levels the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;

protected:
    // The decoding form: no users, command 0.
    KVATPQuerySubscribeUserMessage();

private:
    KVATUStringDictionary<KVATPUserInfo> m_traderList;
    uint32_t m_command = 0;
};

class OMBX_EXPORT KVATPSubscribeUserMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 56;

    // A new empty message for decoding (null when memory runs out); another
    // type than 56 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request of route type 1 (route list, SESSIONID, TS_ID, ROUTE_TYPE,
    // USERNAME when given), then CMD and one TRADER_LIST of `users`. A null
    // session id throws KVATUException 20006.
    KVATPSubscribeUserMessage(unsigned int command, const char* userName, const char* sessionId,
                              const KVATUStringDictionary<KVATPUserInfo>& users, const KVATPTSSessionId& ts,
                              unsigned int tradingSystem);
    // A notice: TS_ID, ROUTE_TYPE 2, DESTINATION 2, then CMD.
    KVATPSubscribeUserMessage(unsigned int tradingSystem, unsigned int command);
    // Deletes every subscribed-user record, then empties the trader list.
    ~KVATPSubscribeUserMessage() override;

    // Appends one TRADER_LIST holding one USERNAME per entry, in the
    // dictionary's iteration order; the name is the entry's user name.
    void AddTraderList(const KVATUStringDictionary<KVATPUserInfo>& users);
    // Appends one SUBSCRIBED_USER_DETAILS record: SUBSCRIBED_USER,
    // SUBSCRIBED_USER_TS_SESSIONID, USER_STATUS (UInt32), DOMINANT_INST_LIST.
    void AddSubscribedUserDetails(const KVATPSubscribedUserDetails& details);

    // Decode first when needed.
    const KVTValSlist<KVATUString>& GetTraderList();
    unsigned int GetCommand();
    KVTPtrSlist<KVATPSubscribedUserDetails>& GetSubscribedUsers();
    int GetNumSubscribedUsers();

    // 1 and 2: "Username:<user>"; 3: ""; other levels the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

    // TRADER_LIST, CMD and SUBSCRIBED_USER_DETAILS; the rest goes to the
    // routable base. A record field before any SUBSCRIBED_USER is skipped; a
    // record without SUBSCRIBED_USER adds to the last record. A
    // SUBSCRIBED_USER_DETAILS whose lists cannot be read (cut short, or
    // declaring more fields than they hold) adds and changes no record.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;

protected:
    // The decoding form: no names, command 0, no records.
    KVATPSubscribeUserMessage();

private:
    bool DecodeSubscribedUserDetails(const KVATPField& f);

    KVTValSlist<KVATUString> m_traderList;
    uint32_t m_command = 0;
    KVTPtrSlist<KVATPSubscribedUserDetails> m_subscribedUsers;
};
