/*
 * Checks how an extended message finds and fills its sub-message. Two name fields choose it: one
 * names a registered KVATPNamespace, the other is passed to that namespace's CreateSubMessage, and
 * the result decodes the fields that remain. This happens on request, by GetSubMessage or
 * Describe, and not when the message is built. Namespaces are registered by name in a shared
 * static table while they live, so each test depends on earlier ones having destroyed theirs.
 * TestNamespace and RecordingSub are test doubles that show who made a sub-message and what it was
 * given.
 */
#include "protocol/session/extended_message.h"

#include "protocol/core/message_list.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = KVATPExtendedMessage;

constexpr unsigned short kA = 0xFF40, kB = 0xFF41, kC = 0xFF42;

// Holds the two names where the sub-message's base points at them.
struct SubNames {
    std::string ns, name;
};

// A sub-message that writes the numbers it holds and records what its Decode
// sees: the ids of the fields from the stream's position on.
class RecordingSub : private SubNames, public KVATPSubMessage {
public:
    // SubNames has to stay the first base: bases are built in the order listed, and the second
    // takes pointers into the strings of the first.
    RecordingSub(const char* ns, const char* name, const void* maker)
        : SubNames{ns, name}, KVATPSubMessage(SubNames::ns.c_str(), SubNames::name.c_str()), maker(maker)
    {
    }
    void Serialise(KVATUByteStream& s) const override
    {
        for (unsigned int v : values)
            KVATPField::UInt32(kA, v) >> s;
    }
    void Decode(KVATUByteStream& s) override
    {
        ++decodes;
        // Starts wherever the caller left the stream and reads to its end; reading a field moves
        // the index on.
        while (s.GetIndex() < s.GetNumFields()) {
            KVATPField f;
            f << s;
            seen.push_back(f.Id());
            values.push_back(f.ValueUInt32Safe());
        }
    }

    // The namespace that made this object, or null when a test builds it directly; only its
    // address is compared.
    const void* maker;
    int decodes = 0;
    std::vector<uint16_t> seen;
    // Filled by a test before sending, or appended to by Decode on receipt.
    std::vector<unsigned int> values;
};

// Makes RecordingSubs, except for the sub-message name "none".
class TestNamespace : public KVATPNamespace {
public:
    explicit TestNamespace(const char* name) : KVATPNamespace(name) {}
    KVATPSubMessage* CreateSubMessage(const char* name) override
    {
        if (std::string(name) == "none")
            return nullptr;
        return new RecordingSub(GetName(), name, this);
    }
};

// Deriving from the message gives access to its static table without building a message.
struct TableProbe : KVATPExtendedMessage {
    static bool HasTable() { return m_namespaces != nullptr; }
};

KVATPField Ns(const char* s) { return KVATPField::String(Msg::EXTENDED_NAMESPACE, s); }
KVATPField Name(const char* s) { return KVATPField::String(Msg::EXTENDED_MESSAGE, s); }
KVATPField Num(unsigned short id, unsigned int v) { return KVATPField::UInt32(id, v); }

const RecordingSub* Sub(Msg& m) { return dynamic_cast<const RecordingSub*>(m.GetSubMessage()); }

}  // namespace

TEST(KVATPExtendedMessage, RegisteredNamespaceDecodesTheRestOfTheBody)
{
    TestNamespace n1("N1");
    BuiltFrom<Msg> m({Ns("N1"), Name("M1"), Num(kA, 1), Num(kB, 2), Num(kC, 3)});
    const RecordingSub* sub = Sub(m);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(&n1, sub->maker);
    EXPECT_STREQ("M1", sub->GetSubMessageName());
    EXPECT_EQ((std::vector<uint16_t>{kA, kB, kC}), sub->seen);
    EXPECT_EQ("N1::M1", m.Describe(KVATUMessage::Level1).std());
    EXPECT_EQ("N1::M1", m.Describe(KVATUMessage::Level0).std());
    EXPECT_EQ("", m.Describe(KVATUMessage::Level3).std());
    // Asking again neither decodes again nor makes another sub-message.
    EXPECT_EQ(sub, m.GetSubMessage());
    EXPECT_EQ(1, sub->decodes);
}

TEST(KVATPExtendedMessage, NamesInEitherOrderAndUnknownFieldsBeforeThem)
{
    TestNamespace n1("N1");
    // kC comes before the names and is passed over. Decoding by the sub-message begins after the
    // second name, whichever that is, so it sees only kA.
    BuiltFrom<Msg> m({Num(kC, 9), Name("M1"), Ns("N1"), Num(kA, 1)});
    const RecordingSub* sub = Sub(m);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(std::vector<uint16_t>{kA}, sub->seen);
    EXPECT_EQ("N1::M1", m.Describe(KVATUMessage::Level2).std());
}

// A sub-message without fields of its own is made all the same.
TEST(KVATPExtendedMessage, MessageWithOnlyTheTwoNamesStillMakesTheSubMessage)
{
    TestNamespace n1("N1");
    BuiltFrom<Msg> m({Ns("N1"), Name("M1")});
    const RecordingSub* sub = Sub(m);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(1, sub->decodes);
    EXPECT_TRUE(sub->seen.empty());

    // Without the message name there is nothing to ask the namespace for.
    BuiltFrom<Msg> oneName({Ns("N1")});
    EXPECT_EQ(nullptr, oneName.GetSubMessage());
}

TEST(KVATPExtendedMessage, UnregisteredNamespaceIsReportedOnEveryRequest)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    BuiltFrom<Msg> m({Ns("N1"), Name("M1"), Num(kA, 1)});
    EXPECT_EQ(nullptr, m.GetSubMessage());
    EXPECT_EQ(nullptr, m.GetSubMessage());
    EXPECT_EQ("", m.Describe(KVATUMessage::Level1).std());
    const auto records = errors.records();
    // Two calls of GetSubMessage and one of Describe. The failure is not remembered, so each of
    // them looks the namespace up again.
    ASSERT_EQ(3u, records.size());
    for (const auto& r : records) {
        EXPECT_EQ(20008, r.code);
        EXPECT_EQ(KVATUErr::INFORMATION, r.level);
        EXPECT_EQ("KVATPExtendedMessage::GetFieldData : Unregistered Namespace N1", r.text);
    }
}

TEST(KVATPExtendedMessage, FactoryWithoutSuchSubMessageLeavesItNull)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    TestNamespace n1("N1");
    BuiltFrom<Msg> m({Ns("N1"), Name("none"), Num(kA, 1)});
    EXPECT_EQ(nullptr, m.GetSubMessage());
    const auto records = errors.records();
    // The namespace is registered here, yet a null from its factory is reported with the same
    // code.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(20008, records[0].code);
}

TEST(KVATPExtendedMessage, SerialiseDecodeRoundTrip)
{
    TestNamespace n1("N1");
    RecordingSub out("N1", "Prices", nullptr);
    out.values = {10, 20, 30};
    Msg sent(out);
    EXPECT_EQ(30u, sent.GetType());
    const std::vector<uint16_t> ids = BodyIds(sent);
    EXPECT_EQ((std::vector<uint16_t>{Msg::EXTENDED_NAMESPACE, Msg::EXTENDED_MESSAGE, kA, kA, kA}), ids);

    Received<Msg> r(sent);
    const RecordingSub* in = Sub(r);
    ASSERT_NE(nullptr, in);
    EXPECT_STREQ("N1", in->GetNamespaceName());
    EXPECT_STREQ("Prices", in->GetSubMessageName());
    EXPECT_EQ(out.values, in->values);
}

TEST(KVATPExtendedMessage, EncipheredNamesAreDeciphered)
{
    TestNamespace n1("N1");
    KVATPField ns = Ns("N1"), name = Name("M1");
    ns.Encrypt();
    name.Encrypt();
    BuiltFrom<Msg> m({ns, name});
    EXPECT_EQ("N1::M1", m.Describe(KVATUMessage::Level1).std());
}

TEST(KVATPExtendedMessage, SecondNamespaceOfANameReplacesTheFirst)
{
    TestNamespace first("N1");
    {
        TestNamespace second("N1");
        BuiltFrom<Msg> m({Ns("N1"), Name("M1")});
        ASSERT_NE(nullptr, Sub(m));
        EXPECT_EQ(&second, Sub(m)->maker);
    }
    // Destroying the second removes the name altogether.
    KVCapturedErrors errors;
    // The first namespace object still exists, but the second took over its entry instead of
    // hiding it, so nothing is found now.
    BuiltFrom<Msg> m({Ns("N1"), Name("M1")});
    EXPECT_EQ(nullptr, m.GetSubMessage());
}

// Destroying a copy, or a namespace that another one replaced, leaves the
// live namespace registered.
TEST(KVATPExtendedMessage, DestroyingACopyKeepsTheLiveNamespace)
{
    TestNamespace live("N1");
    {
        // Copying must not register the copy: that would replace live, and destroying the copy
        // would then remove the name.
        TestNamespace copy(live);
        EXPECT_STREQ("N1", copy.GetName());
    }
    {
        TestNamespace replaced("N2");
        TestNamespace liveN2("N2");
        {
            TestNamespace* gone = new TestNamespace(replaced);
            delete gone;
        }
    }
    BuiltFrom<Msg> m({Ns("N1"), Name("M1")});
    ASSERT_NE(nullptr, Sub(m));
    EXPECT_EQ(&live, Sub(m)->maker);

    // On the heap so that it can go first; as locals, the newer one would be destroyed before it.
    auto* older = new TestNamespace("N3");
    TestNamespace newer("N3");
    delete older;  // was replaced: must not take the newer one with it
    BuiltFrom<Msg> m3({Ns("N3"), Name("M1")});
    ASSERT_NE(nullptr, Sub(m3));
    EXPECT_EQ(&newer, Sub(m3)->maker);
}

TEST(KVATPExtendedMessage, TableLivesWhileNamespacesExist)
{
    ASSERT_FALSE(TableProbe::HasTable());
    {
        TestNamespace a("A");
        EXPECT_TRUE(TableProbe::HasTable());
    }
    EXPECT_FALSE(TableProbe::HasTable());
    // Registers after the table was removed, so a new table has to be made and used for the
    // lookup.
    TestNamespace again("N1");
    EXPECT_TRUE(TableProbe::HasTable());
    BuiltFrom<Msg> m({Ns("N1"), Name("M1")});
    EXPECT_NE(nullptr, m.GetSubMessage());
}

TEST(KVATPExtendedMessage, DecodingAgainMakesAFreshSubMessage)
{
    TestNamespace n1("N1");
    BuiltFrom<Msg> m({Ns("N1"), Name("M1"), Num(kA, 1)});
    ASSERT_NE(nullptr, Sub(m));
    // Adding a field makes the next request decode the body again. The old object would have gone
    // on to hold 1, 1, 2; the result 1, 2 shows that a new one was filled.
    m << Num(kB, 2);
    const RecordingSub* again = Sub(m);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ((std::vector<unsigned int>{1, 2}), again->values);
}

TEST(KVATPExtendedMessage, NamespaceMakesItsMessagesKnownWhileItExists)
{
    KVCapturedErrors errors;
    BuiltFrom<Msg> before({Ns("N1"), Name("M1")});
    EXPECT_EQ(nullptr, before.GetSubMessage());
    {
        TestNamespace n1("N1");
        BuiltFrom<Msg> during({Ns("N1"), Name("M1")});
        EXPECT_NE(nullptr, during.GetSubMessage());
    }
    // The name is gone with n1, so a body that worked inside the block gives no sub-message now.
    BuiltFrom<Msg> after({Ns("N1"), Name("M1")});
    EXPECT_EQ(nullptr, after.GetSubMessage());
}
