/*
 * Checks the identification message from construction, through encoding and decoding, to its
 * descriptions and printed text. Ident builds a filled identification, and Members flattens one
 * into strings, so that a sent and a received value compare in one step. The same builder supplies
 * both sides of that comparison. Later tests go to the decoding side directly, with hand-built
 * bodies, fields of the wrong type and damaged frames.
 */
#include "protocol/session/ident_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies by length and not up to the first zero, so a terminator wrongly counted into the string
// would fail a comparison.
std::string Text(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

KVATPIdentInfo Ident(bool withAdditionalInfo)
{
    KVATPIdentInfo r;
    // The inner braces hold company, application, version, platform and OS. 0x0201 is the
    // application's version number, which the printing test expects in hex as 201.
    r.setInternalIdent(
        KVATI_INTERNAL_IDENTIFICATION_DESC{{"Co", "Desk", "2.1", "x86_64", "Linux"}, 0x0201, "noon", 1, 77});
    r.appComponentType(3);
    r.sdkVersionName("1.4.13");
    // One byte for each part of 1.4.13: 01, 04, 0D, then 00. It prints as 1040d00, without the
    // leading zero.
    r.sdkVersionNumber(0x01040D00);
    r.sdkBuildDate("today");
    r.sdkPlatform(KVATUString("lp64"));
    if (withAdditionalInfo)
        r.sdkAdditionalInfo(KVATUString("more"));
    r.sdkHostIPAddress(KVATUString("10.0.0.1"));
    r.sdkConnectedSM(KVATUString("sm:1"));
    r.sdkPrimarySM("p:1");
    r.sdkSecondarySM("s:1");
    r.sdkProxyAddress(KVATUString("proxy:8080"));
    return r;
}

// The order matters just in being the same on both sides of a comparison. A new item must be added
// here, or the round-trip and wrong-type tests will not notice it.
std::vector<std::string> Members(const KVATPIdentInfo& r)
{
    return {Text(r.appCompany()),
            Text(r.appNameId()),
            Text(r.appVersionName()),
            Text(r.appPlatform()),
            Text(r.appOS()),
            std::to_string(r.appVersionNumber()),
            std::to_string(r.appComponentType()),
            Text(r.appBuildTime()),
            std::to_string(r.appBuildStatus()),
            std::to_string(r.appBuildNumber()),
            Text(r.sdkVersionName()),
            Text(r.sdkBuildDate()),
            Text(r.sdkPlatform()),
            Text(r.sdkAdditionalInfo()),
            Text(r.sdkHostIPAddress()),
            Text(r.sdkConnectedSM()),
            Text(r.sdkPrimarySM()),
            Text(r.sdkSecondarySM()),
            Text(r.sdkProxyAddress()),
            std::to_string(r.sdkVersionNumber())};
}

// Every member, so that one comparison shows that none was set.
std::string Joined(const KVATPIdentInfo& r)
{
    // The separator keeps neighbouring items apart: "a" then "" gives "a||", while "" then "a"
    // gives "|a|".
    std::string all;
    for (const std::string& s : Members(r))
        all += s + "|";
    return all;
}

}  // namespace

TEST(IdentMessage, WritesTheWholeIdentificationAndRoundTrips)
{
    KVATPIdentMessage sent(Ident(true));
    EXPECT_EQ(13, sent.GetType());
    EXPECT_EQ(0, sent.GetFlags());
    // The body must equal a separately serialised identification byte for byte, so the constructor
    // may add nothing of its own.
    KVATUByteStream expected;
    Ident(true).serialise(expected);
    EXPECT_EQ(20, sent.GetNumFields());
    EXPECT_EQ(std::string(expected.GetData(), expected.GetStreamSize()),
              std::string(sent.GetData(), sent.GetDataSize()));

    // Appended after the count and byte checks above, which hold for the bare identification
    // alone.
    sent << KVATPField::UInt32(KVATPIdentMessage::IDENT_REQUEST_ID, 0x42u);
    std::unique_ptr<KVATPIdentMessage> in = RoundTrip<KVATPIdentMessage>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(Members(Ident(true)), Members(in->GetIdentInfo()));
    EXPECT_EQ(0x42u, in->GetRequestId());

    // A second decoding starts again: the request id now absent is 0.
    KVATPIdentMessage withoutId(Ident(false));
    std::unique_ptr<KVATPIdentMessage> plain = RoundTrip<KVATPIdentMessage>(withoutId);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0u, plain->GetRequestId());
    *plain << KVATPField::UInt16(KVATPIdentMessage::IDENT_REQUEST_ID, 9);
    // The getter has already answered 0, so appending must make it decode again. The 16-bit field
    // is read through the same getter as the 32-bit one above.
    EXPECT_EQ(9u, plain->GetRequestId());
    EXPECT_EQ(Members(Ident(false)), Members(plain->GetIdentInfo()));
}

TEST(IdentMessage, AcceptsAddressesAsStringsAndSkipsUnknownFields)
{
    KVATUByteStream body;
    KVATPField::String(KVATPIdentInfo::PRIMARY_SM, "p:1") >> body;
    // Placed between two known fields to show that decoding goes on past an id it does not know.
    KVATPField::String(0xFB0C, "not ident") >> body;
    // Length 4 takes in the terminating zero, yet the text read back must be the three characters
    // "s:1".
    KVATPField::Buffer(KVATPIdentInfo::SECONDARY_SM, "s:1", 4, true) >> body;
    std::unique_ptr<KVATPIdentMessage> in = ReceiveBody<KVATPIdentMessage>(13, body);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("p:1", Text(in->GetIdentInfo().sdkPrimarySM()));
    EXPECT_EQ("s:1", Text(in->GetIdentInfo().sdkSecondarySM()));
}

TEST(IdentMessage, DescribesItsApplication)
{
    KVATPIdentMessage full(Ident(true));
    KVATPIdentInfo noCompany = Ident(true);
    // Replaces the company "Co" with null. The Level2 text then keeps its label and has two spaces
    // where the name would stand.
    noCompany.setExternalIdent(KVATI_IDENTIFICATION_DESC{nullptr, "Desk", "2.1", nullptr, nullptr});
    KVATPIdentMessage anonymous(noCompany);
    ExpectDescriptions({
        {&full, KVATUMessage::Level1, "Desk"},
        {&full, KVATUMessage::Level2, "Company Co Application Desk (2.1) API Version 1.4.13"},
        {&full, KVATUMessage::Level3, ""},
        {&full, KVATUMessage::Level0, "Ident"},
        {&anonymous, KVATUMessage::Level2, "Company  Application Desk (2.1) API Version 1.4.13"},
    });
}

TEST(IdentMessage, PrintsOneLabelledLineAnItemAndLeavesTheStreamDecimal)
{
    const std::string common = "\tApplication   Desk\n"
                               "\tCompany       Co\n"
                               "\tVersion       2.1(201)\n"
                               "\tPlatform      x86_64\n"
                               "\tOS            Linux\n"
                               "\tAPI Version   1.4.13(1040d00)\n"
                               "\tAPI BuildDate today\n"
                               "\tAPI Platform  lp64\n";
    struct Row {
        bool additional;
        std::string text;
    } rows[] = {{true, common + "\tAPI Other Info  more\n"}, {false, common}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.additional);
        KVATPIdentMessage sent(Ident(r.additional));
        std::unique_ptr<KVATPIdentMessage> in = RoundTrip<KVATPIdentMessage>(sent);
        ASSERT_NE(nullptr, in);
        std::ostringstream os;
        // The trailing 255 detects a stream left in hex by the version numbers: it would then come
        // out as "ff".
        os << *in << 255;
        EXPECT_EQ(r.text + "255", os.str());
    }
}

TEST(IdentMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    using M = KVATPIdentMessage;
    std::vector<KVDecodedField<M>> fields = {
        {M::IDENT_REQUEST_ID, IntegerTypes(), [](M& m) { return std::to_string(m.GetRequestId()); }, "0"},
    };
    // Takes the ids from the class's own list, so an id added there is tested without a change
    // here.
    for (const KVSListNode<int>* n = KVATPIdentInfo::fieldIDs().head; n != nullptr; n = n->next) {
        const unsigned short id = static_cast<unsigned short>(n->value);
        KVATPIdentInfo probe;
        KVATPField number = KVATPField::UInt32(id, 1u);
        // Finds out whether an id is numeric by decoding the integer 1 into a default
        // identification. If a member changes, the id takes integers; otherwise it is tested as
        // text.
        probe.decode(number);
        const bool isNumber = Members(probe) != Members(KVATPIdentInfo());
        // Compares all members with the defaults, so a field of the wrong type may not spill into
        // another member either.
        fields.push_back({id, isNumber ? IntegerTypes() : TextTypes(), [](M& m) { return Joined(m.GetIdentInfo()); },
                          Joined(KVATPIdentInfo())});
    }
    ExpectWrongTypesReadAsAbsent<M>(M::MESSAGE_TYPE, fields);
}

TEST(IdentMessage, DamagedFramesAreSafe)
{
    KVATPIdentMessage sent(Ident(true));
    sent << KVATPField::UInt32(KVATPIdentMessage::IDENT_REQUEST_ID, 5u);
    // The results are dropped: the calls are there to run the getters, descriptions and printing
    // on whatever was decoded.
    ExpectDamagedFramesAreSafe<KVATPIdentMessage>(FrameOf(sent), [](KVATPIdentMessage& m) {
        Members(m.GetIdentInfo());
        m.GetRequestId();
        DescribeAtEveryLevel(m);
        std::ostringstream os;
        os << m;
    });
}
