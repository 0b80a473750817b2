#pragma once
// KVATPUserDetailsMessage (type 63, routable): a user's editable details
// (KVATPUserDetails) between the user session and the network, which asks
// for them, sets them and confirms them with a user command, and answers with
// the same message type.
//
// The details a received message holds are owned copies, rebuilt from the
// body whenever it is decoded. A message is used by one thread at a time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/user_records.h"

#include <cstdint>

class OMBX_EXPORT KVATPUserDetailsMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 63;

    // A new empty message for decoding (null when memory runs out); another
    // type than 63 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // USERNAME and SESSIONID when given, ROUTE_TYPE, then CMD (UInt32).
    // Neither user nor session id throws KVATUException 20006.
    KVATPUserDetailsMessage(unsigned int command, const char* userName, const char* sessionId, RouteType rt);
    ~KVATPUserDetailsMessage() override;

    // Appends the details' fields to the body; the decoded details are read
    // from the body again afterwards.
    void SetUserDetails(const KVATI_USER_DETAILS_DESC& d);
    void SetUserDetails(const KVATPUserDetails& details);

    // Decode first when needed. The received details, with the user name
    // and session id of the message's USERNAME and SESSIONID ("" when absent).
    const KVATPUserDetails& GetUserDetails();
    unsigned int GetCmd() override;

    // TRADER_DETAILS, the force type and CMD; the rest goes to the routable
    // base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 2: "User <user> <command>" (the command as a user command for route
    // type 3, as a system command otherwise); 3: ""; other levels the
    // registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: command 0, empty details.
    KVATPUserDetailsMessage();

private:
    uint32_t m_command = 0;
    KVATPUserDetails m_details;
};
