/*
 * Checks the component version record in its two outward forms: a single nested byte stream field
 * and a C descriptor. RoundTrip serialises a record, reads the carrier field back and decodes it
 * into a new record, optionally exposing the nested fields so that ids, types and order can be
 * compared. The descriptor cases then show how fill picks version numbers and turns empty texts
 * into nulls. Fields whose type is not a byte stream must leave a record untouched.
 */
#include "protocol/session/component_version_info.h"

#include "protocol/core/protocol_field.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The record has no id of its own; serialise takes the id of the enclosing field from the caller.
constexpr unsigned short kCarrier = 0xFB82;

// The record's wire form read back from a stream: the one ByteStream field.
KVATPComponentVersionInfo RoundTrip(const KVATPComponentVersionInfo& in, std::vector<BodyField>* nested = nullptr)
{
    KVATUByteStream s;
    in.serialise(kCarrier, s);
    // Moves the stream from writing to reading; the field count and the extraction below depend on
    // it.
    s.Start();
    EXPECT_EQ(1u, s.GetNumFields());
    KVATPField f;
    f << s;
    EXPECT_EQ(kCarrier, f.Id());
    EXPECT_EQ(KVATUField::ByteStream, f.TypeByte());
    if (nested != nullptr)
        *nested = NestedFields(std::string(f.Data().stream.data, f.Data().stream.len), f.Data().stream.numFields);
    // The decoded record is returned after the stream is gone, so decode has to leave it with
    // texts of its own.
    KVATPComponentVersionInfo out;
    out.decode(f);
    return out;
}

// Gives every member checked below a value of its own, so two swapped members would show up in the
// comparison.
KVATPComponentVersionInfo FullRecord()
{
    KVATPComponentVersionInfo v;
    v.setIdent("ident");
    v.SetVersionInfo("2.1");
    v.setFromVersion(5);
    v.setToVersion(7);
    v.setDaysRemaining(30);
    v.setInfoURL("http://info");
    v.setSupportURL("http://support");
    v.setSupportText("call us");
    v.setSupportSOSText("sos");
    v.setRepoFilename("repo.zip");
    v.setClientFilename("client.exe");
    v.setFileType(3);
    return v;
}

}  // namespace

TEST(KVATPComponentVersionInfo, FullRecordTravelsInMemberOrder)
{
    std::vector<BodyField> nested;
    const KVATPComponentVersionInfo out = RoundTrip(FullRecord(), &nested);
    // 0xFB8A appears twice, first for the from version (5) and then for the to version (7). Just
    // their order tells them apart, so it must not change.
    const std::vector<uint16_t> expected = {0xFF5F, 0xFB89, 0xFB8A, 0xFB8A, 0xFB8B, 0xFB8C,
                                            0xFB86, 0xFB87, 0xFB88, 0xFB8D, 0xFB70, 0xFB73};
    ASSERT_EQ(expected.size(), nested.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], nested[i].id) << i;
    EXPECT_EQ(5u, nested[2].number);
    EXPECT_EQ(7u, nested[3].number);
    // The days remaining travel as a 16-bit number, although the getter is compared with an
    // unsigned int.
    EXPECT_EQ(KVATUField::UInt16, nested[4].typeByte);
    EXPECT_EQ(30u, nested[4].number);

    EXPECT_EQ("ident", out.getIdent());
    EXPECT_EQ("2.1", out.getVersionInfo());
    EXPECT_EQ(5u, out.getFromVersion());
    EXPECT_EQ(7u, out.getToVersion());
    EXPECT_EQ(30u, out.getDaysRemaining());
    EXPECT_EQ("http://info", out.getInfoURL());
    EXPECT_EQ("http://support", out.getSupportURL());
    EXPECT_EQ("call us", out.getSupportText());
    EXPECT_EQ("sos", out.getSupportSOSText());
    EXPECT_EQ("repo.zip", out.getRepoFilename());
    EXPECT_EQ("client.exe", out.getClientFilename());
    EXPECT_EQ(3u, out.getFileType());
}

TEST(KVATPComponentVersionInfo, EmptyRecordIsAnEmptyByteStreamField)
{
    std::vector<BodyField> nested;
    // A record with nothing set still writes its carrier field, as RoundTrip checks; the stream
    // inside it is empty.
    const KVATPComponentVersionInfo out = RoundTrip(KVATPComponentVersionInfo(), &nested);
    EXPECT_TRUE(nested.empty());
    EXPECT_TRUE(out.getIdent().empty());
    EXPECT_EQ(0u, out.getFromVersion());
}

TEST(KVATPComponentVersionInfo, FillChoosesVersionNumbers)
{
    struct Case {
        unsigned int from, to;
        bool roundTrip;
        uint32_t version, previous;
    };
    // The to version is used when it is set, otherwise the from version, and a previous version is
    // given when both are set. So 5/7 gives 7 and 5, while 5/0 gives 5 and 0. The 0/7 record comes
    // back from the wire as 7/0 and still fills in 7 and 0.
    const Case cases[] = {
        {5, 7, false, 7, 5}, {5, 0, false, 5, 0}, {0, 7, false, 7, 0},
        {5, 7, true, 7, 5},  {0, 7, true, 7, 0},  // travels as one VERSIONINT, read back as the from version
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "/" << c.to << (c.roundTrip ? " after wire" : ""));
        KVATPComponentVersionInfo v;
        v.setFromVersion(c.from);
        v.setToVersion(c.to);
        if (c.roundTrip)
            v = RoundTrip(v);
        KVATI_COMPONENT_VERSION_DESC d;
        v.fill(d);
        EXPECT_EQ(c.version, d.versionNumber);
        EXPECT_EQ(c.previous, d.previousVersionNumber);
        v.release(d);
    }
}

TEST(KVATPComponentVersionInfo, FillPointsIntoTheRecordAndGivesNullForEmptyTexts)
{
    const KVATPComponentVersionInfo v = FullRecord();
    KVATI_COMPONENT_VERSION_DESC d;
    v.fill(d);
    // Compares addresses, not text: the descriptor borrows the record's strings, so the record
    // must stay alive and unchanged while the descriptor is in use.
    EXPECT_EQ(v.getIdent().c_str(), d.ident);
    EXPECT_STREQ("http://info", d.infoUrl);
    EXPECT_STREQ("http://support", d.supportUrl);
    EXPECT_STREQ("call us", d.supportText);
    EXPECT_STREQ("sos", d.supportSosText);
    EXPECT_STREQ("repo.zip", d.repositoryFileName);
    EXPECT_STREQ("client.exe", d.clientFileName);
    EXPECT_EQ(3u, d.fileType);
    EXPECT_STREQ("2.1", d.versionText);
    EXPECT_EQ(30u, d.daysRemaining);

    KVATI_COMPONENT_VERSION_DESC e;
    // The temporary record is gone after this statement. The checks that follow look at null
    // pointers and a number, so they read nothing that would point into it.
    KVATPComponentVersionInfo().fill(e);
    EXPECT_EQ(nullptr, e.ident);
    EXPECT_EQ(nullptr, e.versionText);
    EXPECT_EQ(nullptr, e.supportSosText);
    EXPECT_EQ(0u, e.daysRemaining);
}

TEST(KVATPComponentVersionInfo, FieldsOfAnotherTypeAreIgnored)
{
    KVATPComponentVersionInfo v;
    // The id matches in all three calls, so it is the field type alone that makes decode ignore
    // them, even for a buffer of raw bytes.
    v.decode(KVATPField::UInt32(kCarrier, 5));
    v.decode(KVATPField::String(kCarrier, "not a list"));
    const char bytes[] = {0, 1, 2, 3};
    v.decode(KVATPField::Buffer(kCarrier, bytes, 4, false));
    EXPECT_EQ(0u, v.getFromVersion());
    EXPECT_TRUE(v.getIdent().empty());
}
