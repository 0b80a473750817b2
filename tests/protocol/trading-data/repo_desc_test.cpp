/*
 * Checks how three repo records travel as fields: the plain repo record writes its members
 * directly into the stream, while the two OMBX records each wrap theirs in one nested list field.
 * Expected values are given in wire order, which differs from the order of the struct members.
 * KVReceivedFields turns what a record wrote into fields that can be decoded or opened with
 * NestedWritten, and it has to stay alive while those fields are used. The last test follows texts
 * from a received message into a copy that owns them.
 */
#include "protocol/trading-data/repo_desc.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef KVATPRepoFields F;

}  // namespace

TEST(RepoDesc, WritesItsFiveFieldsFlatAndTheAnnotationOnlyWhenSet)
{
    KVATI_BELLAM_REPO_DESC d = {20240101, 20240201, 1, nullptr, 0x4};
    // The null annotation leaves no field behind, so four are written here. Setting it to a text
    // below brings the count to five.
    EXPECT_EQ((std::vector<KVWritten>{{F::START_DATE, KVATUField::UInt32, "20240101"},
                                      {F::END_DATE_2, KVATUField::UInt32, "20240201"},
                                      {KVATPRepoDesc::RIGHTS_OF_SUBSTITUTION, KVATUField::UInt32, "1"},
                                      {KVATPRepoDesc::DD_REPO_ATTRIBUTES, KVATUField::UInt32, "4"}}),
              Written([&](KVATUByteStream& s) { KVATPRepoDesc(d).serialise(s); }));
    d.annotation = "note";
    EXPECT_EQ(5u, Written([&](KVATUByteStream& s) { KVATPRepoDesc(d).serialise(s); }).size());
}

TEST(OMBXRepoDesc, WritesOneNestedRepoFieldInItsOwnOrder)
{
    // The properties value 0x3 is second in the struct but last on the wire, where it reads as
    // decimal 3.
    KVATI_OMBX_REPO_DESC d = {"UST 2Y", 0x3, 20240101, 20240108};
    const std::vector<KVWritten> out = Written([&](KVATUByteStream& s) { KVATPOMBXRepoDesc(d).serialise(s); });
    // The outer stream holds a single field, shown as {4} for its four members. The members
    // themselves are compared after opening the field.
    ASSERT_EQ((std::vector<KVWritten>{{F::REPO, KVATUField::ByteStream, "{4}"}}), out);
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { KVATPOMBXRepoDesc(d).serialise(s); });
    EXPECT_EQ((std::vector<KVWritten>{{F::COLLATERAL_INST, KVATUField::String, "UST 2Y"},
                                      {F::START_DATE, KVATUField::UInt32, "20240101"},
                                      {F::END_DATE_2, KVATUField::UInt32, "20240108"},
                                      {F::REPO_PROPERTIES, KVATUField::UInt32, "3"}}),
              NestedWritten((*received)[0]));
}

TEST(OMBXRepoTradeDesc, WritesOneNestedRepoTradeFieldInItsOwnOrder)
{
    // The null member is the collateral text. It is left out of the nested list, so seven of the
    // eight members are expected below.
    KVATI_OMBX_REPO_TRADE_DESC d = {0x1, 100.5, 20240101, 20240102, nullptr, 2, "ID1", 5e6};
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { KVATPOMBXRepoTradeDesc(d).serialise(s); });
    // Stops the test here if the count is wrong, since the lines below index the first field.
    ASSERT_EQ(1u, received->fields().size());
    EXPECT_EQ(F::REPO_TRADE, (*received)[0].Id());
    EXPECT_EQ((std::vector<KVWritten>{{KVATPOMBXRepoTradeDesc::COLLATERAL_ID_TYPE, KVATUField::UInt16, "2"},
                                      {KVATPOMBXRepoTradeDesc::COLLATERAL_ID, KVATUField::String, "ID1"},
                                      {F::START_DATE, KVATUField::UInt32, "20240101"},
                                      {F::END_DATE_2, KVATUField::UInt32, "20240102"},
                                      {F::REPO_PROPERTIES, KVATUField::UInt32, "1"},
                                      {KVATPOMBXRepoTradeDesc::ALL_IN_PRICE, KVATUField::Decimal, "100.5"},
                                      {KVATPOMBXRepoTradeDesc::NOTIONAL_AMOUNT, KVATUField::Decimal, "5000000"}}),
              NestedWritten((*received)[0]));
}

TEST(OMBXRepoDesc, TakesAMemberBareOrInsideItsListAndRefusesAListOfAnotherType)
{
    KVATPOMBXRepoDesc bare;
    EXPECT_TRUE(bare.decode(KVATPField::UInt32(F::START_DATE, 20240301u)));
    KVATPOMBXRepoDesc nested;
    // An unknown inner field does not make the list refused.
    EXPECT_TRUE(nested.decode(
        ListField(F::REPO, {KVATPField::UInt32(0xFF10, 1u), KVATPField::UInt32(F::START_DATE, 20240301u)})));
    EXPECT_EQ(20240301u, bare.startDate());
    EXPECT_EQ(20240301u, nested.startDate());

    // Three refusals: the right id without a list, a list under the other record's id, and an
    // unknown bare id. The refused list carries start date 1, so the unchanged 20240301 afterwards
    // proves that its content was not read.
    EXPECT_FALSE(nested.decode(KVATPField::UInt32(F::REPO, 1u)));
    EXPECT_FALSE(nested.decode(ListField(F::REPO_TRADE, {KVATPField::UInt32(F::START_DATE, 1u)})));
    EXPECT_FALSE(nested.decode(KVATPField::UInt32(0xFF10, 1u)));
    EXPECT_EQ(20240301u, nested.startDate());
}

TEST(OMBXRepoTradeDesc, CopiedTextsOutliveTheMessageAndAreReleasedTogether)
{
    // Declared outside the block so that it outlives both the received fields and the record
    // decoded from them.
    std::unique_ptr<KVATPOrderInfoType> copy;
    {
        KVATI_OMBX_REPO_TRADE_DESC d = {};
        d.collateral = "COLLATERAL";
        d.collateralId = "CUSIP";
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { KVATPOMBXRepoTradeDesc(d).serialise(s); });
        KVATPOMBXRepoTradeDesc decoded;
        ASSERT_TRUE(decoded.decode((*received)[0]));
        copy.reset(decoded.duplicate());
        // Has to run before the block ends and destroys the message. From here on the duplicate
        // holds texts of its own, which freeStrings must release.
        copy->deepCopyStrings();
    }
    // infoStruct gives an untyped pointer, so the cast must name the struct of the record that was
    // duplicated. The reference looks into the copy itself, which is why the nulls set by
    // freeStrings show through it.
    const KVATI_OMBX_REPO_TRADE_DESC& own = *static_cast<KVATI_OMBX_REPO_TRADE_DESC*>(copy->infoStruct());
    EXPECT_STREQ("COLLATERAL", own.collateral);
    EXPECT_STREQ("CUSIP", own.collateralId);
    copy->freeStrings();  // LSan: both copies go
    EXPECT_EQ(nullptr, own.collateral);
    EXPECT_EQ(nullptr, own.collateralId);
}
