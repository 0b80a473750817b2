/*
 * Checks the component message: which fields its constructors and setters write, and what the
 * getters decode from them. Properties travel as separate name and value fields that the decoder
 * joins into an ordered list, so many cases feed hand-made bodies through Built and compare the
 * resulting pairs. Decoding also happens on messages still being built, and a field appended
 * afterwards must lead to a fresh list. The remaining cases cover number parsing, unexpected field
 * types and the description levels.
 */
#include "protocol/session/component_message.h"

#include "support/log_test_support.h"
#include "support/message_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = KVATPComponentMessage;

// A message of the decoding form whose body is the given fields.
class Built : public Msg {
public:
    // The fields are appended in vector order, which matters because names and values are paired
    // by their position in the body.
    explicit Built(const std::vector<KVATPField>& fields) : Msg(static_cast<NotifyType>(0))
    {
        for (const KVATPField& f : fields)
            *this << f;
    }
};

// Walks the linked list from its head, so order and duplicate names stay visible; GetProperty
// would show just the first match.
std::vector<std::pair<std::string, std::string>> Pairs(const Msg& m)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto* n = m.GetPropertyList().head; n != nullptr; n = n->next)
        out.emplace_back(n->value.first.std(), n->value.second.std());
    return out;
}

KVATPField Name(const char* s) { return KVATPField::String(Msg::PROPERTY_NAME, s); }
KVATPField Value(const char* s) { return KVATPField::String(Msg::PROPERTY_VALUE, s); }

}  // namespace

TEST(KVATPComponentMessage, ConstructorsWriteOnlyWhatIsGiven)
{
    Msg full("OMBX", "1.4.13.0", static_cast<Msg::ApplicationType>(8));
    EXPECT_EQ(Msg::MESSAGE_TYPE, full.GetType());
    const std::vector<BodyField> f = BodyFields(full);
    ASSERT_EQ(3u, f.size());
    EXPECT_EQ(Msg::COMPONENT_NAME, f[0].id);
    EXPECT_EQ(Msg::COMPONENT_VERSION, f[1].id);
    EXPECT_EQ(Msg::COMPONENT_TYPE, f[2].id);
    EXPECT_EQ(KVATUField::Int32, f[2].typeByte);

    // A null name, a null version and NO_APPLICATION_TYPE each leave out their field, so nothing
    // is written at all.
    Msg bare(nullptr, nullptr, Msg::NO_APPLICATION_TYPE);
    EXPECT_TRUE(BodyIds(bare).empty());

    // The leading unsigned argument selects the constructor that sets the message type, here 65,
    // in place of MESSAGE_TYPE.
    Msg dynamic(65u, "X", nullptr, Msg::NO_APPLICATION_TYPE);
    EXPECT_EQ(65u, dynamic.GetType());
    EXPECT_EQ(std::vector<uint16_t>{Msg::COMPONENT_NAME}, BodyIds(dynamic));

    Msg notify(Msg::NOTIFY_CLOSE_SESSION);
    const std::vector<BodyField> n = BodyFields(notify);
    ASSERT_EQ(1u, n.size());
    EXPECT_EQ(Msg::ACTION_TYPE, n[0].id);
    EXPECT_EQ(KVATUField::Byte, n[0].typeByte);
    EXPECT_TRUE(BodyIds(Msg(Msg::NO_NOTIFY)).empty());
}

TEST(KVATPComponentMessage, BuiltMessageDecodesToWhatWasSet)
{
    Msg m("Blotter", "2.0", static_cast<Msg::ApplicationType>(7));
    m.SetComponentIdent("ident-1");
    m.SetComponentVersionInt(0x01040D00u);
    m.SetBooleanProperty("ENABLED", true);
    m.SetBooleanProperty("OFF", false);
    m.SetIntegerProperty("COUNT", 42);
    m.SetProperty("USERS", "anna, bob");
    // A null name or value makes a setter do nothing. That is why the list below counts four
    // properties (ENABLED, OFF, COUNT, USERS), and why the later null ident leaves "ident-1" in
    // place.
    m.SetProperty(nullptr, "x");
    m.SetProperty("y", nullptr);
    m.SetBooleanProperty(nullptr, true);
    m.SetIntegerProperty(nullptr, 1);
    m.SetComponentIdent(nullptr);

    Received<Msg> r(m);
    EXPECT_EQ("Blotter", r.GetComponentName());
    EXPECT_EQ("2.0", r.GetComponentVersion());
    EXPECT_EQ("ident-1", r.GetComponentIdent());
    EXPECT_EQ(0x01040D00u, r.GetComponentVersionAsInt());
    EXPECT_EQ(7, r.GetComponentType());
    EXPECT_EQ(Msg::NO_NOTIFY, r.GetNotifyType());
    EXPECT_TRUE(r.GetBooleanProperty("ENABLED"));
    EXPECT_FALSE(r.GetBooleanProperty("OFF"));
    EXPECT_EQ(42u, r.GetIntegerProperty("COUNT"));
    EXPECT_EQ("anna, bob", r.GetProperty("USERS"));
    EXPECT_EQ(4u, r.GetPropertyList().count);
    EXPECT_FALSE(r.HasProperty("MISSING"));
    // Property names are matched with regard to case.
    EXPECT_FALSE(r.HasProperty("enabled"));
    // Caught by hand because the exception's text is checked as well as its type.
    try {
        r.GetProperty("MISSING");
        FAIL();
    } catch (const Msg::UnknownProperty& e) {
        EXPECT_STREQ("Property not found", e.what());
    }
    EXPECT_THROW(r.GetBooleanProperty("MISSING"), Msg::UnknownProperty);
    EXPECT_THROW(r.GetIntegerProperty("MISSING"), Msg::UnknownProperty);

    Received<Msg> n{Msg(Msg::NOTIFY_CLOSE_SESSION)};
    EXPECT_EQ(Msg::NOTIFY_CLOSE_SESSION, n.GetNotifyType());
    EXPECT_TRUE(n.GetComponentName().empty());
}

TEST(KVATPComponentMessage, NamesPairWithValuesInBodyOrder)
{
    using P = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::vector<KVATPField> body;
        P pairs;
    };
    // A pair is stored once a non-empty name and a non-empty value are both held, in either order,
    // and both are then used up. In "empty value" the empty text does not complete N1, so N2
    // replaces it. In "value twice" V2 finds no name left and yields no pair.
    const Case cases[] = {
        {"alternating", {Name("N1"), Value("V1"), Name("N2"), Value("V2")}, P{{"N1", "V1"}, {"N2", "V2"}}},
        {"empty value", {Name("N1"), Value(""), Name("N2"), Value("V2")}, P{{"N2", "V2"}}},
        {"value twice", {Name("N1"), Value("V1"), Value("V2")}, P{{"N1", "V1"}}},
        {"value first", {Value("V1"), Name("N1")}, P{{"N1", "V1"}}},
        {"same name twice",
         {Name("N"), Value("first"), Name("N"), Value("second")},
         P{{"N", "first"}, {"N", "second"}}},
        {"empty name", {Name(""), Value("V1")}, P{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Received<Msg> r{Built(c.body)};
        EXPECT_EQ(c.pairs, Pairs(r));
    }
    Received<Msg> twice{Built({Name("N"), Value("first"), Name("N"), Value("second")})};
    // The list keeps both entries of a repeated name, but the lookup returns the first.
    EXPECT_EQ("first", twice.GetProperty("N"));
}

TEST(KVATPComponentMessage, IntegerPropertiesReadTheDefinedWay)
{
    struct Case {
        const char* text;
        unsigned int value;
    };
    // Parsing stops at the first character that is not part of a number, and text without a number
    // gives 0. Values wrap modulo 2^32: "-1" becomes 4294967295, and 99999999999 less 23 *
    // 4294967296 leaves 1215752191.
    const Case cases[] = {
        {"42", 42u}, {"-1", 4294967295u}, {"12abc", 12u}, {"99999999999", static_cast<uint32_t>(99999999999ull)},
        {"x", 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Msg m(Msg::NO_NOTIFY);
        // Stored as plain text, so that strings SetIntegerProperty would not produce reach the
        // number parser.
        m.SetProperty("N", c.text);
        Received<Msg> r(m);
        EXPECT_EQ(c.value, r.GetIntegerProperty("N"));
    }
}

TEST(KVATPComponentMessage, PeerTypesOfNumbersDecode)
{
    // The constructors write these two as Int32 and Byte, yet UInt32 must be accepted as well. The
    // unknown field at the end is passed over without disturbing the others.
    Received<Msg> r{Built({KVATPField::UInt32(Msg::COMPONENT_TYPE, 16u), KVATPField::UInt32(Msg::ACTION_TYPE, 1u),
                           KVATPField::String(0xFB99, "unknown field")})};
    EXPECT_EQ(16, r.GetComponentType());
    EXPECT_EQ(Msg::NOTIFY_CLOSE_SESSION, r.GetNotifyType());
}

TEST(KVATPComponentMessage, AppendingAfterDecodingDoesNotDuplicate)
{
    Msg m(Msg::NO_NOTIFY);
    m.SetProperty("A", "1");
    // Counting decodes the body early. If the list were kept when B is appended, the next decoding
    // would add A again and give three entries instead of two.
    EXPECT_EQ(1u, m.GetPropertyList().count);
    m.SetProperty("B", "2");
    EXPECT_EQ(2u, m.GetPropertyList().count);
    EXPECT_EQ("1", m.GetProperty("A"));
}

TEST(KVATPComponentMessage, Describe)
{
    Received<Msg> r{Msg("Blotter", "2.0", Msg::NO_APPLICATION_TYPE)};
    EXPECT_EQ("Blotter", r.Describe(KVATUMessage::Level1));
    EXPECT_EQ("Component Blotter Version 2.0", r.Describe(KVATUMessage::Level2));
    EXPECT_EQ("", r.Describe(KVATUMessage::Level3));
    EXPECT_EQ(r.GetName(false), r.Describe(KVATUMessage::Level0));
    Received<Msg> e{Msg(Msg::NO_NOTIFY)};
    // Absent texts print as nothing, which leaves two spaces in the middle and one at the end.
    EXPECT_EQ("Component  Version ", e.Describe(KVATUMessage::Level2));
}
