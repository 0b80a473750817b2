#pragma once
// KVATPLoginMessage (type 1, "Login"): the request with which a user logs in
// to the session manager, initially or to recover a lost login. It carries
// the user name and password, the login preferences, the request type, the
// session id of an existing login, the client's identification and the
// application's tag for the user. The session manager answers with a system
// reply. A received login decodes back into the same values.
//
// The password and the session-manager address may travel enciphered and are
// decoded into owned copies; the other texts point into the message's data
// (or a deciphered copy it keeps) and stay valid while the message lives and
// no field is appended. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/ident_info.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPLoginMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 1;

    // How some of its fields travel: PASSWORD: enciphered Buffer, or String;
    // SYSPREF: UInt32, login preferences; SM_IP_ADDRESS: enciphered Buffer.

    // Request types.
    enum RequestType { INITIAL = 1, RECOVERY = 2 };

    // A new empty message for decoding. Another type than 1 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request the user session sends: USERNAME; SYSPREF when not 0;
    // PASSWORD (SetPassword with `encipherPassword`); the request type when
    // not 0; SESSIONID when given; the whole identification; USER_TAG when
    // given. A null user name or password throws KVATUException 20006 "Bad
    // parameters for login message"; so does a password too long for a field.
    KVATPLoginMessage(const char* username, const char* password, unsigned short requestType,
                      const KVATPIdentInfo& ident, unsigned int systemPref, const char* sessionId, const char* userTag,
                      bool encipherPassword);
    // The short form, without identification: USERNAME; SYSPREF when not 0;
    // PASSWORD as a plain String when given; SESSIONID when given; the
    // request type when not 0. A null user name throws 20006 as above.
    KVATPLoginMessage(const char* username, const char* password, unsigned int systemPref, const char* sessionId,
                      unsigned short requestType);
    ~KVATPLoginMessage() override;

    // One PASSWORD field: with `encipher` an enciphered Buffer of the text and
    // its terminating zero, else a plain String. A null password throws
    // KVATUException 20006 "Missing password in login message", one too long
    // for a field 20006 "Bad parameters for login message".
    void SetPassword(const char* password, bool encipher);
    // SM_IP_ADDRESS as an enciphered Buffer of the text and its zero; nothing
    // for an empty address. Too long for a field: 20006 as above.
    void SetSMIPAddress(const KVATUString& address);

    // Texts that are pointers are null when absent.
    const char* GetUsername() const;
    const KVATUString& GetPassword() const;
    unsigned short GetLoginRequestType() const;
    const KVATPIdentInfo& GetIdent() const;
    unsigned int GetSystemPref() const;
    const char* GetSessionId() const;
    const char* GetUserTag() const;
    const KVATUString& GetSMIPAddress() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 "Login Request"; 2 "Login Request for <user> with [<component type>:
    // <request type>]"; 3 the user; any other level the registered name. The
    // password and the address are never shown.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 1, no body yet).
    KVATPLoginMessage();

private:
    const char* m_username = nullptr;
    KVATUString m_password;
    uint16_t m_requestType = 0;
    KVATPIdentInfo m_ident{""};
    uint32_t m_systemPref = 0;
    const char* m_sessionId = nullptr;
    const char* m_userTag = nullptr;
    KVATUString m_smAddress;
};
