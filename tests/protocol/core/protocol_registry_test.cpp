/*
 * Checks the registry that maps field and message ids to their descriptors: what it holds once
 * built, what registration keeps or warns about, how ids are dumped, classified and looked up, and
 * how routable messages are made from it. Tests that register work on a FreshRegistry, while those
 * that go through KVATPMessage use the shared Instance(). Dumps and captured errors are turned
 * into vectors of strings, so that an expectation can name a whole row, its place or the row
 * count. The switches for field classes are static and are not turned off again here, so they
 * outlive the test that sets them.
 */
#include "protocol/core/protocol_registry.h"

#include "protocol/core/protocol_message.h"
#include "protocol/core/routable_message.h"
#include "support/log_test_support.h"
#include "support/protocol_name_scan.h"
#include "utilities/wire/wire_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A registry of its own, so that a test may register and count freely.
class FreshRegistry : public KVATPProtocol {
public:
    FreshRegistry() = default;
};

// The newline that ends the last row adds no empty element: "a\nb\n" gives two lines. The row
// counts expected of the dumps rely on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> MessageDump(const KVATPProtocol& p)
{
    std::ostringstream os;
    p.DumpMessages(os);
    return Lines(os.str());
}

std::vector<std::string> FieldDump(const KVATPProtocol& p)
{
    std::ostringstream os;
    p.DumpFields(os);
    return Lines(os.str());
}

// Compares whole lines, so a row with the right start but a wrong type or hex column does not
// count as found.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines) {
        if (l == line)
            return true;
    }
    return false;
}

std::vector<std::string> Texts(const KVCapturedErrors& errors)
{
    std::vector<std::string> texts;
    for (const auto& r : errors.records())
        texts.push_back(r.text);
    return texts;
}

}  // namespace

TEST(ProtocolRegistry, InstanceIsOneObjectForEveryThread)
{
    // Each thread writes a slot of its own and the slots are read only after both joins, so the
    // test needs no lock.
    KVATPProtocol* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &KVATPProtocol::Instance(); });
    std::thread b([&] { seen[1] = &KVATPProtocol::Instance(); });
    a.join();
    b.join();
    // Asked for after the joins, so that if nothing earlier in the process has used the instance,
    // the two threads compete to create it.
    KVATPProtocol& p = KVATPProtocol::Instance();
    EXPECT_EQ(&p, seen[0]);
    EXPECT_EQ(&p, seen[1]);
    EXPECT_EQ(&p, KVATUProtocol::Instance());
    EXPECT_EQ(&p, &KVATPMessage::Protocol());
    EXPECT_EQ(0xABAB, p.GetId());
    EXPECT_EQ(0x0105, p.GetVersion());
    EXPECT_EQ(2u, p.GetImplementation());
    EXPECT_EQ(0u, p.ExtendedHeaderSize());
    EXPECT_EQ(0u, p.ExtendedHeaderFields());
    EXPECT_STREQ("abab:0105", KVATPMessage::Ident());
}

TEST(ProtocolRegistry, OutOfRangeIdsAreWarnedAboutAndRegistered)
{
    // The capture must be in place before anything registers. Without it the list of texts would
    // stay empty, hence the assertion that stops the test.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    FreshRegistry p;
    // 0x1234 is 4660, below the part's first field id 65281 (0xFF01). The warning does not stop
    // the registration, as the lookups further down show.
    p.Register(KVATUFieldDesc(0x1234, KVATUField::String, "TEST"), KVATPProtocol::KVATP);
    p.Register(KVATUMessageDesc(0x0150, nullptr, "Late"), KVATPProtocol::PART_7);
    // The range belongs to the part: 0x0101 is 257, which would be too high for the KVATP messages
    // with their 1 to 255, yet it adds no third text here.
    p.Register(KVATUMessageDesc(0x0101, nullptr, "Eurex message"), KVATPProtocol::EUREX);  // in range
    EXPECT_EQ((std::vector<std::string>{"Field [4660] Name [TEST] is out of range [65281:65535]",
                                        "Protocol part [7] not found"}),
              Texts(errors));
    for (const auto& r : errors.records()) {
        EXPECT_EQ(0, r.code);
        EXPECT_EQ(KVATUErr::WARNING, r.level);
    }
    ASSERT_NE(nullptr, p.GetFieldDesc(0x1234));
    EXPECT_EQ(2u, p.GetFieldDesc(0x1234)->GetPart());
    ASSERT_NE(nullptr, p.GetMessageDesc(0x0150));
    EXPECT_EQ(7u, p.GetMessageDesc(0x0150)->GetPart());

    // Messages and fields of one part have separate ranges: 0x0200 is 512 and is measured against
    // 1 to 255, not against the field range. Only the newest text is compared, since the two
    // earlier ones are still in the capture.
    p.Register(KVATUMessageDesc(0x0200, nullptr, "Far"), KVATPProtocol::KVATP);
    EXPECT_EQ("Message [512] Name [Far] is out of range [1:255]", Texts(errors).back());
}

TEST(ProtocolRegistry, FirstRegistrationOfAnIdWins)
{
    FreshRegistry p;
    // 0xFF01 is already taken by a built-in field when the registry is constructed, so this
    // descriptor is dropped as a whole: neither its name nor its type replaces the old one.
    p.Register(KVATUFieldDesc(0xFF01, KVATUField::Buffer, "OTHER"), KVATPProtocol::KVATP);
    EXPECT_EQ("USERNAME", std::string(p.GetFieldDesc(0xFF01)->GetName().c_str()));
    EXPECT_EQ(static_cast<unsigned int>(KVATUField::String), p.GetFieldDesc(0xFF01)->GetType());
    p.Register(KVATUMessageDesc(1, nullptr, "Other"), KVATPProtocol::KVATP);
    EXPECT_STREQ("Login", p.GetMessageDesc(1)->GetName());
    // The rejected descriptor carried a null creator. A creator that is still set shows that the
    // type can still be built after the duplicate.
    EXPECT_NE(nullptr, p.GetMessageDesc(1)->GetCreator());
}

TEST(ProtocolRegistry, ProtocolFieldsAtOnceMarketDataFieldsOnRequest)
{
    FreshRegistry p;
    const KVATUFieldDesc* user = p.GetFieldDesc(0xFF01);
    ASSERT_NE(nullptr, user);
    EXPECT_STREQ("USERNAME", user->GetName().c_str());
    EXPECT_EQ(static_cast<unsigned int>(KVATUField::String), user->GetType());
    EXPECT_EQ(2u, user->GetPart());
    EXPECT_EQ(6u, p.GetFieldDesc(KVATPRoutableMessage::TS_SESSION_LIST)->GetPart());
    // An id that is not registered gives a null descriptor, so callers have to test the pointer
    // before they use it.
    EXPECT_EQ(nullptr, p.GetFieldDesc(0x0001));

    p.RegisterMarketDataFields();
    const KVATUFieldDesc* bid = p.GetFieldDesc(0x0001);
    ASSERT_NE(nullptr, bid);
    EXPECT_STREQ("BID_1", bid->GetName().c_str());
    EXPECT_EQ(static_cast<unsigned int>(KVATUField::Decimal), bid->GetType());
    EXPECT_EQ(1u, bid->GetPart());
    // The one call registers fields of more than one part: BID_1 belongs to part 1, this one to
    // part 7.
    EXPECT_EQ(7u, p.GetFieldDesc(0xA201)->GetPart());
}

TEST(ProtocolRegistry, DumpsListEveryRegisteredId)
{
    // Declared before the registry so that warnings raised while the constructor registers the
    // built-in ids are captured too.
    KVCapturedErrors errors;
    FreshRegistry p;
    std::vector<std::string> messages = MessageDump(p);
    ASSERT_EQ(64u, messages.size());  // header and 63 types
    EXPECT_EQ("Component,Message Name,Decimal,Hex", messages[0]);
    EXPECT_EQ("KVATP,Login,1,0x1", messages[1]);
    EXPECT_EQ("KVATP,Waterfall,71,0x47", messages.back());

    std::vector<std::string> fields = FieldDump(p);
    // The header and 701 fields. The market data adds 621 more, which makes the 1323 lines
    // expected below.
    ASSERT_EQ(702u, fields.size());
    EXPECT_EQ("Component,Field Name,Decimal,Hex,Type", fields[0]);
    EXPECT_TRUE(Has(fields, "KVATP,USERNAME,65281,0xff01,String"));
    EXPECT_TRUE(Has(fields, "KVATP2,TS_SESSION_LIST,64270,0xfb0e,ByteStream"));

    p.RegisterMarketDataFields();
    p.RegisterMarketDataFields();  // adds nothing the second time
    fields = FieldDump(p);
    EXPECT_EQ(1323u, fields.size());
    EXPECT_TRUE(Has(fields, "KVATF,BID_1,1,0x1,Decimal"));
    // The row is put together from the descriptor itself. A part without a name prints as its
    // number in brackets, and the type number is an index into fieldTypeList.
    const KVATUFieldDesc* part7 = p.GetFieldDesc(0xA201);
    ASSERT_NE(nullptr, part7);
    EXPECT_TRUE(Has(fields, std::string("[7],") + part7->GetName().c_str() + ",41473,0xa201," +
                                KVATUField::fieldTypeList[part7->GetType()]));
    // Has to come before the registrations below, because a message in PART_7 logs that the part
    // is not found.
    EXPECT_TRUE(errors.records().empty());  // every built-in id lies in its part's range

    // Parts without a name in a dump, and a type without a name.
    p.Register(KVATUMessageDesc(0xF801, nullptr, "Reef"), KVATPProtocol::REEF_II);
    p.Register(KVATUMessageDesc(0x0150, nullptr, "Odd"), KVATPProtocol::PART_7);
    p.Register(KVATUFieldDesc(0xA000, 25, "ODD_TYPE"), KVATPProtocol::QUORLANE);
    messages = MessageDump(p);
    EXPECT_TRUE(Has(messages, "ReefII,Reef,63489,0xf801"));
    EXPECT_TRUE(Has(messages, "[7],Odd,336,0x150"));
    EXPECT_TRUE(Has(FieldDump(p), "Quorlane,ODD_TYPE,40960,0xa000,Unknown"));
}

TEST(ProtocolRegistry, FieldClassesByIdAndSwitch)
{
    FreshRegistry p;
    EXPECT_TRUE(p.IsValidMarketDataField(0x0001));
    EXPECT_TRUE(p.IsValidMarketDataField(0x7FFF));
    EXPECT_FALSE(p.IsValidMarketDataField(0x0000));
    EXPECT_FALSE(p.IsValidMarketDataField(0x8000));
    // Both ends are included: 0x8010 is accepted and 0x8011 is not.
    p.RegisterMarketDataFieldRange(0x8000, 0x8010);
    EXPECT_TRUE(p.IsValidMarketDataField(0x8000));
    EXPECT_TRUE(p.IsValidMarketDataField(0x8010));
    EXPECT_FALSE(p.IsValidMarketDataField(0x8011));
    // A start of 0 switches the additional range off instead of stretching it downwards; otherwise
    // 0x8000 would still lie inside it. The call also replaces the range set before.
    p.RegisterMarketDataFieldRange(0, 0x8010);
    EXPECT_FALSE(p.IsValidMarketDataField(0x8000));

    struct Case {
        bool (*test)(unsigned short);
        unsigned short id;
        bool before, after;
    };
    // Each row gives the answer before and after the switches are on. Rows with false twice, such
    // as 370, show that a switch admits certain ids only; the participant lists answer the same
    // both times. The first column holds only while nothing earlier in the process has turned the
    // switches on.
    const Case cases[] = {
        {KVATPProtocol::IsCustomField, 360, false, true},
        {KVATPProtocol::IsCustomField, 369, false, true},
        {KVATPProtocol::IsCustomField, 370, false, false},
        {KVATPProtocol::IsCustomField, 537, false, true},
        {KVATPProtocol::IsValidOOBMarketDataField, 421, false, true},
        {KVATPProtocol::IsValidOOBMarketDataField, 425, false, false},
        {KVATPProtocol::IsValidOOBMarketDataField, 497, false, true},
        {KVATPProtocol::IsValidOOBMarketDataField, 653, false, true},
        {KVATPProtocol::IsValidMarketDataCacheField, 373, false, true},
        {KVATPProtocol::IsValidMarketDataCacheField, 374, false, false},
        {KVATPProtocol::IsStandardParticipantList, 15, true, true},
        {KVATPProtocol::IsStandardParticipantList, 16, false, false},
        {KVATPProtocol::IsStandardParticipantList, 64, true, true},
        {KVATPProtocol::IsStandardParticipantList, 65, false, false},
        {KVATPProtocol::IsStandardParticipantList, 143, true, true},
        {KVATPProtocol::IsStandardParticipantList, 164, true, true},
        {KVATPProtocol::IsStandardParticipantList, 181, true, true},
        {KVATPProtocol::IsStandardParticipantList, 182, false, false},
        {KVATPProtocol::IsTradeParticipantList, 403, true, true},
        {KVATPProtocol::IsTradeParticipantList, 404, false, false},
        {KVATPProtocol::IsTradeParticipantList, 690, true, true},
        {KVATPProtocol::IsTradeParticipantList, 691, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.before, c.test(c.id)) << c.id << " before";
    KVATPProtocol::EnableCustomFields();
    KVATPProtocol::EnableOOBMarketDataFields();
    KVATPProtocol::EnableMarketDataCacheFields();
    for (const Case& c : cases)
        EXPECT_EQ(c.after, c.test(c.id)) << c.id << " after";

    unsigned int standard = 0;
    // The counter is wider than the id, since an unsigned short would wrap from 65535 to 0 and the
    // loop would not end. The total catches stray ids that the sampled edges above would miss.
    for (unsigned int id = 0; id < 0x10000; ++id)
        standard += KVATPProtocol::IsStandardParticipantList(static_cast<unsigned short>(id)) ? 1 : 0;
    EXPECT_EQ(40u, standard);
}

TEST(ProtocolRegistry, UnregisteredRoutableTypesAreBuiltAsRoutableMessages)
{
    KVATPProtocol& p = KVATPProtocol::Instance();
    std::unique_ptr<KVATPMessage> made(p.RoutableMessageFactory());
    EXPECT_NE(nullptr, dynamic_cast<KVATPRoutableMessage*>(made.get()));

    KVCapturedErrors errors;
    // Only a header is packed and no body follows. Type 99 has no descriptor among the built-in
    // messages, so the result depends on the routable fallback, which must also log nothing.
    char header[15];
    p.PackHeader(header, 1, 99, KVATPMessage::ROUTABLE, 0, 0);
    std::unique_ptr<KVATPMessage> received(KVATPMessage::CreateInbound(header, 15));
    // A view into the object that received owns; it is null if another class was built.
    KVATPRoutableMessage* routable = dynamic_cast<KVATPRoutableMessage*>(received.get());
    ASSERT_NE(nullptr, routable);
    EXPECT_EQ(99, routable->GetType());
    EXPECT_TRUE(errors.records().empty());
}

TEST(ProtocolRegistry, AlwaysLogFieldsReachesTheMessagePrinter)
{
    // The message class reads the setting through a static call, so a FreshRegistry would not do
    // here. The last call both tests the off state and puts the shared instance back as it was
    // found.
    KVATPProtocol& p = KVATPProtocol::Instance();
    EXPECT_FALSE(p.GetAlwaysLogFields());
    p.SetAlwaysLogFields(true);
    EXPECT_TRUE(KVATPMessage::GetAlwaysLogFields());
    p.SetAlwaysLogFields(false);
    EXPECT_FALSE(KVATPMessage::GetAlwaysLogFields());
}

TEST(ProtocolRegistry, NameLookupsAnswerAsAScanInIdOrder)
{
    // The market-data fields come after the protocol fields, with lower ids.
    FreshRegistry p;
    wire_test::ExpectLookupsAsTheScan(p, {"NoSuchName"});
    p.RegisterMarketDataFields();
    // Repeated after names have already been looked up, so fields registered later must still be
    // found by name.
    wire_test::ExpectLookupsAsTheScan(p, {"NoSuchName"});
    // Fixed ids, so that these results do not rest on the comparison with the scan alone.
    EXPECT_EQ(0xFF01, p.GetFieldDesc("USERNAME")->GetId());
    EXPECT_EQ(0x0001, p.GetFieldDesc("BID_1")->GetId());
    EXPECT_EQ(1, p.GetMessageDesc("Login")->GetId());
}
