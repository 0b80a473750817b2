/*
 * Tests two related messages: one carries a single custom instrument with typed attribute values,
 * the other a list of instrument definitions with their attribute ids. Both keep their repeated
 * parts in nested lists, and the definitions go one level deeper, with a list for each definition
 * inside the outer list. Tests pack descriptors and look at the written fields, or build lists by
 * hand whose declared field count differs from what they hold. Decoding is bound by both limits,
 * the declared count and the bytes present. As a getter may decode again after an append, repeated
 * reads are checked too.
 */
#include "protocol/trading/custom_instrument_messages.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPCustomInstMessage M;
typedef KVATPCustomInstDescMessage D;
typedef KVATPRoutableMessage R;

enum : uint8_t {
    U8 = KVATUField::Byte,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    LIST = KVATUField::ByteStream
};

const KVATPTSSessionId kTs(0x00050002u, 0);

// The braces zero the whole descriptor, so an attribute whose value is never set has a null
// pointer there. The null buffer case below depends on this.
KVATI_CUSTOM_INST_ATTRIBUTE_DESC Attribute(uint32_t id, uint8_t type)
{
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC a{};
    a.attributeId = id;
    a.valueType = type;
    return a;
}

KVATI_CUSTOM_INST_ATTRIBUTE_DESC Number(uint32_t id, uint32_t v)
{
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC a = Attribute(id, KVATUField::UInt32);
    a.value.u32 = v;
    return a;
}

// Only the pointer is stored, so the text must live as long as the descriptor; the callers pass
// literals or null.
KVATI_CUSTOM_INST_ATTRIBUTE_DESC Text(uint32_t id, const char* v)
{
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC a = Attribute(id, KVATUField::String);
    a.value.str = v;
    return a;
}

// A list field of `fields` whose header declares `declared` of them.
struct DeclaredList {
    // The list is packed with its true count first, then viewed again as the same bytes under the
    // declared count, and that view becomes the field.
    DeclaredList(uint16_t id, const std::vector<KVATPField>& fields, unsigned int declared)
        : packed(Pack(fields)), view(packed.GetData(), packed.GetStreamSize(), static_cast<int>(declared)),
          field(id, view, KVATUField::NotCompressed)
    {
    }
    // Copying is off so that view and field cannot be separated from the packed bytes they were
    // built from.
    DeclaredList(const DeclaredList&) = delete;
    DeclaredList& operator=(const DeclaredList&) = delete;
    static KVATUByteStream Pack(const std::vector<KVATPField>& fields)
    {
        KVATUByteStream s;
        for (const KVATPField& f : fields)
            f >> s;
        return s;
    }
    // Members are initialised in the order declared here, not in the order of the initialiser
    // list. view reads packed and field reads view, so moving one of them up would use a member
    // before it is built.
    KVATUByteStream packed;
    KVATUByteStream view;
    KVATPField field;
};

// Makes 2 * n fields: Pairs(3) is ids 10, 11, 12 with values 100, 101, 102, an id always directly
// before its value. Declared counts in the tests are in fields, so the full count for it is 6.
std::vector<KVATPField> Pairs(unsigned int n)
{
    std::vector<KVATPField> out;
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(KVATPField::UInt32(M::ATTRIBUTE_ID, 10 + i));
        out.push_back(KVATPField::UInt32(M::ATTRIBUTE_VALUE, 100 + i));
    }
    return out;
}

}  // namespace

TEST(CustomInstMessage, PacksTheInstrumentAfterTheRouting)
{
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC two[] = {Number(1, 5), Text(2, "abc")};
    // What the request constructor writes on its own; the instrument fields must follow these six
    // and leave them as they are.
    const std::vector<KVIdType> request = {{R::TS_SESSION_LIST, LIST}, {R::SESSIONID, TEXT}, {R::TS_ID, U32},
                                           {R::ROUTE_TYPE, U8},        {R::USERNAME, TEXT},  {R::CMD, U32}};
    const struct {
        const char* what;
        KVATI_CUSTOM_INSTRUMENT_DESC desc;
        // False passes a null descriptor instead of desc, which must add nothing.
        bool given;
        // Type and id are written for every given instrument, with the type first although the
        // descriptor starts with the id. The name goes out only when it is not null, and the
        // attribute list only when there is both a count and an array.
        std::vector<uint16_t> added;
    } rows[] = {
        {"name and attributes",
         {3, 2, "X", 2, two},
         true,
         {M::CUSTOM_INST_TYPE, M::ID, M::INSTNAME, M::INSTRUMENT_ATTRIBUTES}},
        {"no name", {3, 2, nullptr, 2, two}, true, {M::CUSTOM_INST_TYPE, M::ID, M::INSTRUMENT_ATTRIBUTES}},
        {"a null attribute array", {3, 2, "X", 2, nullptr}, true, {M::CUSTOM_INST_TYPE, M::ID, M::INSTNAME}},
        {"no attributes", {3, 2, "X", 0, two}, true, {M::CUSTOM_INST_TYPE, M::ID, M::INSTNAME}},
        {"no instrument", {}, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A new message for each row, because packing appends to the body.
        M m(81, "S1", kTs, "bob", 12);
        m.PackCustomInstrumentDesc(r.given ? &r.desc : nullptr);
        std::vector<uint16_t> ids;
        for (const KVIdType& f : request)
            ids.push_back(f.first);
        ids.insert(ids.end(), r.added.begin(), r.added.end());
        EXPECT_EQ(ids, BodyIds(m));
    }
    M m(81, "S1", kTs, "bob", 12);
    // Without any packing the body is the routing alone, here compared with its wire types as
    // well.
    EXPECT_EQ(request, BodyIdsAndTypes(m));
}

TEST(CustomInstMessage, AttributesAreWrittenWithTheirOwnWireType)
{
    static const char bytes[] = "raw";
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC buffer = Attribute(4, KVATUField::Buffer);
    buffer.value.buffer.data = bytes;
    // A length of 3 leaves out the terminating zero of the array.
    buffer.value.buffer.len = 3;
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC nullBuffer = Attribute(5, KVATUField::Buffer);
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC decimal = Attribute(6, KVATUField::Decimal);
    decimal.value.d = 2.5;
    // Seven attributes go in and four pairs come out. An attribute that cannot be written loses
    // its id as well as its value, since an id left alone would put the pairing on the wire out of
    // step.
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC attributes[] = {Number(1, 5), Text(2, nullptr), Attribute(3, 17), buffer,
                                                     nullBuffer,   decimal,          Attribute(7, 12)};
    const KVATI_CUSTOM_INSTRUMENT_DESC desc = {3, 2, "X", 7, attributes};
    M m(262, KVATPStatusInfo(0, ""), "S1", kTs, nullptr, 12);
    m.PackCustomInstrumentDesc(&desc);
    const std::vector<KVATPField> fields = FieldsOf(m);
    // An unknown type and bytes behind a null pointer are left out; a null text goes as "".
    const std::vector<KVWritten> expected = {
        {M::ATTRIBUTE_ID, U32, "1"}, {M::ATTRIBUTE_VALUE, U32, "5"},
        {M::ATTRIBUTE_ID, U32, "2"}, {M::ATTRIBUTE_VALUE, TEXT, ""},
        {M::ATTRIBUTE_ID, U32, "4"}, {M::ATTRIBUTE_VALUE, KVATUField::Buffer, "raw"},
        {M::ATTRIBUTE_ID, U32, "6"}, {M::ATTRIBUTE_VALUE, KVATUField::Decimal, "2.5"},
    };
    // The attribute list is the last field that packing adds, which is why back() finds it.
    EXPECT_EQ(expected, NestedWritten(fields.back()));

    // A NaN decimal is refused and leaves the message as it was.
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC nan = Attribute(8, KVATUField::Decimal);
    nan.value.d = std::numeric_limits<double>::quiet_NaN();
    const KVATI_CUSTOM_INSTRUMENT_DESC bad = {3, 2, "X", 1, &nan};
    // Taken before the failing call. Type, id and name precede the list on the wire, so an equal
    // count afterwards shows that none of them was left behind when the list was refused.
    const size_t before = FieldsOf(m).size();
    EXPECT_EQ(10019, ErrorOf([&] { m.PackCustomInstrumentDesc(&bad); }).code);
    EXPECT_EQ(before, FieldsOf(m).size());
}

TEST(CustomInstMessage, AnAnswerReadsBackItsInstrument)
{
    // One number and one text, so both a value held in the descriptor and one reached through a
    // pointer are read back.
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC two[] = {Number(1, 5), Text(2, "abc")};
    const KVATI_CUSTOM_INSTRUMENT_DESC desc = {3, 2, "X", 2, two};
    M sent(262, KVATPStatusInfo(0, "ok"), "S1", kTs, "bob", 12);
    sent.PackCustomInstrumentDesc(&desc);
    std::unique_ptr<M> in = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(262u, in->GetCmd());
    EXPECT_EQ("ok", in->GetCmdStatus().getText().std());
    const KVATI_CUSTOM_INSTRUMENT_DESC* got = in->GetCustomInstrumentDesc();
    EXPECT_EQ(3u, got->id);
    EXPECT_EQ(2u, got->type);
    EXPECT_EQ("X", TextOrNull(got->instrument));
    ASSERT_EQ(2u, got->numAttributes);
    EXPECT_EQ(1u, got->attributes[0].attributeId);
    // The value type is rebuilt from the wire type of each value field, and it tells the reader
    // which part of value may be used.
    EXPECT_EQ(KVATUField::UInt32, got->attributes[0].valueType);
    EXPECT_EQ(5u, got->attributes[0].value.u32);
    EXPECT_EQ(2u, got->attributes[1].attributeId);
    EXPECT_EQ(KVATUField::String, got->attributes[1].valueType);
    EXPECT_EQ("abc", TextOrNull(got->attributes[1].value.str));

    // Decoding again after an append neither doubles nor leaks the attributes.
    *in << KVATPField::UInt32(0xFF4E, 1u);
    // Adding to the earlier result without clearing it would give 4.
    EXPECT_EQ(2u, in->GetCustomInstrumentDesc()->numAttributes);
    in->GetFieldData();
    EXPECT_EQ(2u, in->GetCustomInstrumentDesc()->numAttributes);
    // The text is followed once more, since its pointer has to be good after the latest decode and
    // not only after the first.
    EXPECT_EQ("abc", TextOrNull(in->GetCustomInstrumentDesc()->attributes[1].value.str));
}

TEST(CustomInstMessage, AttributesHoldOnlyWhatTheListDeclaresAndCarries)
{
    // Three fields: the pair 10/100 and then id 99 with nothing behind it.
    std::vector<KVATPField> loneId = Pairs(1);
    loneId.push_back(KVATPField::UInt32(M::ATTRIBUTE_ID, 99u));
    // An instrument name and an unknown field inside the list must not disturb it. The value "v"
    // still joins id 3, although another field stands between them.
    std::vector<KVATPField> skipped = {KVATPField::String(M::INSTNAME, "inner"),
                                       KVATPField::UInt32(M::ATTRIBUTE_ID, 3u), KVATPField::UInt32(0xFC00, 1u),
                                       KVATPField::String(M::ATTRIBUTE_VALUE, "v")};
    const struct {
        const char* what;
        std::vector<KVATPField> fields;
        // Counts fields, not attributes. With 3 declared out of 12 the reader sees one pair and a
        // second id whose value is cut off, so only attribute 10 results. With 40 declared and 4
        // present it stops at the end of the bytes.
        unsigned int declared;
        std::vector<uint32_t> ids;
    } rows[] = {
        {"as declared", Pairs(3), 6, {10, 11, 12}},
        {"fewer declared than carried", Pairs(6), 2, {10}},
        {"fewer declared, cut inside a pair", Pairs(6), 3, {10}},
        {"more declared than carried", Pairs(2), 40, {10, 11}},
        {"an id without a value makes no attribute", loneId, 3, {10}},
        {"other inner fields are skipped", skipped, 4, {3}},
        {"an empty list", {}, 0, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        DeclaredList list(M::INSTRUMENT_ATTRIBUTES, r.fields, r.declared);
        BuiltFrom<M> m({list.field});
        const KVATI_CUSTOM_INSTRUMENT_DESC* got = m.GetCustomInstrumentDesc();
        ASSERT_EQ(r.ids.size(), got->numAttributes);
        for (size_t i = 0; i < r.ids.size(); ++i)
            EXPECT_EQ(r.ids[i], got->attributes[i].attributeId);
        // An empty list gives a null array and not a pointer to zero elements, so callers must go
        // by numAttributes.
        if (r.ids.empty()) {
            EXPECT_EQ(nullptr, got->attributes);
        }
    }
    // A second list replaces the first.
    DeclaredList first(M::INSTRUMENT_ATTRIBUTES, Pairs(3), 6);
    DeclaredList second(M::INSTRUMENT_ATTRIBUTES, Pairs(1), 2);
    BuiltFrom<M> twice({first.field, second.field});
    // The second list holds one attribute; 4 would mean that the two lists had been added
    // together.
    EXPECT_EQ(1u, twice.GetCustomInstrumentDesc()->numAttributes);
}

TEST(CustomInstMessage, NumbersAreReadByTheirWireType)
{
    // The conversion is by wire type: int16 -1 is sign-extended to 0xFFFFFFFF, while uint16 65535
    // stays 65535. A string or decimal 5 is not converted and reads as 0.
    const struct {
        const char* what;
        KVATPField field;
        uint32_t type;
    } rows[] = {
        {"uint16", KVATPField::UInt16(M::CUSTOM_INST_TYPE, 65535), 65535u},
        {"int16", KVATPField::Int16(M::CUSTOM_INST_TYPE, -1), 0xFFFFFFFFu},
        {"uint32", KVATPField::UInt32(M::CUSTOM_INST_TYPE, 5u), 5u},
        {"string", KVATPField::String(M::CUSTOM_INST_TYPE, "5"), 0u},
        {"decimal", KVATPField::Decimal(M::CUSTOM_INST_TYPE, 5.0), 0u},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        BuiltFrom<M> m({r.field});
        EXPECT_EQ(r.type, m.GetCustomInstrumentDesc()->type);
        // Both messages use the same id for the instrument type, so the same field can be wrapped
        // in a definition and then in the outer list to check the second decoder against the same
        // expectation.
        const ListField definition(D::CUSTOM_INST_ATTR, {r.field});
        const ListField list(D::CUSTOM_INST_ATTR_LIST, {definition.field()});
        BuiltFrom<D> d({list.field()});
        // The definition still counts when its only field has a type that cannot be read.
        ASSERT_EQ(1u, d.GetNumCustomInstruments());
        EXPECT_EQ(r.type, d.GetCustomInstrument(0)->type);
    }
    // An instrument name of the wrong type reads as an empty text, unlike the missing name of a
    // definition, which stays null.
    ExpectWrongTypesReadAsAbsent<M>(
        M::MESSAGE_TYPE,
        {
            {M::ID, IntegerTypes(), [](M& m) { return std::to_string(m.GetCustomInstrumentDesc()->id); }, "0"},
            {M::INSTNAME,
             {KVATUField::String},
             [](M& m) { return TextOrNull(m.GetCustomInstrumentDesc()->instrument); },
             ""},
            {M::INSTRUMENT_ATTRIBUTES,
             {KVATUField::ByteStream},
             [](M& m) { return std::to_string(m.GetCustomInstrumentDesc()->numAttributes); },
             "0"},
        });
}

TEST(CustomInstDescMessage, PacksAndReadsBackItsDefinitions)
{
    uint32_t ids[] = {7, 8, 9};
    // The first definition has a name, a type and three ids. The second has only a type, so it
    // shows what an absent name and an empty id array turn into.
    const KVATI_CUSTOM_INST_DEFINITION_DESC definitions[] = {{"Index option", 1, 3, ids}, {nullptr, 5, 0, nullptr}};
    D sent(261, KVATPStatusInfo(0, ""), "S1", kTs, nullptr, 12);
    sent.PackCustomInstrumentList(definitions, 2);
    const std::vector<KVATPField> fields = FieldsOf(sent);
    ASSERT_EQ(D::CUSTOM_INST_ATTR_LIST, fields.back().Id());
    const std::vector<KVWritten> outer = NestedWritten(fields.back());
    // "{5}" is name, type and three ids, each id being a field of its own; "{1}" is the type
    // alone. No count is written for the ids, so the reader gets numAttributes from the fields it
    // finds.
    const std::vector<KVWritten> expected = {{D::CUSTOM_INST_ATTR, LIST, "{5}"}, {D::CUSTOM_INST_ATTR, LIST, "{1}"}};
    EXPECT_EQ(expected, outer);

    std::unique_ptr<D> in = RoundTrip<D>(sent);
    ASSERT_NE(nullptr, in);
    ASSERT_EQ(2u, in->GetNumCustomInstruments());
    const KVATI_CUSTOM_INST_DEFINITION_DESC* first = in->GetCustomInstrument(0);
    EXPECT_EQ("Index option", TextOrNull(first->name));
    EXPECT_EQ(1u, first->type);
    ASSERT_EQ(3u, first->numAttributes);
    EXPECT_EQ(std::vector<uint32_t>({7, 8, 9}),
              std::vector<uint32_t>(first->attributeIds, first->attributeIds + first->numAttributes));
    const KVATI_CUSTOM_INST_DEFINITION_DESC* second = in->GetCustomInstrument(1);
    EXPECT_EQ(nullptr, second->name);
    EXPECT_EQ(5u, second->type);
    EXPECT_EQ(0u, second->numAttributes);
    EXPECT_EQ(nullptr, second->attributeIds);
    // An index at or past the count gives null, so a loop has to stop at GetNumCustomInstruments.
    EXPECT_EQ(nullptr, in->GetCustomInstrument(2));

    *in << KVATPField::UInt32(0xFF4E, 1u);
    EXPECT_EQ(2u, in->GetNumCustomInstruments());
    // Checked next to the outer count, because the ids inside a definition could double even if
    // the definitions did not.
    EXPECT_EQ(3u, in->GetCustomInstrument(0)->numAttributes);

    // No definitions (also a null array): an empty list all the same.
    const KVATI_CUSTOM_INST_DEFINITION_DESC* nothing = nullptr;
    // Covers a valid array with count 0 and a null array with count 2; neither may be read.
    for (const KVATI_CUSTOM_INST_DEFINITION_DESC* given : {&definitions[0], nothing}) {
        D empty(261, KVATPStatusInfo(0, ""), "S1", kTs, nullptr, 12);
        empty.PackCustomInstrumentList(given, given != nullptr ? 0 : 2);
        // The list field is there even without entries, whereas an instrument without attributes
        // leaves its list out.
        ASSERT_EQ(D::CUSTOM_INST_ATTR_LIST, FieldsOf(empty).back().Id());
        std::unique_ptr<D> none = RoundTrip<D>(empty);
        ASSERT_NE(nullptr, none);
        EXPECT_EQ(0u, none->GetNumCustomInstruments());
        EXPECT_EQ(nullptr, none->GetCustomInstrument(0));
    }
}

TEST(CustomInstDescMessage, DefinitionsHoldOnlyWhatTheListsDeclareAndCarry)
{
    // A definition whose own list declares fewer ids than it carries.
    std::vector<KVATPField> inner = {KVATPField::UInt32(D::CUSTOM_INST_TYPE, 2u)};
    for (uint32_t i = 0; i < 6; ++i)
        inner.push_back(KVATPField::UInt32(D::ATTRIBUTE_ID, i));
    // 3 of the 7 fields are declared: the type and the ids 0 and 1.
    DeclaredList shortDefinition(D::CUSTOM_INST_ATTR, inner, 3);
    const ListField full(D::CUSTOM_INST_ATTR, {KVATPField::String(D::CUSTOM_INST_NAME, "N")});
    const struct {
        const char* what;
        std::vector<KVATPField> definitions;
        unsigned int declared;
        // Number of definitions expected after decoding, which is the smaller of declared and
        // carried. An entry with the definition id but the wrong wire type is still counted, so
        // the definitions behind it keep their positions.
        unsigned int count;
    } rows[] = {
        {"as declared", {full.field(), full.field()}, 2, 2},
        {"fewer declared than carried", {full.field(), full.field(), full.field()}, 1, 1},
        {"more declared than carried", {full.field()}, 50, 1},
        {"a field that is not a definition gives an empty one",
         {KVATPField::UInt32(D::CUSTOM_INST_ATTR, 4u), full.field()},
         2,
         2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        DeclaredList list(D::CUSTOM_INST_ATTR_LIST, r.definitions, r.declared);
        BuiltFrom<D> d({list.field});
        ASSERT_EQ(r.count, d.GetNumCustomInstruments());
        // Looks at the last definition, because in the row with the wrong type the first one has
        // no name.
        EXPECT_EQ("N", TextOrNull(d.GetCustomInstrument(r.count - 1)->name));
        // Picks out that row by the wire type of its first field and checks that the placeholder
        // is empty.
        if (r.definitions[0].Type() != KVATUField::ByteStream) {
            EXPECT_EQ(nullptr, d.GetCustomInstrument(0)->name);
            EXPECT_EQ(0u, d.GetCustomInstrument(0)->numAttributes);
        }
    }
    DeclaredList list(D::CUSTOM_INST_ATTR_LIST, {shortDefinition.field}, 1);
    BuiltFrom<D> d({list.field});
    ASSERT_EQ(1u, d.GetNumCustomInstruments());
    EXPECT_EQ(2u, d.GetCustomInstrument(0)->type);
    // The inner limit holds although the outer list is declared in full.
    EXPECT_EQ(2u, d.GetCustomInstrument(0)->numAttributes);
}

TEST(CustomInstMessages, CreatorsAndDescriptions)
{
    // Runs the same checks on both factories, each with its own type number in the error text.
    for (unsigned short own : {M::MESSAGE_TYPE, D::MESSAGE_TYPE}) {
        SCOPED_TRACE(own);
        auto create = own == M::MESSAGE_TYPE ? &M::CreateInstance : &D::CreateInstance;
        std::unique_ptr<KVATUMessage> m(create(own));
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(own, m->GetType());
        // 68 is the type of neither message. The delete matters only if a factory returned an
        // object instead of throwing.
        const KVThrown e = ErrorOf([&] { delete create(68); });
        EXPECT_EQ(20002, e.code);
        EXPECT_EQ("Invalid message type [68] Expecting [" + std::to_string(own) + "]", e.text);
    }

    KVATI_CUSTOM_INST_ATTRIBUTE_DESC two[] = {Number(1, 5), Text(2, "abc")};
    const KVATI_CUSTOM_INSTRUMENT_DESC named = {3, 2, "X", 2, two};
    // Type 9 has no display name and the instrument name is null, which gives "Unknown" and "Not
    // Specified" in the description.
    const KVATI_CUSTOM_INSTRUMENT_DESC unnamed = {3, 9, nullptr, 0, nullptr};
    M request(81, "S1", kTs, "bob", 12);
    request.PackCustomInstrumentDesc(&named);
    M answer(262, KVATPStatusInfo(0, "ok"), "S1", kTs, nullptr, 12);
    answer.PackCustomInstrumentDesc(&named);
    M bare(263, KVATPStatusInfo(4, "no"), "S1", kTs, nullptr, 12);
    bare.PackCustomInstrumentDesc(&unnamed);
    D list(261, KVATPStatusInfo(0, "ok"), "S1", kTs, nullptr, 12);
    list.PackCustomInstrumentList(nullptr, 0);
    D listRequest(80, "S1", kTs, nullptr, 12);
    // Requests take their text from the user command map and answers from the system command map.
    const std::string user = KVATPNameMap::UserCommandToString(81);
    const std::string accepted =
        std::string(KVATPNameMap::SystemCommandToString(262)) + " " + KVATPStatusInfo(0, "ok").asString().std();
    const std::string rejected =
        std::string(KVATPNameMap::SystemCommandToString(263)) + " " + KVATPStatusInfo(4, "no").asString().std();
    const std::string definitions =
        std::string(KVATPNameMap::SystemCommandToString(261)) + " " + KVATPStatusInfo(0, "ok").asString().std();
    // For the same instrument a request shows the number of attributes and an answer shows the
    // instrument name. The status text appears in answers only, and a request for the definitions
    // has nothing but its command to show.
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, user},
        {&request, KVATUMessage::Level2, user + " Type [USD REPO] Attributes [2]"},
        {&answer, KVATUMessage::Level2, accepted + " Type [USD REPO] Instrument [X]"},
        {&bare, KVATUMessage::Level2, rejected + " Type [Unknown] Instrument [Not Specified]"},
        {&answer, KVATUMessage::Level0, "Custom Instrument"},
        {&list, KVATUMessage::Level2, definitions + "Descriptions [0]"},
        {&listRequest, KVATUMessage::Level2, KVATPNameMap::UserCommandToString(80)},
        {&list, KVATUMessage::Level0, "Custom Instrument Description"},
    });
}

TEST(CustomInstMessages, DamagedFramesAreSafe)
{
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC two[] = {Number(1, 5), Text(2, "abc")};
    const KVATI_CUSTOM_INSTRUMENT_DESC desc = {3, 2, "X", 2, two};
    M inst(262, KVATPStatusInfo(0, "ok"), "S1", kTs, "bob", 12);
    inst.PackCustomInstrumentDesc(&desc);
    ExpectDamagedFramesAreSafe<M>(FrameOf(inst), [](M& m) {
        // Used without a null check, so the getter must return a descriptor for each damaged frame
        // that is accepted, however little of it could be decoded.
        const KVATI_CUSTOM_INSTRUMENT_DESC* d = m.GetCustomInstrumentDesc();
        TextOrNull(d->instrument);
        // value.str is followed only when valueType says String; for other types the value does
        // not hold a text pointer.
        for (uint32_t i = 0; i < d->numAttributes; ++i)
            if (d->attributes[i].valueType == KVATUField::String)
                TextOrNull(d->attributes[i].value.str);
        DescribeAtEveryLevel(m);
    });

    uint32_t ids[] = {7, 8};
    // Both definitions share the id array, and the second takes only its first element, 7.
    const KVATI_CUSTOM_INST_DEFINITION_DESC definitions[] = {{"A", 1, 2, ids}, {"B", 2, 1, ids}};
    D list(261, KVATPStatusInfo(0, ""), "S1", kTs, nullptr, 12);
    list.PackCustomInstrumentList(definitions, 2);
    // Walks every definition and every id it counts, so a count larger than the decoded array
    // would lead to a read beyond its end.
    ExpectDamagedFramesAreSafe<D>(FrameOf(list), [](D& m) {
        for (unsigned int i = 0; i < m.GetNumCustomInstruments(); ++i) {
            const KVATI_CUSTOM_INST_DEFINITION_DESC* d = m.GetCustomInstrument(i);
            TextOrNull(d->name);
            for (uint32_t k = 0; k < d->numAttributes; ++k)
                (void)d->attributeIds[k];
        }
        DescribeAtEveryLevel(m);
    });
}
