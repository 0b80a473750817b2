/*
 * Checks how names are enciphered into protocol fields and read back. Expected bytes are computed
 * independently by XOR with the field key, and fields are either inspected as built or written to
 * a stream and read from a received body. The reader is told how to treat a buffer without the
 * encrypted flag, since the bytes alone do not show whether it is enciphered.
 */
#include "protocol/core/enciphered_names.h"

#include "support/error_test_support.h"
#include "support/record_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr uint16_t kId = 0xFB2E;

// `text` XORed with the field key, as a peer enciphers it.
std::string Enciphered(const std::string& text)
{
    const unsigned char* key = KVATUField::EncryptionKey();
    std::string out(text);
    // The key repeats when the text is longer, and its position starts at 0 for each value. XOR
    // undoes itself, so the same function would also decipher.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ key[i % KVATUField::sm_uiEncryptionKeyLen]);
    return out;
}

// Built from pointer and length, because enciphered bytes may contain zeros at which a C string
// would stop.
std::string BytesOf(const KVATPField& f) { return std::string(f.Data().buffer.data, f.Data().buffer.len); }

std::string Read(const KVATPField& f, KVATPUnflaggedName unflagged)
{
    const KVATUString name = KVATPReadEncipheredName(f, unflagged);
    // The length is passed along so that a zero wrongly left inside the name would show up in the
    // comparison.
    return std::string(name.c_str(), name.length());
}

}  // namespace

TEST(EncipheredNames, ANameIsItsTextAndZeroUnderTheKeyWithOrWithoutTheFlag)
{
    // The explicit length of 4 keeps the terminating zero, which is enciphered along with the
    // text.
    const std::string abc("abc\0", 4);
    const KVATPField unflagged = KVATPEncipheredNameField(kId, "abc", KVATPNameFlag::Unflagged);
    EXPECT_EQ(kId, unflagged.Id());
    EXPECT_EQ(KVATUField::Buffer, unflagged.TypeByte());
    EXPECT_EQ(Enciphered(abc), BytesOf(unflagged));

    const KVATPField flagged = KVATPEncipheredNameField(kId, "abc", KVATPNameFlag::Flagged);
    EXPECT_EQ(KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG, flagged.TypeByte());
    EXPECT_EQ(Enciphered(abc), BytesOf(flagged));

    // A null name is written like an empty one: a single zero byte, enciphered, and not a value of
    // length 0.
    const KVATPField empty = KVATPEncipheredNameField(kId, nullptr, KVATPNameFlag::Unflagged);
    EXPECT_EQ(Enciphered(std::string(1, '\0')), BytesOf(empty));
}

TEST(EncipheredNames, BothFormsReadBackFromAReceivedBodyAndReadingTwiceGivesTheSame)
{
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([](KVATUByteStream& s) {
        KVATPEncipheredNameField(kId, "Bank A", KVATPNameFlag::Unflagged) >> s;
        KVATPEncipheredNameField(kId, "Bank B", KVATPNameFlag::Flagged) >> s;
    });
    const KVATPField& unflagged = (*received)[0];
    // The bytes are kept to compare after two reads; deciphering in place would turn the second
    // read back into cipher text.
    const std::string before = BytesOf(unflagged);
    EXPECT_EQ("Bank A", Read(unflagged, KVATPUnflaggedName::Enciphered));
    EXPECT_EQ("Bank A", Read(unflagged, KVATPUnflaggedName::Enciphered));
    EXPECT_EQ(before, BytesOf(unflagged)) << "deciphered into a copy";
    EXPECT_EQ("Bank B", Read((*received)[1], KVATPUnflaggedName::Enciphered));
    // The flag on the field outweighs the argument: a flagged name is deciphered even when
    // unflagged ones are to be taken as plain.
    EXPECT_EQ("Bank B", Read((*received)[1], KVATPUnflaggedName::Plain));
}

TEST(EncipheredNames, TheTextEndsAtTheFirstZeroOrAtTheEndOfTheValue)
{
    const std::string full = Enciphered("fills");  // no terminator
    // The zero is enciphered too, so it can be found only after deciphering; the name then ends at
    // "ab" and "cd" is dropped.
    const std::string inner = Enciphered(std::string("ab\0cd", 5));
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([&](KVATUByteStream& s) {
        KVATPField::Buffer(kId, full.data(), static_cast<unsigned short>(full.size()), false) >> s;
        KVATPField::Buffer(kId, inner.data(), static_cast<unsigned short>(inner.size()), false) >> s;
        KVATPField::Buffer(kId, "plain\0x", 7, false) >> s;
        KVATPField::Buffer(kId, "", 0, false) >> s;
        KVATPField::String(kId, "as sent") >> s;
    });
    EXPECT_EQ("fills", Read((*received)[0], KVATPUnflaggedName::Enciphered));
    EXPECT_EQ("ab", Read((*received)[1], KVATPUnflaggedName::Enciphered));
    EXPECT_EQ("plain", Read((*received)[2], KVATPUnflaggedName::Plain));
    EXPECT_EQ("", Read((*received)[3], KVATPUnflaggedName::Enciphered));
    EXPECT_EQ("as sent", Read((*received)[4], KVATPUnflaggedName::Plain));
}

TEST(EncipheredNames, AFieldOfAnotherTypeHoldsNoName)
{
    // Other field types give an empty name under both readings instead of an error, so callers get
    // no exception for a mistyped field.
    const std::unique_ptr<KVReceivedFields> every = EveryWireType(kId);
    for (const KVATPField& f : every->fields()) {
        if (f.Type() == KVATUField::String || f.Type() == KVATUField::Buffer)
            continue;
        SCOPED_TRACE(static_cast<int>(f.TypeByte()));
        EXPECT_EQ("", Read(f, KVATPUnflaggedName::Enciphered));
        EXPECT_EQ("", Read(f, KVATPUnflaggedName::Plain));
    }
}

TEST(EncipheredNames, ANameTooLongForASixteenBitLengthIsRefused)
{
    // One character less than the maximum, because the terminating zero takes the last byte of the
    // value.
    const std::string longest(KVATUByteStream::MAX_DATA_SIZE - 1, 'n');
    EXPECT_EQ(KVATUByteStream::MAX_DATA_SIZE,
              KVATPEncipheredNameField(kId, longest.c_str(), KVATPNameFlag::Unflagged).Data().buffer.len);
    const std::string tooLong(KVATUByteStream::MAX_DATA_SIZE, 'n');
    // The optional last argument selects the error: with it, a bad-parameters error carrying that
    // text; without it, as below, the stream's own space error.
    const KVThrown named = ErrorOf(
        [&] { KVATPEncipheredNameField(kId, tooLong.c_str(), KVATPNameFlag::Unflagged, "Bad parameters for x"); });
    EXPECT_EQ(KVATP_ERR_BAD_PARAMETERS, named.code) << named;
    EXPECT_EQ("Bad parameters for x", named.text);
    const KVThrown plain = ErrorOf([&] { KVATPEncipheredNameField(kId, tooLong.c_str(), KVATPNameFlag::Flagged); });
    EXPECT_EQ(KVATU_ERR_STREAM_SPACE, plain.code) << plain;
}
