/*
 * Checks which fields the dynamic component message writes, that it decodes a body to the same
 * values as the plain component message, how it describes itself, and what its creator does with a
 * foreign type. Decoded flattens a message into one string, so that two messages, or a message and
 * a literal, can be compared in a single step.
 */
#include "protocol/session/dynamic_component_message.h"

#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using C = KVATPComponentMessage;
using D = KVATPDynamicComponentMessage;

// Everything a component message decodes, as one text.
std::string Decoded(const C& m)
{
    // The separators keep an empty member visible: in "pricer|2.0||0|8|0" the gap after 2.0 is the
    // missing ident.
    std::string text = m.GetComponentName().std() + "|" + m.GetComponentVersion().std() + "|" +
                       m.GetComponentIdent().std() + "|" + std::to_string(m.GetComponentVersionAsInt()) + "|" +
                       std::to_string(m.GetComponentType()) + "|" + std::to_string(m.GetNotifyType());
    // Properties follow in list order, so a difference in order shows up as well.
    for (const auto* n = m.GetPropertyList().head; n != nullptr; n = n->next)
        text += "|" + n->value.first.std() + "=" + n->value.second.std();
    return text;
}

}  // namespace

TEST(DynamicComponentMessage, ConstructorWritesWhatIsGivenUnderType65)
{
    D full("pricer", "2.0", static_cast<C::ApplicationType>(8));
    EXPECT_EQ(65, full.GetType());
    EXPECT_EQ(0, full.GetFlags());
    EXPECT_EQ((std::vector<uint16_t>{C::COMPONENT_NAME, C::COMPONENT_VERSION, C::COMPONENT_TYPE}), BodyIds(full));
    // Added after the id check above, which expects no property fields.
    full.SetProperty("MODE", "live");
    std::unique_ptr<D> in = RoundTrip<D>(full);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("pricer|2.0||0|8|0|MODE=live", Decoded(*in));

    D noVersion("pricer", nullptr, C::NO_APPLICATION_TYPE);
    // A null version and NO_APPLICATION_TYPE each leave their field out, so only the name remains.
    EXPECT_EQ(std::vector<uint16_t>{C::COMPONENT_NAME}, BodyIds(noVersion));
    D nothing(nullptr, nullptr, C::NO_APPLICATION_TYPE);
    EXPECT_TRUE(BodyIds(nothing).empty());
}

// Only the type and the descriptions differ from a component message.
TEST(DynamicComponentMessage, DecodesExactlyLikeAComponentMessage)
{
    // The rows state no expected result, because the plain message's decoding serves as the
    // reference. Property B, for example, has no value before C begins, and both decoders must
    // treat that alike.
    const struct {
        const char* name;
        std::vector<KVATPField> fields;
    } rows[] = {
        {"empty", {}},
        {"identity",
         {KVATPField::String(C::COMPONENT_NAME, "n"), KVATPField::String(C::COMPONENT_VERSION, "v"),
          KVATPField::String(C::COMPONENT_IDENT, "id"), KVATPField::UInt32(C::COMPONENT_VERSION_AS_INT, 7u),
          KVATPField::Int32(C::COMPONENT_TYPE, 6), KVATPField::Byte(C::ACTION_TYPE, 1)}},
        {"properties, one without a value",
         {KVATPField::String(C::PROPERTY_NAME, "A"), KVATPField::String(C::PROPERTY_VALUE, "1"),
          KVATPField::String(C::PROPERTY_NAME, "B"), KVATPField::String(C::PROPERTY_NAME, "C"),
          KVATPField::String(C::PROPERTY_VALUE, "3")}},
        {"wrong types and an unknown id",
         {KVATPField::UInt32(C::COMPONENT_NAME, 1u), KVATPField::String(C::COMPONENT_TYPE, "x"),
          KVATPField::String(0xFC99, "?")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream body;
        for (const KVATPField& f : r.fields)
            f >> body;
        // Both read the same body; only the type number passed along differs.
        std::unique_ptr<C> plain = ReceiveBody<C>(27, body);
        std::unique_ptr<D> dynamic = ReceiveBody<D>(65, body);
        ASSERT_NE(nullptr, plain);
        ASSERT_NE(nullptr, dynamic);
        EXPECT_EQ(Decoded(*plain), Decoded(*dynamic));
    }
}

TEST(DynamicComponentMessage, Descriptions)
{
    D full("pricer", "2.0", C::NO_APPLICATION_TYPE);
    D noVersion("pricer", nullptr, C::NO_APPLICATION_TYPE);
    D nothing(nullptr, nullptr, C::NO_APPLICATION_TYPE);
    // Null names are replaced by "Not Specified" at Level1 and Level2, while Level3 stays empty
    // even for a message with a name and a version.
    ExpectDescriptions({
        {&full, KVATUMessage::Level1, "pricer"},
        {&full, KVATUMessage::Level2, "Component pricer Version 2.0"},
        {&noVersion, KVATUMessage::Level2, "Component pricer Version Not Specified"},
        {&nothing, KVATUMessage::Level1, "Not Specified"},
        {&nothing, KVATUMessage::Level2, "Component Not Specified Version Not Specified"},
        {&full, KVATUMessage::Level3, ""},
        {&full, KVATUMessage::Level0, "Dynamic Component"},
    });
}

TEST(DynamicComponentMessage, CreatorRefusesAnotherTypeWithNull)
{
    // Must be in place before the refused call, as that call reports its error instead of throwing
    // it.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    EXPECT_EQ(nullptr, D::CreateInstance(27));
    const auto records = errors.records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(20002, records[0].code);
    EXPECT_EQ(KVATUErr::ERROR, records[0].level);
    EXPECT_EQ("Invalid message type [27] Expecting [65]", records[0].text);
    // The creator hands back a raw pointer, so the test takes ownership of it here.
    std::unique_ptr<KVATUMessage> own(D::CreateInstance(65));
    EXPECT_NE(nullptr, dynamic_cast<D*>(own.get()));
    EXPECT_EQ(65, own->GetType());
}
