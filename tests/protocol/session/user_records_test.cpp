#include "protocol/session/user_records.h"

#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

KVATPStringList Strings(const std::vector<std::string>& texts)
{
    KVATPStringList l;
    for (const std::string& t : texts)
        l.append(KVATUString(t.c_str()));
    return l;
}

std::vector<std::string> Texts(const KVATPStringList* l)
{
    std::vector<std::string> out;
    if (l != nullptr)
        for (const auto* n = l->head; n != nullptr; n = n->next)
            out.push_back(n->value.std());
    return out;
}

std::vector<std::string> Names(const KVTPtrSlist<KVATUString>& l)
{
    std::vector<std::string> out;
    for (const auto* n = l.head; n != nullptr; n = n->next)
        out.push_back(n->value->std());
    return out;
}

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

} // namespace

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
    info.featureSetInfo().instanceRFQInfo().permissions(5);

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

    KVATPUserInfo full(1, "u1", "pw", "User One", 2, 7, 42, "Bank", "BK", 4, 3, 9);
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

    const KVATPUserInfo named("u2", 5);
    EXPECT_EQ("u2", named.getUserName().std());
    EXPECT_EQ(5u, named.getUserType());
}

TEST(KVATPSubscribedUserDetails, InstrumentNamesAndDeepCopies)
{
    const KVATPSubscribedUserDetails fresh("a", KVATPTSSessionId(1, 2), 2);
    EXPECT_EQ(0u, fresh.getDominantInstrumentNames().count);
    EXPECT_EQ(2u, fresh.getUserStatus());

    auto* source = new KVATPSubscribedUserDetails("a", KVATPTSSessionId(1, 2), 1);
    source->addDominantInstrumentName("X");
    source->addDominantInstrumentName(nullptr);
    source->addDominantInstrumentName("");
    source->addDominantInstrumentName("Y");
    source->addDominantInstrumentName("X");
    const std::vector<std::string> expected = {"X", "Y", "X"};
    EXPECT_EQ(expected, Names(source->getDominantInstrumentNames()));

    KVATPSubscribedUserDetails copy(*source);
    KVATPSubscribedUserDetails assigned;
    assigned.addDominantInstrumentName("old");
    assigned = *source;
    {
        auto& self = assigned;
        assigned = self;  // self-assignment leaves it unchanged
    }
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
    auto source = std::make_unique<KVATPStringList>(Strings(kThree));
    KVATPStringList copy(*source);
    KVATPStringList assigned = Strings({"x"});
    assigned = *source;
    source.reset();
    EXPECT_EQ(kThree, Texts(&copy));
    EXPECT_EQ(kThree, Texts(&assigned));
    KVATPStringList& same = assigned;
    assigned = same;
    EXPECT_EQ(kThree, Texts(&assigned));
}

TEST(KVATPUserAttribute, CopiesOwnTheirValueList)
{
    auto source = std::make_unique<KVATPUserAttribute>(Attribute("colour", kThree));
    KVATPUserAttribute copy(*source);
    KVATPUserAttribute assigned = Attribute("other", {"x"});
    assigned = *source;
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
    EXPECT_NE(source->getAttributes().head->value, copy.getAttributes().head->value);
    source.reset();
    for (const KVATPUserDetails* d : {&copy, &assigned}) {
        EXPECT_EQ("anna", d->getUserName().std());
        EXPECT_EQ("S1", d->getSessionId().std());
        EXPECT_EQ(3u, d->getForceType());
        ASSERT_EQ(2u, d->getAttributes().count);
        EXPECT_EQ("first", d->getAttributes().head->value->getName().std());
        EXPECT_EQ(kThree, Texts(d->getAttributes().head->value->getValueList()));
    }
}

TEST(KVATPUserDetails, ListConstructorStopsAtANullEntryAndSettersTakeNull)
{
    KVTPtrSlist<KVATPUserAttribute> list;
    list.append(new KVATPUserAttribute("a", "k", "g"));
    list.append(nullptr);
    list.append(new KVATPUserAttribute("b", "k", "g"));
    KVATPUserDetails d("u", "s", list);
    EXPECT_EQ(1u, d.getAttributes().count);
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
    KVATUByteStream s(packed);
    return BodyFieldsOf(s, s.GetNumFields());
}

struct IdType {
    uint16_t id;
    uint8_t typeByte;
};

std::vector<IdType> IdsAndTypes(const std::vector<BodyField>& fields)
{
    std::vector<IdType> out;
    for (const BodyField& f : fields)
        out.push_back({f.id, f.typeByte});
    return out;
}

bool operator==(const IdType& a, const IdType& b) { return a.id == b.id && a.typeByte == b.typeByte; }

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
    while (s.Loc() < static_cast<int>(s.GetStreamSize())) {
        KVATPField f;
        f << s;
        fn(f);
    }
}

// One packed field read back from the stream that holds its bytes; the
// field refers into the stream, so both live together.
struct PackedField {
    KVATUByteStream stream;
    KVATPField field;
};
using Packed1 = std::shared_ptr<PackedField>;

template <class Pack>
Packed1 PackOne(Pack pack)
{
    auto p = std::make_shared<PackedField>();
    pack(p->stream);
    p->stream.Start();
    p->field << p->stream;
    return p;
}

Packed1 PackedUserInfo(const KVATPUserInfo& info)
{
    return PackOne([&](KVATUByteStream& s) { info.serialise(s); });
}

Packed1 NestedList(unsigned short id, const std::vector<KVATPField>& fields)
{
    return PackOne([&](KVATUByteStream& s) {
        KVATUByteStream nested;
        for (const KVATPField& f : fields)
            f >> nested;
        KVATPField::DataBuffer(id, nested, KVATUField::NotCompressed) >> s;
    });
}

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

constexpr uint8_t kEncipheredBuffer = KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG;

} // namespace

TEST(KVATPUserIdInfo, SerialisesTheSetMembersAndDecodesThemBack)
{
    KVATPUserIdInfo onlyName(KVATUString("anna"));

    KVATPUserIdInfo full(KVATUString("anna"));
    full.fullUserName("Anna Andersson");
    full.majorRegion("EMEA");
    full.passwordHint("first car");
    full.userType(4);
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
    KVATPField hint = KVATPField::Buffer(KVATPUserIdInfo::PASSWORD_HINT, "hintXYZ", 4, false);
    KVATPField time = KVATPField::DateTime(KVATPUserIdInfo::LAST_LOGIN_TIME, -5L);
    KVATPField other = KVATPField::UInt32(0xFF09, 7u);
    EXPECT_TRUE(info.decode(name));
    EXPECT_TRUE(info.decode(hint));
    EXPECT_TRUE(info.decode(time));
    EXPECT_FALSE(info.decode(other));
    EXPECT_EQ("Plain Name", info.fullUserName().std());
    EXPECT_EQ("hint", info.passwordHint().std());
    EXPECT_EQ(-5, info.lastLoginTime());
    EXPECT_EQ("", info.userName().std());
}

TEST(KVATPUserInfo, SerialisesOnlyTheSetMembersInWireOrder)
{
    const KVATPUserInfo full(1, "u1", "secret", "User One", 2, 7, 42, "Bank", "BK", 4, 3, 9);
    KVATPUserInfo related = full;
    related.setUserRelationshipType(6);

    const struct {
        const char* name;
        KVATPUserInfo info;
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
        ASSERT_EQ(1u, top.size());
        EXPECT_EQ(KVATPUserInfo::USER_INFO, top[0].id);
        EXPECT_EQ(KVATUField::ByteStream, top[0].typeByte);
        EXPECT_EQ(c.nested, IdsAndTypes(NestedFields(top[0].text, top[0].nestedCount)));

        // Both ways of reading it back give an equal record.
        const Packed1 packed = PackedUserInfo(c.info);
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
        {"relationship as UInt32 keeps the low half", KVATPField::UInt32(F::USER_RELATIONSHIP_TYPE, 0x10002u), true,
         0, 2, 0, ""},
        {"relationship as String is 0", KVATPField::String(F::USER_RELATIONSHIP_TYPE, "7"), true, 0, 0, 0, ""},
        {"status as UInt32 keeps the low byte", KVATPField::UInt32(F::USER_STATUS, 0x201u), true, 0, 0, 1, ""},
        {"full name as String", KVATPField::String(F::FULL_USERNAME, "Plain"), true, 0, 0, 0, "Plain"},
        {"full name as Buffer without a zero byte", KVATPField::Buffer(F::FULL_USERNAME, "Bufname", 3, false), true,
         0, 0, 0, "Buf"},
        {"USER_INFO that is no nested list is ignored", KVATPField::UInt32(F::USER_INFO, 1u), true, 0, 0, 0, ""},
        {"another id is refused", KVATPField::UInt32(0xFF09, 5u), false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVATPUserInfo info;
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
    KVATPField enciphered = KVATPField::Buffer(KVATPUserInfo::FULL_USERNAME, inner, sizeof inner, true);
    const Packed1 inner1 = NestedList(KVATPUserInfo::USER_INFO, {enciphered});
    const Packed1 f = NestedList(KVATPUserInfo::USER_INFO,
                                 {KVATPField::String(KVATPUserInfo::USERNAME, "outer"), inner1->field});
    const KVATPUserInfo info(f->field);
    EXPECT_EQ("outer", info.getUserName().std());
    EXPECT_EQ("Inner Name", info.getFullUserName().std());

    // Read down to 32 levels of nesting and no deeper: hundreds of levels
    // end without exhausting the stack.
    const struct {
        int levels;
        const char* name;
    } depths[] = {{32, "bottom"}, {33, ""}, {600, ""}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.levels);
        Packed1 deep = NestedList(KVATPUserInfo::USER_INFO, {KVATPField::String(KVATPUserInfo::USERNAME, "bottom")});
        for (int i = 1; i < d.levels; ++i)
            deep = NestedList(KVATPUserInfo::USER_INFO, {deep->field});
        KVATPUserInfo cut;
        EXPECT_TRUE(cut.decode(deep->field));
        EXPECT_EQ(d.name, cut.getUserName().std());
    }
}

// Every field a user info reads, in a form it does not read: no crash, and
// the member keeps its absent value.
TEST(KVATPUserInfo, EveryFieldOfAWrongTypeGivesTheAbsentValue)
{
    using F = KVATPUserInfo;
    const unsigned short numbers[] = {F::USER_STATUS, F::USER_TYPE, F::TS_PREF, F::LE_ID, F::MANAGED_USER_TYPE,
                                      F::RFQ_PERMISSIONS, F::RFQ_USER_TIER_ID, F::USER_RELATIONSHIP_TYPE};
    const unsigned short texts[] = {F::USERNAME, F::PASSWORD, F::FULL_USERNAME, F::LE_NAME, F::LE_SHORT_NAME};
    KVATUByteStream empty;
    for (unsigned short id : numbers) {
        for (KVATPField wrong : {KVATPField::String(id, "9"), KVATPField::Buffer(id, "9", 1, false),
                                 KVATPField::Decimal(id, 9.0), KVATPField::Int64(id, 9LL),
                                 KVATPField(id, empty, KVATUField::NotCompressed)}) {
            SCOPED_TRACE(testing::Message() << std::hex << id << " type " << int(wrong.TypeByte()));
            KVATPUserInfo info;
            EXPECT_TRUE(info.decode(wrong));
            ExpectSameUserInfo(KVATPUserInfo(), info);
        }
    }
    for (unsigned short id : texts) {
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
    KVATPField compressed(F::USER_INFO, one, KVATUField::AlreadyCompressed);
    KVATPUserInfo info;
    EXPECT_TRUE(info.decode(compressed));
    EXPECT_EQ("", info.getUserName().std());
}

TEST(KVATPUserInfo, FillBorrowsTheTextsAndPrintsNoSecrets)
{
    const KVATPUserInfo info(1, "u1", "secret", "User One", 2, 7, 42, "Bank", "", 4, 3, 9);
    KVATI_OBSERVER_USER_INFO_DESC d;
    std::memset(&d, 0xAB, sizeof d);
    info.fill(d);
    EXPECT_EQ(info.getUserName().c_str(), d.userName);
    EXPECT_EQ(info.getFullUserName().c_str(), d.fullUserName);
    EXPECT_EQ(2u, d.userType);
    EXPECT_EQ(4u, d.managedUserType);
    EXPECT_EQ(0u, d.reserved);
    EXPECT_EQ(info.getLegalEntityName().c_str(), d.legalEntityName);
    EXPECT_EQ(nullptr, d.legalEntityNickname);
    info.release(d);

    const KVATPUserInfo empty;
    empty.fill(d);
    EXPECT_EQ(nullptr, d.userName);
    EXPECT_EQ(nullptr, d.fullUserName);
    EXPECT_EQ(nullptr, d.legalEntityName);

    std::ostringstream printed;
    info.writeToStream(printed);
    const std::string text = printed.str();
    EXPECT_EQ(0u, text.find("\t\tUser\t\tu1\n\t\tName\t\tUser One\n\t\tLegal Entity Name\tBank\n\t\tType\t\t"));
    EXPECT_NE(std::string::npos, text.find("\t\tStatus\t\t"));
    EXPECT_NE(std::string::npos, text.find("\t\tManaged User Type\t"));
    EXPECT_EQ("\n\n", text.substr(text.size() - 2));
    EXPECT_EQ(std::string::npos, text.find("secret"));

    std::ostringstream none;
    empty.writeToStream(none);
    EXPECT_EQ("\n", none.str());
}

TEST(KVATPUserIdInfo, PrintsOneLineWithoutTheHint)
{
    KVATPUserIdInfo full(KVATUString("anna"));
    full.fullUserName("Anna Andersson");
    full.majorRegion("EMEA");
    full.passwordHint("first car");
    full.userType(2);
    full.lastLoginTime(86400);
    full.userIdStatus(1);
    full.userIdDaysToExpiry(30);
    full.passwordStatus(2);
    full.passwordDaysToExpiry(12);

    const struct {
        const char* what;
        KVATPUserIdInfo info;
        std::string line;
    } rows[] = {
        {"empty", KVATPUserIdInfo(), "User []"},
        {"a name and a hint", [] {
             KVATPUserIdInfo i(KVATUString("bob"));
             i.passwordHint("secret hint");
             return i;
         }(), "User [bob]"},
        {"every member", full,
         std::string("User [anna] Name [Anna Andersson] Region [EMEA] Type [") + KVATPNameMap::UserTypeToString(2) +
             "] Last Login [01/02/70 00:00:00 GMT] User Id [" + KVATPNameMap::UserIdStatusToString(1) +
             "] expires in [30] days Password [" + KVATPNameMap::PasswordStatusToString(2) +
             "] expires in [12] days"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::ostringstream printed;
        printed << r.info;
        EXPECT_EQ(r.line, printed.str());
        EXPECT_EQ(std::string::npos, printed.str().find("hint"));
    }
}

TEST(KVATPUserInfo, TooLongATextIsRefusedNotCut)
{
    const std::string huge(70000, 'x');
    const KVATPUserInfo info(0, "u1", "", huge.c_str(), 0, 0, 0, "", "", 0, 0, 0);
    KVATUByteStream s;
    const KVThrown e = ErrorOf([&] { info.serialise(s); });
    ASSERT_TRUE(e.thrown) << "no error";
    EXPECT_EQ(10004, e.code);
    EXPECT_EQ(0u, s.GetNumFields());
}

// ---------------------------------------------------------------- string lists

TEST(KVATPStringList, BuildsFromADescriptorSkippingNullEntries)
{
    const char* withNull[] = {"a", nullptr, "c"};
    const struct {
        const char* name;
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
        list.serialise(0xFCBC, 0xFCBF, s);
        const std::vector<BodyField> top = Packed(s);
        ASSERT_EQ(1u, top.size());
        EXPECT_EQ(0xFCBC, top[0].id);
        EXPECT_EQ(c.compressed, (top[0].typeByte & KVATUField::COMPRESSED_FLAG) != 0);

        KVATPStringList back = Strings({"stale"});
        ForEachPacked(s, [&](KVATPField& f) {
            EXPECT_TRUE(back.decode(f));
            // Decoding the same field again does not duplicate the texts.
            EXPECT_TRUE(back.decode(f));
        });
        EXPECT_EQ(c.texts, Texts(&back));
    }

    KVATUByteStream none;
    KVATPStringList().serialise(0xFCBC, 0xFCBF, none);
    EXPECT_EQ(0u, none.GetNumFields());
}

TEST(KVATPStringList, DecodeRefusesWhatIsNoReadableList)
{
    // A nested list with a non-String field among the texts: that one is skipped.
    Packed1 mixed = NestedList(0xFCBC, {KVATPField::String(0xFCBF, "a"), KVATPField::UInt32(0xFCBF, 5u),
                                        KVATPField::String(0xFCBF, "b")});
    KVATPStringList list;
    EXPECT_TRUE(list.decode(mixed->field));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(&list));

    KVATPField notAList = KVATPField::String(0xFCBC, "a");
    EXPECT_FALSE(list.decode(notAList));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(&list));

    // A compressed list whose bytes are corrupt cannot be inflated: refused.
    std::vector<std::string> many(100, "compressible text");
    KVATUByteStream s;
    Strings(many).serialise(0xFCBC, 0xFCBF, s);
    ASSERT_NE(0, s.GetData()[2] & KVATUField::COMPRESSED_FLAG);
    for (unsigned int i = 12; i < s.GetStreamSize(); i += 3)
        s.GetData()[i] = static_cast<char>(s.GetData()[i] ^ 0x5A);
    ForEachPacked(s, [&](KVATPField& f) { EXPECT_FALSE(list.decode(f)); });
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(&list));
}

TEST(KVATPStringList, DescriptorsPointAtTheListsTexts)
{
    const KVATPStringList list = Strings({"a", "", "c"});
    KVATI_STRING_LIST_DESC* d = list.cloneStruct();
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(3u, d->count);
    unsigned int i = 0;
    for (const auto* n = list.head; n != nullptr; n = n->next, ++i)
        EXPECT_EQ(n->value.c_str(), d->strings[i]);
    EXPECT_STREQ("", d->strings[1]);  // never null
    EXPECT_EQ((std::vector<std::string>{"a", "", "c"}), Texts(std::make_unique<KVATPStringList>(*d).get()));
    KVATPStringList::destroyStruct(d);
    KVATPStringList::destroyStruct(nullptr);

    KVATI_STRING_LIST_DESC empty{7, reinterpret_cast<const char**>(1)};
    KVATPStringList().fill(empty);
    EXPECT_EQ(0u, empty.count);
    EXPECT_EQ(nullptr, empty.strings);
    KVATPStringList::release(empty);
    KVATPStringList::destroyStruct(KVATPStringList().cloneStruct());

    std::ostringstream printed;
    list.writeToStream(printed);
    EXPECT_EQ("[a] [] [c] \n", printed.str());
}
