#pragma once
// KVATPSetPasswordMessage (type 18, "Set Password"): the request with which a
// logged-in user changes the password, answered with a system reply. Every
// password and the hint travel enciphered; no description shows any of them.
//
// A received message decodes on the first getter into owned copies. A
// message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "utilities/text/string_value.h"

class OMBX_EXPORT KVATPSetPasswordMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 18;

    // How some of its fields travel: PASSWORD: enciphered Buffer; NEW_PASSWORD:
    // enciphered Buffer; CONFIRMED_PASSWORD: enciphered Buffer; PASSWORD_HINT:
    // enciphered Buffer.

    // A new empty message for decoding. Another type than 18 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // SESSIONID, USERNAME, then PASSWORD, NEW_PASSWORD, CONFIRMED_PASSWORD
    // and, when the hint is not null, PASSWORD_HINT, each an enciphered Buffer
    // of the text and its zero. A null one of the first five, or a text too
    // long for a field, throws KVATUException 20006 "Bad parameters for set
    // password message".
    KVATPSetPasswordMessage(const char* sessionId, const char* username, const char* password, const char* newPassword,
                            const char* confirmedPassword, const char* passwordHint);
    ~KVATPSetPasswordMessage() override;

    // An absent text is empty.
    const KVATUString& GetSessionId() const;
    const KVATUString& GetUsername() const;
    const KVATUString& GetPassword() const;
    const KVATUString& GetNewPassword() const;
    const KVATUString& GetConfirmedPassword() const;
    const KVATUString& GetPasswordHint() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 and 2 "Change Password For User <user>"; 3 the user; any other level
    // the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 18, no body yet).
    KVATPSetPasswordMessage();

private:
    KVATUString m_sessionId;
    KVATUString m_username;
    KVATUString m_password;
    KVATUString m_newPassword;
    KVATUString m_confirmedPassword;
    KVATUString m_passwordHint;
};
