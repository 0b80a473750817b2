#pragma once
// Two requests of a logged-in user to the session manager, answered with a
// system reply:
//   KVATPLogoutMessage (type 3, "Logout")             ends a login;
//   KVATPLogoutPeersMessage (type 8, "Logout Peers")  logs out other logins
//                                                     (the peers) on behalf
//                                                     of a user.
//
// Their fields are never enciphered and are decoded as received. Decoded
// texts point into the message's data and stay valid while the message lives
// and no field is appended. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"

#include <cstdint>
#include <vector>

class OMBX_EXPORT KVATPLogoutMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 3;

    // How some of its fields travel: STATUSTEXT: String, the reason.

    // A new empty message for decoding. Another type than 3 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // SESSIONID; SYSPREF when not 0; STATUSTEXT when the reason is given. A
    // null session id throws KVATUException 20006 "Bad parameters for logout
    // message".
    KVATPLogoutMessage(const char* sessionId, unsigned int systemPref, const char* reason);
    // USERNAME and SESSIONID, each when given; SYSPREF when not 0; STATUSTEXT
    // when the reason is given. Neither a user nor a session id throws 20006
    // as above.
    KVATPLogoutMessage(const char* username, const char* sessionId, unsigned int systemPref, const char* reason);
    ~KVATPLogoutMessage() override;

    // Texts are null when absent.
    const char* GetUsername() const;
    const char* GetSessionId() const;
    unsigned int GetSystemPref() const;
    const char* GetReason() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 "Logout Request"; 2 "Logout Request For <session>"; 3 the session;
    // any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 3, no body yet).
    KVATPLogoutMessage();

private:
    const char* m_sessionId = nullptr;
    uint32_t m_systemPref = 0;
    const char* m_username = nullptr;
    const char* m_reason = nullptr;
};

class OMBX_EXPORT KVATPLogoutPeersMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 8;
    // How some of its fields travel: USERNAME: String, the user, then each
    // peer.

    // The peers' array grows by this many entries.
    static const unsigned int sm_uiChunkSize;

    // A new empty message for decoding. Another type than 8 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // USERNAME with the requesting user, then one USERNAME per peer in array
    // order, null entries skipped. A null user, or a null array with a count
    // above 0, throws KVATUException 20006 "Bad parameters for peer logout
    // message".
    // REQUIRES: `peers` holds `count` entries.
    KVATPLogoutPeersMessage(const char* user, const char* const* peers, unsigned int count);
    ~KVATPLogoutPeersMessage() override;

    // The requesting user (the first USERNAME; null when absent).
    const char* GetUser() const;
    unsigned int GetNumUsers() const;
    // The peer at `index`; null when the index is not below GetNumUsers().
    const char* GetUser(unsigned int index) const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 "Logout Peers Request"; 2 "Logout Peers Of <user>"; 3 the user; any
    // other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 8, no body yet).
    KVATPLogoutPeersMessage();

private:
    const char* m_user = nullptr;
    std::vector<const char*> m_peers;  // grows by sm_uiChunkSize entries
};
