#pragma once
// KVATPUserStatusMessage (type 48, "User Status"): a routable message that
// announces the status of a list of users (logged in, logged out), one
// USER_INFO field per user. The library receives it; the builders serve the
// peers that send it.
//
// The received users are owned copies, rebuilt from the body whenever it is
// decoded. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/user_records.h"
#include "utilities/containers/linked_list.h"

class OMBX_EXPORT KVATPUserStatusMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 48;

    // A new empty message for decoding (null when memory runs out); another
    // type than 48 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The routable request of route type 2 (route list, SESSIONID, TS_ID,
    // ROUTE_TYPE, USERNAME when given, DESTINATION 2), then DESTINATION 2 once
    // more. A null session id throws KVATUException 20006.
    KVATPUserStatusMessage(const char* userName, const char* sessionId, const KVATPTSSessionId& ts,
                           unsigned int tradingSystem);
    ~KVATPUserStatusMessage() override;

    // Appends one USER_INFO field.
    void AddUserStatus(const KVATPUserInfo& user);
    // The users in the order received; decodes first when needed.
    const KVTValSlist<KVATPUserInfo>& GetUserList();

    // Levels 1 and 2: "<routing description> (<n> users)"; other levels as
    // routable.
    KVATUString Describe(DescribeLevel_e level) override;

    // A USER_INFO nested list becomes one user (a USER_INFO of another type
    // holds none); the rest goes to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;

protected:
    // The decoding form: no users.
    KVATPUserStatusMessage();

private:
    KVTValSlist<KVATPUserInfo> m_users;
};
