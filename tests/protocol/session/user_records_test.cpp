/*
 * Checks the user records and string lists of the session protocol with GoogleTest: value
 * semantics first, then wire forms, then the plain C descriptors and the printed text. A typical
 * wire case serialises a record into a KVATUByteStream, compares field ids and type bytes with an
 * expected list, decodes the bytes into a fresh record and compares the getters. Copy cases
 * destroy the source before reading the copy, so shared pointers would show up. The helpers in the
 * anonymous namespaces turn lists into std::vector and keep packed bytes alive for as long as a
 * field refers to them. No state is shared between tests apart from the constant kThree.
 */
#include "protocol/session/user_records.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The texts go through c_str(), so one with an embedded zero byte would be cut there. Order and
// duplicates are kept.
KVATPStringList Strings(const std::vector<std::string>& texts)
{
    KVATPStringList l;
    for (const std::string& t : texts)
        l.append(KVATUString(t.c_str()));
    return l;
}

// A null list gives an empty vector, the same as a list without entries. Tests that must tell the
// two apart compare the list pointer itself as well.
std::vector<std::string> Texts(const KVATPStringList* l)
{
    std::vector<std::string> out;
    if (l != nullptr)
        for (const auto* n = l->head; n != nullptr; n = n->next)
            out.push_back(n->value.std());
    return out;
}

// The nodes here hold pointers to strings, not strings as in KVATPStringList, and each one is
// dereferenced. A null entry in the list would therefore crash the helper.
std::vector<std::string> Names(const KVTPtrSlist<KVATUString>& l)
{
    std::vector<std::string> out;
    for (const auto* n = l.head; n != nullptr; n = n->next)
        out.push_back(n->value->std());
    return out;
}

// Gives the members values that differ from their defaults, so a copy or assignment that drops one
// of them fails a comparison.
KVATPUserAttribute Attribute(const char* name, const std::vector<std::string>& values)
{
    KVATPUserAttribute a(name, "key", "group");
    a.setValue("v");
    a.setModified(true);
    a.setWidth(12);
    a.setValueList(Strings(values));
    return a;
}

const std::vector<std::string> kThree = {"one", "two", "three"};

}  // namespace

// Null and "" both mean that there is no hint. The three cases run on one object, and the real
// hint comes last, so the earlier false results cannot come from a setter that ignores its
// argument for good.
TEST(KVATPUserIdInfo, TextSettersTakeNullAsEmpty)
{
    KVATPUserIdInfo info;
    const struct {
        const char* hint;
        bool has;
    } cases[] = {{nullptr, false}, {"", false}, {"my first car", true}};
    for (const auto& c : cases) {
        info.passwordHint(c.hint);
        EXPECT_EQ(c.has, info.hasPasswordHint()) << (c.hint ? c.hint : "null");
    }
    // These texts were never set, so what counts here is that a null argument is accepted and
    // reads back as an empty text.
    info.userName(nullptr);
    info.fullUserName(nullptr);
    info.majorRegion(nullptr);
    EXPECT_EQ("", info.userName().std());
    EXPECT_EQ("", info.fullUserName().std());
    EXPECT_EQ("", info.majorRegion().std());
}

TEST(KVATPUserIdInfo, CopyAndClear)
{
    KVATPUserIdInfo info(KVATUString("anna"));
    info.fullUserName("Anna A");
    info.userType(3);
    info.lastLoginTime(1700000000);
    info.passwordStatus(2);
    // instanceRFQInfo() gives write access to the RFQ feature, while getRFQInfo() further down
    // reads it through a const record. It is this feature that is still counted after clear().
    info.featureSetInfo().instanceRFQInfo().permissions(5);

    // The copy constructor and the assignment operator are separate paths, so the loop below puts
    // the same expectations to a result of each.
    KVATPUserIdInfo copy(info);
    KVATPUserIdInfo assigned;
    assigned = info;
    {
        auto& self = assigned;
        assigned = self;  // self-assignment leaves it unchanged
    }
    for (const KVATPUserIdInfo* c : {&copy, &assigned}) {
        EXPECT_EQ("anna", c->userName().std());
        EXPECT_EQ("Anna A", c->fullUserName().std());
        EXPECT_EQ(3u, c->userType());
        EXPECT_EQ(1700000000, c->lastLoginTime());
        EXPECT_EQ(2u, c->passwordStatus());
        EXPECT_EQ(5u, c->featureSetInfo().getRFQInfo().permissions());
    }

    info.clear();
    EXPECT_EQ("", info.userName().std());
    EXPECT_EQ(0u, info.userType());
    EXPECT_EQ(0, info.lastLoginTime());
    EXPECT_EQ(0u, info.passwordStatus());
    // The feature set keeps its features.
    EXPECT_EQ(1u, info.featureSetInfo().features().count);
    // The copy was taken before clear() ran on the source. An empty name here would mean that the
    // two records share their text.
    EXPECT_EQ("anna", copy.userName().std());
}

TEST(KVATPUserInfo, DefaultsAndValues)
{
    const KVATPUserInfo d;
    EXPECT_EQ(0u, d.getUserType());
    EXPECT_EQ(0u, d.getUserStatus());
    EXPECT_EQ("", d.getUserName().std());
    EXPECT_EQ("", d.getPassword().std());
    EXPECT_EQ("", d.getLegalEntityNickname().std());
    EXPECT_EQ(0u, d.getUserRelationshipType());

    // The arguments run: status, user name, password, full name, user type, trader preferences,
    // legal entity id, its name, its nickname, managed user type, RFQ tier, RFQ permission. Many
    // neighbours are plain numbers, so swapping two of them compiles; the distinct values 1, 2, 7,
    // 42, 4, 3 and 9 make a swap visible in the getters.
    KVATPUserInfo full(1, "u1", "pw", "User One", 2, 7, 42, "Bank", "BK", 4, 3, 9);
    // The relationship type is no constructor argument and has to be set separately.
    full.setUserRelationshipType(6);
    KVATPUserInfo copy;
    copy = full;
    EXPECT_EQ(1u, copy.getUserStatus());
    EXPECT_EQ("u1", copy.getUserName().std());
    EXPECT_EQ("pw", copy.getPassword().std());
    EXPECT_EQ("User One", copy.getFullUserName().std());
    EXPECT_EQ(2u, copy.getUserType());
    EXPECT_EQ(7u, copy.getTraderPreferences());
    EXPECT_EQ(42u, copy.getLegalEntityId());
    EXPECT_EQ("Bank", copy.getLegalEntityName().std());
    EXPECT_EQ("BK", copy.getLegalEntityNickname().std());
    EXPECT_EQ(4u, copy.getManagedUserType());
    EXPECT_EQ(3u, copy.getRFQTier());
    EXPECT_EQ(9u, copy.getRFQPermission());
    EXPECT_EQ(6u, copy.getUserRelationshipType());

    // A record after clear() does not equal a default-constructed one, so code that reuses a
    // record must not count on all members being reset.
    copy.clear();
    EXPECT_EQ(0u, copy.getUserStatus());
    EXPECT_EQ("", copy.getUserName().std());
    EXPECT_EQ("", copy.getFullUserName().std());
    EXPECT_EQ(0u, copy.getUserType());
    EXPECT_EQ(0u, copy.getTraderPreferences());
    EXPECT_EQ(0u, copy.getLegalEntityId());
    EXPECT_EQ("", copy.getLegalEntityName().std());
    EXPECT_EQ("", copy.getLegalEntityNickname().std());
    EXPECT_EQ(0u, copy.getManagedUserType());
    EXPECT_EQ(0u, copy.getUserRelationshipType());
    // What a query answer's next user info may lack is kept.
    EXPECT_EQ("pw", copy.getPassword().std());
    EXPECT_EQ(3u, copy.getRFQTier());
    EXPECT_EQ(9u, copy.getRFQPermission());

    // The two-argument form takes the user name and the user type. The number is not the status,
    // which comes first in the long constructor.
    const KVATPUserInfo named("u2", 5);
    EXPECT_EQ("u2", named.getUserName().std());
    EXPECT_EQ(5u, named.getUserType());
}

TEST(KVATPSubscribedUserDetails, InstrumentNamesAndDeepCopies)
{
    // The third argument is the user status, as the 2 read back below shows.
    const KVATPSubscribedUserDetails fresh("a", KVATPTSSessionId(1, 2), 2);
    EXPECT_EQ(0u, fresh.getDominantInstrumentNames().count);
    EXPECT_EQ(2u, fresh.getUserStatus());

    // Lives on the heap so that it can be deleted before the copies are read.
    auto* source = new KVATPSubscribedUserDetails("a", KVATPTSSessionId(1, 2), 1);
    source->addDominantInstrumentName("X");
    source->addDominantInstrumentName(nullptr);
    source->addDominantInstrumentName("");
    source->addDominantInstrumentName("Y");
    source->addDominantInstrumentName("X");
    // Five calls leave three names: null and "" are skipped, while the second "X" stays, since
    // duplicates are kept and the order is that of the calls.
    const std::vector<std::string> expected = {"X", "Y", "X"};
    EXPECT_EQ(expected, Names(source->getDominantInstrumentNames()));

    KVATPSubscribedUserDetails copy(*source);
    KVATPSubscribedUserDetails assigned;
    // Gives the target a name of its own first. Assignment has to replace it; appending would give
    // "old", "X", "Y", "X".
    assigned.addDominantInstrumentName("old");
    assigned = *source;
    {
        auto& self = assigned;
        assigned = self;  // self-assignment leaves it unchanged
    }
    // From here on the copies must stand alone. Had they taken over the source's name pointers,
    // the reads below would touch freed memory.
    delete source;
    for (const KVATPSubscribedUserDetails* c : {&copy, &assigned}) {
        EXPECT_EQ(expected, Names(c->getDominantInstrumentNames()));
        EXPECT_EQ("a", c->getUserName().std());
        EXPECT_TRUE(c->getTSSessionId() == KVATPTSSessionId(1, 2));
        EXPECT_EQ(1u, c->getUserStatus());
    }
}

TEST(KVATPStringList, CopiesAreDeepAndSelfAssignmentKeepsTheTexts)
{
    // Held by pointer so that reset() can destroy the source while both copies are still to be
    // checked.
    auto source = std::make_unique<KVATPStringList>(Strings(kThree));
    KVATPStringList copy(*source);
    // The target starts with a text of its own, which must be gone after the assignment.
    KVATPStringList assigned = Strings({"x"});
    assigned = *source;
    source.reset();
    EXPECT_EQ(kThree, Texts(&copy));
    EXPECT_EQ(kThree, Texts(&assigned));
    KVATPStringList& same = assigned;
    // An assignment that emptied the target before reading the source would lose the three texts
    // here, because both names refer to one list.
    assigned = same;
    EXPECT_EQ(kThree, Texts(&assigned));
}

TEST(KVATPUserAttribute, CopiesOwnTheirValueList)
{
    auto source = std::make_unique<KVATPUserAttribute>(Attribute("colour", kThree));
    KVATPUserAttribute copy(*source);
    // Starts with another name and another list, so members that the assignment fails to carry
    // over keep visibly wrong values.
    KVATPUserAttribute assigned = Attribute("other", {"x"});
    assigned = *source;
    // Equal texts alone would not prove a deep copy, so the addresses of the two lists are
    // compared while the source still exists.
    EXPECT_NE(source->getValueList(), copy.getValueList());
    source.reset();
    for (const KVATPUserAttribute* a : {&copy, &assigned}) {
        EXPECT_EQ("colour", a->getName().std());
        EXPECT_EQ("key", a->getKey().std());
        EXPECT_EQ("v", a->getValue().std());
        EXPECT_EQ("group", a->getGroup().std());
        EXPECT_TRUE(a->getModified());
        EXPECT_EQ(12u, a->getWidth());
        EXPECT_EQ(kThree, Texts(a->getValueList()));
    }

    // Assigning an attribute without a list removes the target's list.
    assigned = KVATPUserAttribute("bare", nullptr, nullptr);
    EXPECT_EQ(nullptr, assigned.getValueList());
    // The constructor was given a null key, which is stored as an empty text.
    EXPECT_EQ("", assigned.getKey().std());
}

// Self-assignment must not free the list it is about to copy.
TEST(KVATPUserAttribute, SelfAssignmentKeepsTheValueList)
{
    KVATPUserAttribute a = Attribute("colour", kThree);
    KVATPUserAttribute& same = a;
    a = same;
    EXPECT_EQ(kThree, Texts(a.getValueList()));
    EXPECT_EQ("colour", a.getName().std());
}

TEST(KVATPUserDetails, CopiesOwnTheirAttributes)
{
    KVTPtrSlist<KVATPUserAttribute> list;
    list.append(new KVATPUserAttribute(Attribute("first", kThree)));
    list.append(new KVATPUserAttribute(Attribute("second", {"y"})));
    // The constructor clones the attributes it finds in the list and leaves the originals with the
    // caller. That is why the list can be destroyed right after this call and the details still be
    // read.
    auto source = std::make_unique<KVATPUserDetails>("anna", "S1", 3u, list);
    list.clearAndDestroy();

    KVATPUserDetails copy(*source);
    KVATPUserDetails assigned;
    assigned.setUserName("old");
    assigned = *source;
    {
        auto& self = assigned;
        assigned = self;  // self-assignment leaves it unchanged
    }
    // Compares the addresses of the first attributes, which must differ because each record owns
    // its own.
    EXPECT_NE(source->getAttributes().head->value, copy.getAttributes().head->value);
    source.reset();
    for (const KVATPUserDetails* d : {&copy, &assigned}) {
        EXPECT_EQ("anna", d->getUserName().std());
        EXPECT_EQ("S1", d->getSessionId().std());
        EXPECT_EQ(3u, d->getForceType());
        // Must be an ASSERT, since the lines below dereference the head of the attribute list.
        ASSERT_EQ(2u, d->getAttributes().count);
        EXPECT_EQ("first", d->getAttributes().head->value->getName().std());
        EXPECT_EQ(kThree, Texts(d->getAttributes().head->value->getValueList()));
    }
}

TEST(KVATPUserDetails, ListConstructorStopsAtANullEntryAndSettersTakeNull)
{
    KVTPtrSlist<KVATPUserAttribute> list;
    list.append(new KVATPUserAttribute("a", "k", "g"));
    // A null ends the copying and is not just skipped: the list a, null, b yields one attribute,
    // and b is never reached. Building a KVATPStringList from a descriptor treats nulls
    // differently and goes on after them.
    list.append(nullptr);
    list.append(new KVATPUserAttribute("b", "k", "g"));
    KVATPUserDetails d("u", "s", list);
    EXPECT_EQ(1u, d.getAttributes().count);
    // The constructor without a force type argument leaves it 0, the value for which no force type
    // is packed.
    EXPECT_EQ(0u, d.getForceType());
    d.setUserName(nullptr);
    d.setSessionId(nullptr);
    EXPECT_EQ("", d.getUserName().std());
    EXPECT_EQ("", d.getSessionId().std());
}

// ---------------------------------------------------------------- wire forms

namespace {

// The top-level fields packed in `s`, as a copy of its bytes.
std::vector<BodyField> Packed(const KVATUByteStream& packed)
{
    // Reading moves the position inside a stream, so the fields are read from a copy. The caller's
    // stream keeps its state and can be passed in again, as some tests do.
    KVATUByteStream s(packed);
    return BodyFieldsOf(s, s.GetNumFields());
}

// An expected wire layout is a sequence of these pairs. The type byte is compared whole, so flags
// such as enciphered or compressed count as part of the type.
struct IdType {
    uint16_t id;
    uint8_t typeByte;
};

// Keeps the order of the fields, so comparing the results also checks the order on the wire.
std::vector<IdType> IdsAndTypes(const std::vector<BodyField>& fields)
{
    std::vector<IdType> out;
    for (const BodyField& f : fields)
        out.push_back({f.id, f.typeByte});
    return out;
}

// GoogleTest compares the vectors element by element and finds this operator, like the one that
// prints, by argument-dependent lookup. Both therefore have to stay in the namespace of IdType.
bool operator==(const IdType& a, const IdType& b) { return a.id == b.id && a.typeByte == b.typeByte; }

// Makes failed comparisons readable: id 0xFF01 prints as 0xff01. The cast is needed because a
// uint8_t would be printed as a character, and std::dec puts the stream back to decimal for what
// follows.
std::ostream& operator<<(std::ostream& os, const IdType& t)
{
    return os << std::hex << "0x" << t.id << "/0x" << static_cast<unsigned int>(t.typeByte) << std::dec;
}

// Reads every field of a packed stream and hands it to `fn`; the stream's
// bytes stay alive only for the duration of the call.
template <class Fn>
void ForEachPacked(const KVATUByteStream& packed, Fn fn)
{
    KVATUByteStream s(packed);
    s.Start();
    // Each read moves the position past one field, so the loop ends once the position reaches the
    // stream size. The cast avoids comparing signed with unsigned.
    while (s.Loc() < static_cast<int>(s.GetStreamSize())) {
        KVATPField f;
        f << s;
        fn(f);
    }
}

// One packed field read back from the stream that holds its bytes; the
// field refers into the stream, so both live together.
struct PackedField {
    // Declared before the field that refers into it, so it is constructed first and destroyed
    // last.
    KVATUByteStream stream;
    KVATPField field;
};
using Packed1 = std::shared_ptr<PackedField>;

template <class Pack>
Packed1 PackOne(Pack pack)
{
    // Allocated once and then only passed around by shared_ptr. Copying a PackedField would leave
    // the copied field referring to the stream of the original.
    auto p = std::make_shared<PackedField>();
    pack(p->stream);
    // Writing leaves the position behind the last byte, so the stream is rewound before reading.
    // Only the first field is read back, hence `pack` should write exactly one.
    p->stream.Start();
    p->field << p->stream;
    return p;
}

Packed1 PackedUserInfo(const KVATPUserInfo& info)
{
    return PackOne([&](KVATUByteStream& s) { info.serialise(s); });
}

// Builds lists by hand that the records themselves would not produce, such as ones with wrong
// types, foreign ids or deep nesting. The fields are packed in the given order and the wrapper is
// left uncompressed.
Packed1 NestedList(unsigned short id, const std::vector<KVATPField>& fields)
{
    return PackOne([&](KVATUByteStream& s) {
        // Lives only inside the lambda, so the wrapper has to be written into `s` before the
        // lambda returns.
        KVATUByteStream nested;
        for (const KVATPField& f : fields)
            f >> nested;
        KVATPField::DataBuffer(id, nested, KVATUField::NotCompressed) >> s;
    });
}

// Compares the thirteen members that travel on the wire. A member added to the record needs a line
// here too, or round trips will not notice its loss.
void ExpectSameUserInfo(const KVATPUserInfo& a, const KVATPUserInfo& b)
{
    EXPECT_EQ(a.getUserStatus(), b.getUserStatus());
    EXPECT_EQ(a.getUserName().std(), b.getUserName().std());
    EXPECT_EQ(a.getPassword().std(), b.getPassword().std());
    EXPECT_EQ(a.getFullUserName().std(), b.getFullUserName().std());
    EXPECT_EQ(a.getUserType(), b.getUserType());
    EXPECT_EQ(a.getTraderPreferences(), b.getTraderPreferences());
    EXPECT_EQ(a.getLegalEntityId(), b.getLegalEntityId());
    EXPECT_EQ(a.getLegalEntityName().std(), b.getLegalEntityName().std());
    EXPECT_EQ(a.getLegalEntityNickname().std(), b.getLegalEntityNickname().std());
    EXPECT_EQ(a.getManagedUserType(), b.getManagedUserType());
    EXPECT_EQ(a.getRFQPermission(), b.getRFQPermission());
    EXPECT_EQ(a.getRFQTier(), b.getRFQTier());
    EXPECT_EQ(a.getUserRelationshipType(), b.getUserRelationshipType());
}

// A text sent as a plain Buffer, without the flag, has a different type byte and so fails the
// layout comparison.
constexpr uint8_t kEncipheredBuffer = KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG;

}  // namespace

TEST(KVATPUserIdInfo, SerialisesTheSetMembersAndDecodesThemBack)
{
    // Stands for the sparse case: members that are not set must not appear on the wire and must
    // read back as their defaults.
    KVATPUserIdInfo onlyName(KVATUString("anna"));

    KVATPUserIdInfo full(KVATUString("anna"));
    full.fullUserName("Anna Andersson");
    full.majorRegion("EMEA");
    full.passwordHint("first car");
    full.userType(4);
    // The largest signed 32-bit value is 2147483647, so this time lies 647 seconds below it. A
    // conversion that loses high bits would change it.
    full.lastLoginTime(2147483000);  // near the end of the 32-bit range
    full.userIdDaysToExpiry(30);
    full.userIdStatus(1);
    full.passwordDaysToExpiry(12);
    full.passwordStatus(2);
    full.managedUserType(0x5);
    full.featureSetInfo().instanceRFQInfo().permissions(3);

    const struct {
        const char* name;
        const KVATPUserIdInfo* info;
        // Lists the fields in the order they are written. The full user name and the password hint
        // are expected enciphered, whereas the user name and the region go as plain strings.
        std::vector<IdType> wire;
    } cases[] = {
        {"only a name", &onlyName, {{0xFF01, KVATUField::String}}},
        {"every member",
         &full,
         {{0xFF01, KVATUField::String},
          {0xFB2F, kEncipheredBuffer},
          {0xFFD1, KVATUField::String},
          {0xFB94, kEncipheredBuffer},
          {0xFF52, KVATUField::UInt32},
          {0xFFD2, KVATUField::DateTime},
          {0xFB95, KVATUField::UInt16},
          {0xFB96, KVATUField::UInt16},
          {0xFB92, KVATUField::UInt16},
          {0xFB93, KVATUField::UInt16},
          {0xFBB5, KVATUField::UInt32},
          {0xFBD5, KVATUField::ByteStream}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVATUByteStream s;
        c.info->serialise(s);
        EXPECT_EQ(c.wire, IdsAndTypes(Packed(s)));

        KVATPUserIdInfo back;
        // decode() takes one top-level field at a time, so the record is rebuilt by feeding it the
        // stream field by field. The id is printed if one is refused.
        ForEachPacked(s, [&](KVATPField& f) { EXPECT_TRUE(back.decode(f)) << f.Id(); });
        EXPECT_EQ(c.info->userName().std(), back.userName().std());
        EXPECT_EQ(c.info->fullUserName().std(), back.fullUserName().std());
        EXPECT_EQ(c.info->majorRegion().std(), back.majorRegion().std());
        EXPECT_EQ(c.info->passwordHint().std(), back.passwordHint().std());
        EXPECT_EQ(c.info->userType(), back.userType());
        EXPECT_EQ(c.info->lastLoginTime(), back.lastLoginTime());
        EXPECT_EQ(c.info->userIdDaysToExpiry(), back.userIdDaysToExpiry());
        EXPECT_EQ(c.info->userIdStatus(), back.userIdStatus());
        EXPECT_EQ(c.info->passwordDaysToExpiry(), back.passwordDaysToExpiry());
        EXPECT_EQ(c.info->passwordStatus(), back.passwordStatus());
        EXPECT_EQ(c.info->managedUserType(), back.managedUserType());
        EXPECT_EQ(c.info->featureSetInfo().getRFQInfo().permissions(),
                  back.featureSetInfo().getRFQInfo().permissions());
    }
}

TEST(KVATPUserIdInfo, DecodesEitherTextFormAndRefusesOtherIds)
{
    KVATPUserIdInfo info;
    // FULL_USERNAME may come as a plain String; the hint as a Buffer with no zero byte.
    KVATPField name = KVATPField::String(KVATPUserIdInfo::FULL_USERNAME, "Plain Name");
    // The length is 4, so only "hint" of "hintXYZ" belongs to the field. Decoding has to go by
    // that length, because no terminator follows the text.
    KVATPField hint = KVATPField::Buffer(KVATPUserIdInfo::PASSWORD_HINT, "hintXYZ", 4, false);
    // A time before the epoch must keep its sign through decoding.
    KVATPField time = KVATPField::DateTime(KVATPUserIdInfo::LAST_LOGIN_TIME, -5L);
    KVATPField other = KVATPField::UInt32(0xFF09, 7u);
    EXPECT_TRUE(info.decode(name));
    EXPECT_TRUE(info.decode(hint));
    EXPECT_TRUE(info.decode(time));
    // False tells the caller that the id does not belong to this record. The fields decoded before
    // it keep their values, as the checks below show.
    EXPECT_FALSE(info.decode(other));
    EXPECT_EQ("Plain Name", info.fullUserName().std());
    EXPECT_EQ("hint", info.passwordHint().std());
    EXPECT_EQ(-5, info.lastLoginTime());
    EXPECT_EQ("", info.userName().std());
}

TEST(KVATPUserInfo, SerialisesOnlyTheSetMembersInWireOrder)
{
    const KVATPUserInfo full(1, "u1", "secret", "User One", 2, 7, 42, "Bank", "BK", 4, 3, 9);
    // Only the setter can supply the relationship type, and the case with all members needs it to
    // get its last wire field.
    KVATPUserInfo related = full;
    related.setUserRelationshipType(6);

    const struct {
        const char* name;
        KVATPUserInfo info;
        // Holds what is expected inside the USER_INFO wrapper. Zero numbers and empty texts are
        // left out: the second case has user type 0 and packs just the name, and a default record
        // packs nothing at all.
        std::vector<IdType> nested;
    } cases[] = {
        {"default", KVATPUserInfo(), {}},
        {"only the user name", KVATPUserInfo("u1", 0), {{0xFF01, KVATUField::String}}},
        {"every member",
         related,
         {{0xFB30, KVATUField::Byte},
          {0xFF01, KVATUField::String},
          {0xFF02, kEncipheredBuffer},
          {0xFB2F, kEncipheredBuffer},
          {0xFF52, KVATUField::Byte},
          {0xFF0B, KVATUField::UInt32},
          {0xFB2D, KVATUField::UInt32},
          {0xFB2E, kEncipheredBuffer},
          {0xFB5C, kEncipheredBuffer},
          {0xFBB5, KVATUField::UInt32},
          {0xFB28, KVATUField::UInt32},
          {0xFB40, KVATUField::UInt16},
          {0xFCC1, KVATUField::UInt16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVATUByteStream s;
        c.info.serialise(s);
        const std::vector<BodyField> top = Packed(s);
        // The wrapper is written even when it has no content, so a default record still gives
        // exactly one top-level field.
        ASSERT_EQ(1u, top.size());
        EXPECT_EQ(KVATPUserInfo::USER_INFO, top[0].id);
        EXPECT_EQ(KVATUField::ByteStream, top[0].typeByte);
        EXPECT_EQ(c.nested, IdsAndTypes(NestedFields(top[0].text, top[0].nestedCount)));

        // Both ways of reading it back give an equal record.
        const Packed1 packed = PackedUserInfo(c.info);
        // A record can be built straight from a USER_INFO field or filled by decode(). Both have
        // to agree with what was sent, and members that were left out must come back as 0 or "".
        ExpectSameUserInfo(c.info, KVATPUserInfo(packed->field));
        KVATPUserInfo decoded;
        KVATPField f(packed->field);
        EXPECT_TRUE(decoded.decode(f));
        ExpectSameUserInfo(c.info, decoded);
    }
}

// The enciphered texts are deciphered into copies the record owns: they stay
// valid after the field and the bytes it came from are gone.
TEST(KVATPUserInfo, DecipheredTextsAreOwnedCopies)
{
    const KVATPUserInfo sent(0, "u1", "secret", "User One", 0, 0, 0, "Bank", "BK", 0, 0, 0);
    KVATPUserInfo received;
    {
        // The shared pointer is the only owner of the packed bytes, so they are gone when the
        // block ends and before the texts are read.
        Packed1 packed = PackedUserInfo(sent);
        EXPECT_TRUE(received.decode(packed->field));
    }
    EXPECT_EQ("secret", received.getPassword().std());
    EXPECT_EQ("User One", received.getFullUserName().std());
    EXPECT_EQ("Bank", received.getLegalEntityName().std());
    EXPECT_EQ("BK", received.getLegalEntityNickname().std());
}

TEST(KVATPUserInfo, DecodingRulesForEachWireType)
{
    using F = KVATPUserInfo;
    // Each row decodes one field into a fresh record. `taken` is what decode() returns and says
    // only that the id is known: a relationship sent as a String returns true and still gives 0.
    // Numbers that are too wide are cut, not refused: 0x105 becomes user type 5, 0x10002 becomes
    // relationship 2 and 0x201 becomes status 1.
    const struct {
        const char* name;
        KVATPField field;
        bool taken;
        unsigned int userType;
        unsigned int relationship;
        unsigned int status;
        const char* fullName;
    } cases[] = {
        {"user type as UInt32 keeps the low byte", KVATPField::UInt32(F::USER_TYPE, 0x105u), true, 5, 0, 0, ""},
        {"user type as Byte", KVATPField::Byte(F::USER_TYPE, 3), true, 3, 0, 0, ""},
        {"relationship as UInt16", KVATPField::UInt16(F::USER_RELATIONSHIP_TYPE, 65535), true, 0, 65535, 0, ""},
        {"relationship as UInt32 keeps the low half", KVATPField::UInt32(F::USER_RELATIONSHIP_TYPE, 0x10002u), true, 0,
         2, 0, ""},
        {"relationship as String is 0", KVATPField::String(F::USER_RELATIONSHIP_TYPE, "7"), true, 0, 0, 0, ""},
        {"status as UInt32 keeps the low byte", KVATPField::UInt32(F::USER_STATUS, 0x201u), true, 0, 0, 1, ""},
        {"full name as String", KVATPField::String(F::FULL_USERNAME, "Plain"), true, 0, 0, 0, "Plain"},
        {"full name as Buffer without a zero byte", KVATPField::Buffer(F::FULL_USERNAME, "Bufname", 3, false), true, 0,
         0, 0, "Buf"},
        {"USER_INFO that is no nested list is ignored", KVATPField::UInt32(F::USER_INFO, 1u), true, 0, 0, 0, ""},
        {"another id is refused", KVATPField::UInt32(0xFF09, 5u), false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVATPUserInfo info;
        // decode() takes a field it may modify, and the rows are const, so it is given a copy.
        KVATPField f(c.field);
        EXPECT_EQ(c.taken, info.decode(f));
        EXPECT_EQ(c.userType, info.getUserType());
        EXPECT_EQ(c.relationship, info.getUserRelationshipType());
        EXPECT_EQ(c.status, info.getUserStatus());
        EXPECT_EQ(c.fullName, info.getFullUserName().std());
    }
}

TEST(KVATPUserInfo, NestedUserInfoIsReadAndDeepNestingIsCutOff)
{
    // USER_INFO { USERNAME outer, USER_INFO { FULL_USERNAME (enciphered) } }
    const char inner[] = "Inner Name";
    // sizeof counts the terminating zero, so 11 bytes are enciphered for the 10 letters.
    KVATPField enciphered = KVATPField::Buffer(KVATPUserInfo::FULL_USERNAME, inner, sizeof inner, true);
    const Packed1 inner1 = NestedList(KVATPUserInfo::USER_INFO, {enciphered});
    const Packed1 f =
        NestedList(KVATPUserInfo::USER_INFO, {KVATPField::String(KVATPUserInfo::USERNAME, "outer"), inner1->field});
    // The nested USER_INFO fills the same record as its parent, so the name from the outer level
    // and the full name from the inner one end up side by side.
    const KVATPUserInfo info(f->field);
    EXPECT_EQ("outer", info.getUserName().std());
    EXPECT_EQ("Inner Name", info.getFullUserName().std());

    // Read down to 32 levels of nesting and no deeper: hundreds of levels
    // end without exhausting the stack.
    const struct {
        // 32 is the last depth that is read, so 32 levels still give "bottom" and 33 give an empty
        // name. The row with 600 levels covers input nested far beyond the limit.
        int levels;
        const char* name;
    } depths[] = {{32, "bottom"}, {33, ""}, {600, ""}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.levels);
        Packed1 deep = NestedList(KVATPUserInfo::USER_INFO, {KVATPField::String(KVATPUserInfo::USERNAME, "bottom")});
        // Starts at 1 because the list built just above is already the first level: for 32 levels
        // the loop wraps it 31 more times.
        for (int i = 1; i < d.levels; ++i)
            deep = NestedList(KVATPUserInfo::USER_INFO, {deep->field});
        KVATPUserInfo cut;
        // Reaching the limit is not reported: decode() still returns true and the levels below are
        // simply not read.
        EXPECT_TRUE(cut.decode(deep->field));
        EXPECT_EQ(d.name, cut.getUserName().std());
    }
}

// Every field a user info reads, in a form it does not read: no crash, and
// the member keeps its absent value.
TEST(KVATPUserInfo, EveryFieldOfAWrongTypeGivesTheAbsentValue)
{
    using F = KVATPUserInfo;
    // Together with the ids in `texts` these are the thirteen members of the record. The two
    // groups are apart because a type that is wrong for a number may be right for a text.
    const unsigned short numbers[] = {
        F::USER_STATUS,       F::USER_TYPE,       F::TS_PREF,          F::LE_ID,
        F::MANAGED_USER_TYPE, F::RFQ_PERMISSIONS, F::RFQ_USER_TIER_ID, F::USER_RELATIONSHIP_TYPE};
    const unsigned short texts[] = {F::USERNAME, F::PASSWORD, F::FULL_USERNAME, F::LE_NAME, F::LE_SHORT_NAME};
    KVATUByteStream empty;
    for (unsigned short id : numbers) {
        // The fields are taken by value because the elements of a braced list are const, while
        // decode() needs one it may modify.
        for (KVATPField wrong :
             {KVATPField::String(id, "9"), KVATPField::Buffer(id, "9", 1, false), KVATPField::Decimal(id, 9.0),
              KVATPField::Int64(id, 9LL), KVATPField(id, empty, KVATUField::NotCompressed)}) {
            SCOPED_TRACE(testing::Message() << std::hex << id << " type " << int(wrong.TypeByte()));
            KVATPUserInfo info;
            // The id is known, so the field counts as taken even though its value cannot be used.
            EXPECT_TRUE(info.decode(wrong));
            ExpectSameUserInfo(KVATPUserInfo(), info);
        }
    }
    for (unsigned short id : texts) {
        // The bytes of 0x41424344 are the letters A to D, so a decoder that treated a number as
        // text would be likely to produce something visible.
        for (KVATPField wrong : {KVATPField::UInt32(id, 0x41424344u), KVATPField::Byte(id, 'A'),
                                 KVATPField::Decimal(id, 1.0), KVATPField(id, empty, KVATUField::NotCompressed)}) {
            SCOPED_TRACE(testing::Message() << std::hex << id << " type " << int(wrong.TypeByte()));
            KVATPUserInfo info;
            EXPECT_TRUE(info.decode(wrong));
            ExpectSameUserInfo(KVATPUserInfo(), info);
        }
    }
    // A nested list still compressed (its inflation failed) holds no user.
    KVATUByteStream one;
    KVATPField::String(F::USERNAME, "u1") >> one;
    // AlreadyCompressed marks the content as compressed although `one` holds plain bytes. The
    // field thus looks like a list that never got inflated, and its user name must not be read.
    KVATPField compressed(F::USER_INFO, one, KVATUField::AlreadyCompressed);
    KVATPUserInfo info;
    EXPECT_TRUE(info.decode(compressed));
    EXPECT_EQ("", info.getUserName().std());
}

TEST(KVATPUserInfo, FillBorrowsTheTextsAndPrintsNoSecrets)
{
    const KVATPUserInfo info(1, "u1", "secret", "User One", 2, 7, 42, "Bank", "", 4, 3, 9);
    KVATI_OBSERVER_USER_INFO_DESC d;
    // Fills the descriptor with garbage first, so a member that fill() does not write keeps a
    // value that fails the checks. Among them are the reserved member, expected as 0, and the
    // empty nickname, expected as null.
    std::memset(&d, 0xAB, sizeof d);
    info.fill(d);
    // Compares addresses, not contents: the descriptor points into the record's own strings and is
    // valid only while the record lives and stays unchanged.
    EXPECT_EQ(info.getUserName().c_str(), d.userName);
    EXPECT_EQ(info.getFullUserName().c_str(), d.fullUserName);
    EXPECT_EQ(2u, d.userType);
    EXPECT_EQ(4u, d.managedUserType);
    EXPECT_EQ(0u, d.reserved);
    EXPECT_EQ(info.getLegalEntityName().c_str(), d.legalEntityName);
    EXPECT_EQ(nullptr, d.legalEntityNickname);
    info.release(d);

    const KVATPUserInfo empty;
    // In this descriptor an empty text becomes null, not a pointer to "". The pointers left from
    // the first record have to be overwritten by it.
    empty.fill(d);
    EXPECT_EQ(nullptr, d.userName);
    EXPECT_EQ(nullptr, d.fullUserName);
    EXPECT_EQ(nullptr, d.legalEntityName);

    std::ostringstream printed;
    info.writeToStream(printed);
    const std::string text = printed.str();
    // The expected position is 0, so the output must begin with exactly these lines. For status,
    // type and managed type only the labels are checked.
    EXPECT_EQ(0u, text.find("\t\tUser\t\tu1\n\t\tName\t\tUser One\n\t\tLegal Entity Name\tBank\n\t\tType\t\t"));
    EXPECT_NE(std::string::npos, text.find("\t\tStatus\t\t"));
    EXPECT_NE(std::string::npos, text.find("\t\tManaged User Type\t"));
    EXPECT_EQ("\n\n", text.substr(text.size() - 2));
    EXPECT_EQ(std::string::npos, text.find("secret"));

    std::ostringstream none;
    empty.writeToStream(none);
    // With nothing set, not even the labels are printed, just the line end.
    EXPECT_EQ("\n", none.str());
}

TEST(KVATPUserIdInfo, PrintsOneLineWithoutTheHint)
{
    KVATPUserIdInfo full(KVATUString("anna"));
    full.fullUserName("Anna Andersson");
    full.majorRegion("EMEA");
    full.passwordHint("first car");
    full.userType(2);
    // 86400 seconds are one day, so the printed time is midnight on 2 January 1970, shown as
    // 01/02/70 with the month first.
    full.lastLoginTime(86400);
    full.userIdStatus(1);
    full.userIdDaysToExpiry(30);
    full.passwordStatus(2);
    full.passwordDaysToExpiry(12);

    const struct {
        const char* what;
        KVATPUserIdInfo info;
        // Parts for members that are not set leave no empty brackets, except the user name, whose
        // brackets always stay: an empty record prints "User []".
        std::string line;
    } rows[] = {
        {"empty", KVATPUserIdInfo(), "User []"},
        {"a name and a hint",
         [] {
             KVATPUserIdInfo i(KVATUString("bob"));
             i.passwordHint("secret hint");
             return i;
         }(),
         "User [bob]"},
        {"every member", full,
         std::string("User [anna] Name [Anna Andersson] Region [EMEA] Type [") + KVATPNameMap::UserTypeToString(2) +
             "] Last Login [01/02/70 00:00:00 GMT] User Id [" + KVATPNameMap::UserIdStatusToString(1) +
             "] expires in [30] days Password [" + KVATPNameMap::PasswordStatusToString(2) + "] expires in [12] days"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::ostringstream printed;
        printed << r.info;
        EXPECT_EQ(r.line, printed.str());
        // Covers the row whose hint contains this word. For the full record, a leaked "first car"
        // would already fail the comparison of the whole line.
        EXPECT_EQ(std::string::npos, printed.str().find("hint"));
    }
}

TEST(KVATPUserInfo, TooLongATextIsRefusedNotCut)
{
    // 70000 characters are more than one field can carry, so serialising has to fail. A shortened
    // name would reach the receiver without a sign that text is missing.
    const std::string huge(70000, 'x');
    const KVATPUserInfo info(0, "u1", "", huge.c_str(), 0, 0, 0, "", "", 0, 0, 0);
    KVATUByteStream s;
    const KVThrown e = ErrorOf([&] { info.serialise(s); });
    ASSERT_TRUE(e.thrown) << "no error";
    EXPECT_EQ(10004, e.code);
    // The error must leave the caller's stream without a field. The user name, which comes before
    // the full name, may not be left behind there.
    EXPECT_EQ(0u, s.GetNumFields());
}

// ---------------------------------------------------------------- string lists

TEST(KVATPStringList, BuildsFromADescriptorSkippingNullEntries)
{
    const char* withNull[] = {"a", nullptr, "c"};
    const struct {
        const char* name;
        // Holds the count first and then the array. The count includes null entries: 3 with "a",
        // null, "c" gives two texts. A count of 0 or a null array gives none, and the array is
        // then not read.
        KVATI_STRING_LIST_DESC d;
        std::vector<std::string> texts;
    } cases[] = {
        {"second entry null", {3, withNull}, {"a", "c"}},
        {"count 0", {0, withNull}, {}},
        {"null array", {3, nullptr}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.texts, Texts(std::make_unique<KVATPStringList>(c.d).get()));
        KVATPUserAttribute a("n", "k", "g");
        // The attribute already has a list, so rows without texts also prove that the old texts
        // are dropped when a descriptor is set.
        a.setValueList(Strings({"old"}));
        a.setValueList(c.d);
        EXPECT_EQ(c.texts, Texts(a.getValueList()));
    }
}

TEST(KVATPStringList, RoundTripsThroughItsWireForm)
{
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i)
        many.push_back("value number " + std::to_string(i));
    const struct {
        const char* name;
        std::vector<std::string> texts;
        // Compression depends on the content: 200 similar texts shrink and go out compressed,
        // whereas a few short ones are sent plain.
        bool compressed;
    } cases[] = {
        {"one text", {"only"}, false},
        {"three texts, one empty", {"a", "", "c"}, false},
        {"many compressible texts", many, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KVATPStringList list = Strings(c.texts);
        KVATUByteStream s;
        // The first id names the list as a whole and the second one the texts inside it.
        list.serialise(0xFCBC, 0xFCBF, s);
        const std::vector<BodyField> top = Packed(s);
        ASSERT_EQ(1u, top.size());
        EXPECT_EQ(0xFCBC, top[0].id);
        EXPECT_EQ(c.compressed, (top[0].typeByte & KVATUField::COMPRESSED_FLAG) != 0);

        // Starts with a text of its own, which decoding must replace. KVATPUserDetails behaves
        // differently and appends the attributes it decodes.
        KVATPStringList back = Strings({"stale"});
        ForEachPacked(s, [&](KVATPField& f) {
            EXPECT_TRUE(back.decode(f));
            // Decoding the same field again does not duplicate the texts.
            EXPECT_TRUE(back.decode(f));
        });
        EXPECT_EQ(c.texts, Texts(&back));
    }

    KVATUByteStream none;
    // An empty list writes no field at all, so a receiver cannot tell it from a list that was
    // never sent.
    KVATPStringList().serialise(0xFCBC, 0xFCBF, none);
    EXPECT_EQ(0u, none.GetNumFields());
}

TEST(KVATPStringList, DecodeRefusesWhatIsNoReadableList)
{
    // A nested list with a non-String field among the texts: that one is skipped.
    Packed1 mixed = NestedList(
        0xFCBC, {KVATPField::String(0xFCBF, "a"), KVATPField::UInt32(0xFCBF, 5u), KVATPField::String(0xFCBF, "b")});
    KVATPStringList list;
    EXPECT_TRUE(list.decode(mixed->field));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(&list));

    KVATPField notAList = KVATPField::String(0xFCBC, "a");
    // A refusal must leave the list as it was. The texts decoded above stay in it and are compared
    // again after both refusals.
    EXPECT_FALSE(list.decode(notAList));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(&list));

    // A compressed list whose bytes are corrupt cannot be inflated: refused.
    std::vector<std::string> many(100, "compressible text");
    KVATUByteStream s;
    Strings(many).serialise(0xFCBC, 0xFCBF, s);
    // Byte 2 of the stream holds the type byte. Without the compressed flag the changes below
    // would hit plain text and would not test inflation.
    ASSERT_NE(0, s.GetData()[2] & KVATUField::COMPRESSED_FLAG);
    // The first twelve bytes stay as they are, type byte included, so the field itself can still
    // be read. After them every third byte is changed, and XOR with a mask that is not zero is
    // certain to alter it.
    for (unsigned int i = 12; i < s.GetStreamSize(); i += 3)
        s.GetData()[i] = static_cast<char>(s.GetData()[i] ^ 0x5A);
    ForEachPacked(s, [&](KVATPField& f) { EXPECT_FALSE(list.decode(f)); });
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(&list));
}

TEST(KVATPStringList, DescriptorsPointAtTheListsTexts)
{
    const KVATPStringList list = Strings({"a", "", "c"});
    // The result belongs to the caller and goes back through destroyStruct(). The strings it
    // points at still belong to the list, which therefore has to outlive it.
    KVATI_STRING_LIST_DESC* d = list.cloneStruct();
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(3u, d->count);
    unsigned int i = 0;
    // Walks the nodes and the array in step and compares addresses, because equal contents would
    // not show that the texts are borrowed.
    for (const auto* n = list.head; n != nullptr; n = n->next, ++i)
        EXPECT_EQ(n->value.c_str(), d->strings[i]);
    EXPECT_STREQ("", d->strings[1]);  // never null
    EXPECT_EQ((std::vector<std::string>{"a", "", "c"}), Texts(std::make_unique<KVATPStringList>(*d).get()));
    KVATPStringList::destroyStruct(d);
    KVATPStringList::destroyStruct(nullptr);

    // The count 7 and the address 1 are deliberately useless: fill() must overwrite both without
    // reading or freeing what they seem to describe.
    KVATI_STRING_LIST_DESC empty{7, reinterpret_cast<const char**>(1)};
    KVATPStringList().fill(empty);
    EXPECT_EQ(0u, empty.count);
    EXPECT_EQ(nullptr, empty.strings);
    KVATPStringList::release(empty);
    // The clone of an empty list is also a valid argument for destroyStruct().
    KVATPStringList::destroyStruct(KVATPStringList().cloneStruct());

    std::ostringstream printed;
    list.writeToStream(printed);
    EXPECT_EQ("[a] [] [c] \n", printed.str());
}

// ---------------------------------------------------------------- attributes and details

namespace {

using A = KVATPUserAttribute;
using D = KVATPUserDetails;

KVATPUserAttribute FullAttribute(const std::vector<std::string>& values)
{
    KVATPUserAttribute a("colour", "key", "group");
    a.setValue("blue");
    a.setModified(true);
    a.setWidth(12);
    // Called even when `values` is empty. That gives the test for an empty value list its input.
    a.setValueList(Strings(values));
    return a;
}

// The nested fields of the one field `packed` holds.
std::vector<BodyField> NestedOfOnly(const KVATUByteStream& packed)
{
    const std::vector<BodyField> top = Packed(packed);
    // Has to be an EXPECT, since GoogleTest allows ASSERT only in functions that return void.
    // Execution goes on after a failure, which is why the next line checks for an empty vector.
    EXPECT_EQ(1u, top.size());
    return top.empty() ? std::vector<BodyField>() : NestedFields(top[0].text, top[0].nestedCount);
}

void ExpectSameAttribute(const KVATPUserAttribute& a, const KVATPUserAttribute& b)
{
    EXPECT_EQ(a.getName().std(), b.getName().std());
    EXPECT_EQ(a.getKey().std(), b.getKey().std());
    EXPECT_EQ(a.getValue().std(), b.getValue().std());
    EXPECT_EQ(a.getGroup().std(), b.getGroup().std());
    EXPECT_EQ(a.getModified(), b.getModified());
    EXPECT_EQ(a.getWidth(), b.getWidth());
    // Needed in addition to the texts, because Texts() returns the same for a null list and an
    // empty one.
    EXPECT_EQ(a.getValueList() != nullptr, b.getValueList() != nullptr);
    EXPECT_EQ(Texts(a.getValueList()), Texts(b.getValueList()));
}

// Sends the attribute through its wire form and returns what comes back, checking on the way that
// decode() reports `expectKnown` for each field.
KVATPUserAttribute Decoded(const KVATPUserAttribute& a, bool expectKnown = true)
{
    KVATUByteStream s;
    a.serialise(s);
    KVATPUserAttribute back;
    ForEachPacked(s, [&](KVATPField& f) { EXPECT_EQ(expectKnown, back.decode(f)); });
    return back;
}

}  // namespace

TEST(KVATPUserAttribute, PacksOnlyTheSetMembersAndTheModifiedMarkAlways)
{
    KVATPUserAttribute onlyName;
    onlyName.setName("colour");
    KVATPUserAttribute emptyList = FullAttribute({});
    const struct {
        const char* name;
        KVATPUserAttribute attribute;
        std::vector<IdType> nested;
        // The layout shows only that the modified mark is present, so its value is checked
        // separately. The mark is packed for unmodified attributes too, as 0.
        unsigned int modified;
    } cases[] = {
        {"only a name",
         onlyName,
         {{A::USER_ATTR_NAME, KVATUField::String}, {A::USER_ATTR_MODIFIED, KVATUField::Byte}},
         0},
        {"every member",
         FullAttribute({"red", "blue"}),
         {{A::USER_ATTR_NAME, KVATUField::String},
          {A::USER_ATTR_KEY, KVATUField::String},
          {A::USER_ATTR_VALUE, KVATUField::String},
          {A::USER_ATTR_LIST, KVATUField::ByteStream},  // too short to shrink: sent plain
          {A::USER_ATTR_GROUP, KVATUField::String},
          {A::USER_ATTR_WIDTH, KVATUField::UInt16},
          {A::USER_ATTR_MODIFIED, KVATUField::Byte}},
         1},
        {"an empty value list packs none",
         emptyList,
         {{A::USER_ATTR_NAME, KVATUField::String},
          {A::USER_ATTR_KEY, KVATUField::String},
          {A::USER_ATTR_VALUE, KVATUField::String},
          {A::USER_ATTR_GROUP, KVATUField::String},
          {A::USER_ATTR_WIDTH, KVATUField::UInt16},
          {A::USER_ATTR_MODIFIED, KVATUField::Byte}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVATUByteStream s;
        c.attribute.serialise(s);
        ASSERT_EQ(1u, Packed(s).size());
        EXPECT_EQ(A::TRADER_ATTRIBUTE, Packed(s)[0].id);
        EXPECT_EQ(KVATUField::ByteStream, Packed(s)[0].typeByte);
        const std::vector<BodyField> nested = NestedOfOnly(s);
        EXPECT_EQ(c.nested, IdsAndTypes(nested));
        // Packed() returns a temporary vector. Keeping a copy of its entry keeps the bytes alive
        // while `view` is read.
        const BodyField top = Packed(s)[0];
        KVATUByteStream view(top.text.data(), static_cast<unsigned int>(top.text.size()), top.nestedCount);
        // The modified mark is the last nested field in all three layouts, so back() picks it. A
        // field packed after it would break this line.
        EXPECT_EQ(c.modified, FieldsOf(view).back().Data().u8);

        const KVATPUserAttribute back = Decoded(c.attribute);
        // An empty value list comes back as none.
        EXPECT_EQ(c.attribute.getValueList() != nullptr && c.attribute.getValueList()->count > 0,
                  back.getValueList() != nullptr);
        EXPECT_EQ(Texts(c.attribute.getValueList()), Texts(back.getValueList()));
        EXPECT_EQ(c.attribute.getName().std(), back.getName().std());
        EXPECT_EQ(c.attribute.getKey().std(), back.getKey().std());
        EXPECT_EQ(c.attribute.getValue().std(), back.getValue().std());
        EXPECT_EQ(c.attribute.getGroup().std(), back.getGroup().std());
        EXPECT_EQ(c.attribute.getModified(), back.getModified());
        EXPECT_EQ(c.attribute.getWidth(), back.getWidth());
    }

    // A long value list goes compressed and comes back whole.
    std::vector<std::string> many(150, "a value that repeats");
    const KVATPUserAttribute big = FullAttribute(many);
    KVATUByteStream s;
    big.serialise(s);
    // Index 3 is the value list, after name, key and value. Its type byte must show both the list
    // type and the compressed flag.
    EXPECT_EQ(KVATUField::ByteStream | KVATUField::COMPRESSED_FLAG, NestedOfOnly(s)[3].typeByte);
    ExpectSameAttribute(big, Decoded(big));
}

TEST(KVATPUserAttribute, DecodingRulesForEachNestedField)
{
    // A compressed value list whose deflated bytes are damaged: it cannot be inflated.
    KVATUByteStream compressible;
    for (int i = 0; i < 100; ++i)
        KVATPField::String(A::USER_ATTR_STRING, "compressible text") >> compressible;
    KVATUByteStream damagedBytes;
    // CompressOnBuild makes the field compress its content while it is written, and a hundred
    // equal texts are sure to shrink.
    KVATPField(A::USER_ATTR_LIST, compressible, KVATUField::CompressOnBuild) >> damagedBytes;
    ASSERT_NE(0, damagedBytes.GetData()[2] & KVATUField::COMPRESSED_FLAG);
    for (unsigned int i = 12; i < damagedBytes.GetStreamSize(); i += 3)
        damagedBytes.GetData()[i] = static_cast<char>(damagedBytes.GetData()[i] ^ 0x5A);
    damagedBytes.Start();
    // Refers into damagedBytes, so that stream has to live until the last case has run.
    KVATPField damagedList;
    damagedList << damagedBytes;

    // Each case starts from an attribute named "old" with width 7, unmodified and with a value
    // list, so those values in a row mean that the member was left alone. Width keeps 16 bits:
    // Int16 -1 gives 65535 and UInt32 0x10005 gives 5, but a Byte gives 0. A name sent as a Buffer
    // ends at its first zero byte, so the five bytes of "buf\0x" give "buf".
    const struct {
        const char* what;
        std::vector<KVATPField> nested;
        bool known;
        unsigned int width;
        bool modified;
        bool hasList;
        std::string name;
    } cases[] = {
        {"width as Int16 -1 keeps 16 bits",
         {KVATPField::Int16(A::USER_ATTR_WIDTH, -1)},
         true,
         65535,
         false,
         true,
         "old"},
        {"width as UInt32 keeps the low half",
         {KVATPField::UInt32(A::USER_ATTR_WIDTH, 0x10005u)},
         true,
         5,
         false,
         true,
         "old"},
        {"width as Byte is 0", {KVATPField::Byte(A::USER_ATTR_WIDTH, 9)}, true, 0, false, true, "old"},
        {"modified as UInt32 2", {KVATPField::UInt32(A::USER_ATTR_MODIFIED, 2u)}, true, 7, true, true, "old"},
        {"modified as String is unchanged",
         {KVATPField::String(A::USER_ATTR_MODIFIED, "1")},
         true,
         7,
         false,
         true,
         "old"},
        {"a name as Buffer", {KVATPField::Buffer(A::USER_ATTR_NAME, "buf\0x", 5, false)}, true, 7, false, true, "buf"},
        {"a name as UInt32 is empty", {KVATPField::UInt32(A::USER_ATTR_NAME, 5u)}, true, 7, false, true, ""},
        {"a list that is no list removes the old one",
         {KVATPField::String(A::USER_ATTR_LIST, "red")},
         true,
         7,
         false,
         false,
         "old"},
        {"a list that cannot be inflated removes the old one", {damagedList}, true, 7, false, false, "old"},
        {"an unknown field is skipped, the rest taken",
         {KVATPField::String(0xFF01, "x"), KVATPField::String(A::USER_ATTR_NAME, "new")},
         false,
         7,
         false,
         true,
         "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVATPUserAttribute a("old", "", "");
        a.setWidth(7);
        a.setValueList(Strings({"kept"}));
        // Owns the bytes that `field` refers to, so it must stay in scope until decoding is done.
        const Packed1 f = NestedList(A::TRADER_ATTRIBUTE, c.nested);
        KVATPField field(f->field);
        // False does not mean that nothing was read: an unknown nested field makes decode() return
        // false, yet the name after it is still taken.
        EXPECT_EQ(c.known, a.decode(field));
        EXPECT_EQ(c.width, a.getWidth());
        EXPECT_EQ(c.modified, a.getModified());
        EXPECT_EQ(c.hasList, a.getValueList() != nullptr);
        EXPECT_EQ(c.name, a.getName().std());
    }

    // Not a TRADER_ATTRIBUTE list: refused, nothing changed.
    const Packed1 otherId = NestedList(D::TRADER_DETAILS, {KVATPField::String(A::USER_ATTR_NAME, "x")});
    // One field has the right id but is no list, the other is a list under the wrong id. Both
    // conditions must hold before anything is decoded.
    for (KVATPField f : {KVATPField::String(A::TRADER_ATTRIBUTE, "x"), otherId->field}) {
        KVATPUserAttribute a("old", "", "");
        EXPECT_FALSE(a.decode(f));
        EXPECT_EQ("old", a.getName().std());
    }
}

TEST(KVATPUserAttribute, DescriptorsBorrowTheTextsAndCloneTheValueList)
{
    const char* values[] = {"red", nullptr, "blue"};
    KVATI_STRING_LIST_DESC list{3, values};
    // The members run: name, key, value, allowed values, modified, group, width. The modified
    // value 2 stands for any number that is not zero: it is stored as true and comes back from
    // fill() as 1.
    const KVATI_USER_ATTRIBUTE_DESC in{"colour", nullptr, "red", &list, 2, "", 40};
    const KVATPUserAttribute a(in);
    EXPECT_EQ("colour", a.getName().std());
    EXPECT_EQ("", a.getKey().std());
    EXPECT_TRUE(a.getModified());
    EXPECT_EQ(40u, a.getWidth());
    EXPECT_EQ((std::vector<std::string>{"red", "blue"}), Texts(a.getValueList()));
    const KVATI_USER_ATTRIBUTE_DESC bare{nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
    EXPECT_EQ(nullptr, KVATPUserAttribute(bare).getValueList());

    KVATI_USER_ATTRIBUTE_DESC out;
    std::memset(&out, 0xAB, sizeof out);
    // The name and value are borrowed from the attribute, but the list of allowed values is
    // allocated for the descriptor. A filled descriptor must therefore be passed to release(),
    // which also sets that pointer to null.
    a.fill(out);
    EXPECT_EQ(a.getName().c_str(), out.name);
    EXPECT_EQ(nullptr, out.key);  // an empty text is null
    EXPECT_EQ(a.getValue().c_str(), out.value);
    EXPECT_EQ(nullptr, out.group);
    EXPECT_EQ(1u, out.modified);
    EXPECT_EQ(40u, out.width);
    ASSERT_NE(nullptr, out.allowedValues);
    // Three entries went in and one was null, so two come out and "blue" moves from index 2 to
    // index 1.
    ASSERT_EQ(2u, out.allowedValues->count);
    EXPECT_STREQ("blue", out.allowedValues->strings[1]);
    KVATPUserAttribute::release(out);
    EXPECT_EQ(nullptr, out.allowedValues);

    // The attribute is a temporary and dies at the end of the statement. No borrowed text is read
    // afterwards, only the null list pointer and the modified mark.
    KVATPUserAttribute(bare).fill(out);
    EXPECT_EQ(nullptr, out.allowedValues);
    EXPECT_EQ(0u, out.modified);
    KVATPUserAttribute::release(out);

    std::ostringstream printed;
    a.writeToStream(printed);
    EXPECT_EQ("Name [colour] Key [] Value [red] Group [] Width [40] Modified\n[red] [blue] \n", printed.str());
    std::ostringstream plain;
    KVATPUserAttribute("n", "k", "g").writeToStream(plain);
    // Without a value list the second line is missing altogether, whereas an attribute with one
    // prints its values there.
    EXPECT_EQ("Name [n] Key [k] Value [] Group [g] Width [0] Unchanged\n", plain.str());
}

TEST(KVATPUserDetails, PacksTheAttributesThenTheForceTypeWhenSet)
{
    KVTPtrSlist<KVATPUserAttribute> list;
    list.append(new KVATPUserAttribute(FullAttribute({"x"})));
    list.append(new KVATPUserAttribute("second", "", ""));
    const struct {
        const char* name;
        KVATPUserDetails details;
        std::vector<IdType> top;
        unsigned int attributes;
    } cases[] = {
        {"force type 0", KVATPUserDetails("u", "s", 0, list), {{D::TRADER_DETAILS, KVATUField::ByteStream}}, 2},
        {"force type set",
         KVATPUserDetails("u", "s", 0x80000001u, list),
         {{D::TRADER_DETAILS, KVATUField::ByteStream}, {D::USER_INFO_CAPTURE_FORCE_TYPE, KVATUField::UInt32}},
         2},
        {"no attributes", KVATPUserDetails(), {{D::TRADER_DETAILS, KVATUField::ByteStream}}, 0},
    };
    // The details in the cases hold their own clones by now, so the originals can go before the
    // loop uses the cases.
    list.clearAndDestroy();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVATUByteStream s;
        c.details.serialise(s);
        const std::vector<BodyField> top = Packed(s);
        EXPECT_EQ(c.top, IdsAndTypes(top));
        // The TRADER_DETAILS field is written even without attributes, so there is an entry to
        // read at index 0 and its nested count is then 0. A force type of 0 is left out and
        // decodes as 0.
        EXPECT_EQ(c.attributes, top[0].nestedCount);
        for (const BodyField& a : NestedFields(top[0].text, top[0].nestedCount))
            EXPECT_EQ((IdType{A::TRADER_ATTRIBUTE, KVATUField::ByteStream}), (IdType{a.id, a.typeByte}));

        KVATPUserDetails back;
        ForEachPacked(s, [&](KVATPField& f) { EXPECT_TRUE(back.decode(f)); });
        EXPECT_EQ(c.details.getForceType(), back.getForceType());
        ASSERT_EQ(c.attributes, back.getAttributes().count);
        // Both lists are walked in step. The counts were asserted equal just above, so `want` does
        // not run out before `got` does.
        const auto* want = c.details.getAttributes().head;
        for (const auto* got = back.getAttributes().head; got != nullptr; got = got->next, want = want->next)
            ExpectSameAttribute(*want->value, *got->value);
    }
}

TEST(KVATPUserDetails, DecodingRulesForEachField)
{
    // The packed attributes are kept in named variables because `stillCompressed` and the case
    // fields are built from their bytes.
    const Packed1 attribute = NestedList(A::TRADER_ATTRIBUTE, {KVATPField::String(A::USER_ATTR_NAME, "a")});
    const Packed1 oddAttribute = NestedList(A::TRADER_ATTRIBUTE, {KVATPField::String(0xFF01, "?")});
    // Another field among the attributes, an attribute that is no nested list,
    // and one holding a field it does not know (still appended).
    const Packed1 details =
        NestedList(D::TRADER_DETAILS, {attribute->field, KVATPField::String(0xFF01, "x"),
                                       KVATPField::String(A::TRADER_ATTRIBUTE, "y"), oddAttribute->field});
    KVATUByteStream one;
    attribute->field >> one;
    // Holds a readable attribute but is marked as compressed, so the details must refuse it and
    // not try to read it.
    KVATPField stillCompressed(D::TRADER_DETAILS, one, KVATUField::AlreadyCompressed);
    // The details start with force type 9 and one attribute, so 9 in a row means that the force
    // type was not touched. Int16 -1 becomes 0xFFFFFFFF here, unlike an attribute's width, which
    // keeps only 16 bits. A Byte or String is taken but gives 0.
    const struct {
        const char* name;
        KVATPField field;
        bool taken;
        unsigned int force;
        unsigned int attributes;  // after one already present
    } cases[] = {
        {"force type as Int16 -1 is sign-extended", KVATPField::Int16(D::USER_INFO_CAPTURE_FORCE_TYPE, -1), true,
         0xFFFFFFFFu, 1},
        {"force type as UInt16 65535", KVATPField::UInt16(D::USER_INFO_CAPTURE_FORCE_TYPE, 65535), true, 65535, 1},
        {"force type as UInt32", KVATPField::UInt32(D::USER_INFO_CAPTURE_FORCE_TYPE, 0x12345678u), true, 0x12345678u,
         1},
        {"force type as Byte is 0", KVATPField::Byte(D::USER_INFO_CAPTURE_FORCE_TYPE, 7), true, 0, 1},
        {"force type as String is 0", KVATPField::String(D::USER_INFO_CAPTURE_FORCE_TYPE, "7"), true, 0, 1},
        {"attributes are appended to those present", details->field, true, 9, 3},
        {"details that are no nested list", KVATPField::String(D::TRADER_DETAILS, "x"), false, 9, 1},
        {"details still compressed", stillCompressed, false, 9, 1},
        {"another id", KVATPField::UInt32(0xFF05, 1u), false, 9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVTPtrSlist<KVATPUserAttribute> present;
        present.append(new KVATPUserAttribute("present", "", ""));
        KVATPUserDetails d("u", "s", 9, present);
        present.clearAndDestroy();
        KVATPField f(c.field);
        EXPECT_EQ(c.taken, d.decode(f));
        EXPECT_EQ(c.force, d.getForceType());
        ASSERT_EQ(c.attributes, d.getAttributes().count);
        // Only one row reaches 3: the attribute already present plus two of the four nested
        // fields. The foreign id and the attribute sent as a String are skipped.
        if (c.attributes == 3) {
            EXPECT_EQ("a", d.getAttributes().head->next->value->getName().std());
            // The last attribute held only a field it does not know. It is appended all the same,
            // with an empty name.
            EXPECT_EQ("", d.getAttributes().tail->value->getName().std());
        }
    }
}

TEST(KVATPUserDetails, DescriptorRoundTripOwnsAndFreesEverything)
{
    const char* values[] = {"red", "green"};
    KVATI_STRING_LIST_DESC list{2, values};
    KVATI_USER_ATTRIBUTE_DESC attributes[] = {{"colour", "c", "red", &list, 1, "look", 10},
                                              {"size", nullptr, nullptr, nullptr, 0, nullptr, 0}};
    // The members run: user name, session id, force type, number of attributes, attribute array.
    // The null session id is read as an empty text.
    const KVATI_USER_DETAILS_DESC in{"anna", nullptr, 3, 2, attributes};
    const KVATPUserDetails d(in);
    EXPECT_EQ("anna", d.getUserName().std());
    EXPECT_EQ("", d.getSessionId().std());
    EXPECT_EQ(3u, d.getForceType());
    ASSERT_EQ(2u, d.getAttributes().count);

    // Allocates the descriptor together with its attribute array and their lists of allowed
    // values. destroyStruct() takes it all back in one call.
    KVATI_USER_DETAILS_DESC* out = d.cloneStruct();
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("anna", out->userName);
    ASSERT_NE(nullptr, out->sessionId);  // never null
    EXPECT_STREQ("", out->sessionId);
    EXPECT_EQ(3u, out->forceType);
    ASSERT_EQ(2u, out->numAttributes);
    EXPECT_STREQ("colour", out->attributes[0].name);
    EXPECT_STREQ("look", out->attributes[0].group);
    EXPECT_EQ(1u, out->attributes[0].modified);
    EXPECT_EQ(10u, out->attributes[0].width);
    ASSERT_NE(nullptr, out->attributes[0].allowedValues);
    EXPECT_EQ(2u, out->attributes[0].allowedValues->count);
    EXPECT_STREQ("green", out->attributes[0].allowedValues->strings[1]);
    EXPECT_STREQ("size", out->attributes[1].name);
    // Attribute texts are null when empty, unlike the user name and session id of the same
    // descriptor, which are then "".
    EXPECT_EQ(nullptr, out->attributes[1].key);
    EXPECT_EQ(nullptr, out->attributes[1].allowedValues);
    // The descriptor makes equal details again.
    const KVATPUserDetails again(*out);
    // Destroyed before `again` is compared, so details built from a descriptor must not keep
    // pointers into it.
    KVATPUserDetails::destroyStruct(out);
    ExpectSameAttribute(*d.getAttributes().head->value, *again.getAttributes().head->value);
    KVATPUserDetails::destroyStruct(nullptr);

    const KVATPUserDetails none;
    KVATI_USER_DETAILS_DESC* empty = none.cloneStruct();
    EXPECT_EQ(0u, empty->numAttributes);
    // No array is allocated for zero attributes, so a reader has to go by the count.
    EXPECT_EQ(nullptr, empty->attributes);
    EXPECT_STREQ("", empty->userName);
    KVATPUserDetails::destroyStruct(empty);

    // A count with a null array counts as no attributes.
    const KVATI_USER_DETAILS_DESC noArray{nullptr, "s", 0, 5, nullptr};
    EXPECT_EQ(0u, KVATPUserDetails(noArray).getAttributes().count);

    std::ostringstream printed;
    d.writeToStream(printed);
    // The header lines come first and the attributes follow in list order. Only the first
    // attribute has a value list and therefore a line of values.
    EXPECT_EQ("Username [anna]\nSession Id []\nForce Type [3]\n"
              "Name [colour] Key [c] Value [red] Group [look] Width [10] Modified\n[red] [green] \n"
              "Name [size] Key [] Value [] Group [] Width [0] Unchanged\n",
              printed.str());
}

TEST(KVATPUserDetails, TooManyAttributesForANestedStreamAreRefused)
{
    KVTPtrSlist<KVATPUserAttribute> list;
    // Four attributes with 20000 characters each make 80000, more than one nested list can carry,
    // although each value alone is far shorter.
    const std::string value(20000, 'v');  // TRADER_DETAILS is never compressed
    for (int i = 0; i < 4; ++i) {
        KVATPUserAttribute* a = new KVATPUserAttribute("n", "", "");
        a->setValue(value.c_str());
        list.append(a);
    }
    const KVATPUserDetails d("u", "s", 1, list);
    list.clearAndDestroy();
    KVATUByteStream s;
    const KVThrown e = ErrorOf([&] { d.serialise(s); });
    // The same error code as for a single text that is too long. The caught error is printed if
    // the code differs.
    EXPECT_EQ(10004, e.code) << e;
    // The force type is set and would be packed after the attributes. It may not appear alone, so
    // the failed call must leave the stream without any field.
    EXPECT_EQ(0u, s.GetNumFields());
}
