/*
 * Moves packed fields from a scratch stream into a message and converts texts and numbers to
 * fields and back. KVATPPackEncipheredTextIfSet builds its field with KVATPTextBufferField, so it
 * shares that function's length check. Empty texts and zero numbers leave no field behind, so a
 * reader sees them as absent.
 */
#include "protocol/core/nested_fields.h"

#include "protocol/core/routable_message.h"
#include "utilities/errors/errors.h"

#include <cstring>

void KVATPAppendFields(KVATPNamedMessage& m, const KVATUByteStream& s)
{
    if (s.GetStreamSize() == 0)
        return;
    // A separate stream object does the reading, because s is const and its own position must stay
    // put.
    KVATUByteStream view(s.GetData(), s.GetStreamSize(), s.GetNumFields());
    view.Start();
    while (view.Loc() < static_cast<int>(view.GetStreamSize())) {
        KVATPField f;
        f << view;
        m << f;
    }
}

KVATUString KVATPTextOfField(const KVATPField& f)
{
    if (f.Type() != KVATUField::Buffer)
        return KVATUString(f.ValueStringSafe());
    if (f.IsEncrypted())
        return KVATUString();  // not deciphered: no text to read
    const char* data = f.Data().buffer.data;
    const unsigned int len = f.Data().buffer.len;
    if (data == nullptr || len == 0)
        return KVATUString();
    // The search stops at len, so the bytes need no terminator: a zero at index 3 of 8 bytes gives
    // a text of 3.
    const void* zero = std::memchr(data, 0, len);
    return KVATUString(data, zero ? static_cast<unsigned int>(static_cast<const char*>(zero) - data) : len);
}

void KVATPPackTextIfSet(KVATUByteStream& s, unsigned short id, const KVATUString& text)
{
    if (!text.empty())
        KVATPField::String(id, text.c_str()) >> s;
}

KVATPField KVATPTextBufferField(unsigned short id, const KVATUString& text, bool encrypt, const char* tooLongText)
{
    // Equality is refused too, since the terminating zero takes one more byte.
    if (text.length() >= KVATUByteStream::MAX_DATA_SIZE) {
        if (tooLongText != nullptr)
            throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, tooLongText);
        throw KVATUException(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR,
                             KVATUErrStr("Text too long for field ") + static_cast<unsigned int>(id));
    }
    return KVATPField::Buffer(id, text.c_str(), static_cast<unsigned short>(text.length() + 1), encrypt);
}

void KVATPPackEncipheredTextIfSet(KVATUByteStream& s, unsigned short id, const KVATUString& text)
{
    if (!text.empty())
        KVATPTextBufferField(id, text, true) >> s;
}

void KVATPPackNumberIfSet(KVATUByteStream& s, unsigned short id, uint32_t value)
{
    if (value != 0)
        KVATPField::UInt32(id, value) >> s;
}
