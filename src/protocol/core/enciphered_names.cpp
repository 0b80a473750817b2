#include "protocol/core/enciphered_names.h"

#include "protocol/core/nested_fields.h"

namespace {

// A copy of a field that owns enciphered bytes, with the flag taken off its
// type byte: the same bytes then travel as a plain Buffer.
class UnflaggedCopy : public KVATPField {
public:
    explicit UnflaggedCopy(const KVATPField& f) : KVATPField(f)
    {
        m_type = static_cast<uint8_t>(m_type & ~ENCRYPTED_FLAG);
    }
};

}  // namespace

KVATPField KVATPEncipheredNameField(unsigned short id, const char* text, KVATPNameFlag flag, const char* tooLongText)
{
    const KVATPField flagged = KVATPTextBufferField(id, KVATUString(text), true, tooLongText);
    if (flag == KVATPNameFlag::Flagged)
        return flagged;
    return UnflaggedCopy(flagged);
}

KVATUString KVATPReadEncipheredName(const KVATPField& f, KVATPUnflaggedName unflagged)
{
    if (f.Type() != KVATUField::Buffer && f.Type() != KVATUField::String)
        return KVATUString();
    // Deciphering makes the copy hold bytes of its own; `f` keeps its bytes.
    KVATPField plain(f);
    if (unflagged == KVATPUnflaggedName::Enciphered)
        plain.SetEncryptedFlag();
    plain.Decrypt();
    return KVATPTextOfField(plain);
}
