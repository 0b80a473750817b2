#include "protocol/core/field_list.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned short kStateExt1 = 360;
constexpr unsigned short kStateExt2 = 361;
constexpr unsigned short kMultiUser = 537;
constexpr unsigned short kCompoundInstList = 373;

// The application object switches the custom and cache fields on at load time.
class EnableFieldClasses : public ::testing::Environment {
public:
    void SetUp() override
    {
        KVATPProtocol::EnableCustomFields();
        KVATPProtocol::EnableMarketDataCacheFields();
    }
};
const ::testing::Environment* const g_enable = ::testing::AddGlobalTestEnvironment(new EnableFieldClasses);

void AppendIds(KVATPFieldList& list, std::initializer_list<unsigned short> ids)
{
    for (unsigned short id : ids)
        list.append(KVATPField::UInt32(id, 1000u + id));
}

std::vector<unsigned short> Ids(const KVATI_FIELD_DESC* entries, unsigned int count)
{
    std::vector<unsigned short> ids;
    for (unsigned int i = 0; i < count; ++i)
        ids.push_back(entries[i].id);
    return ids;
}

using IdList = std::vector<unsigned short>;

TEST(FieldList, CustomFieldsAreKeptApartAndExportedBehindTheStandardOnes)
{
    struct Row {
        const char* label;
        std::initializer_list<unsigned short> appended;
        bool includeMultiUser;
        IdList exported;
    };
    const Row rows[] = {
        {"without multi-user", {100, kStateExt1, 101, kMultiUser}, false, {100, 101, kStateExt1}},
        {"with multi-user", {100, kStateExt1, 101, kMultiUser}, true, {100, 101, kStateExt1, kMultiUser}},
        {"custom order kept", {100, kMultiUser, kStateExt1, kStateExt2}, false, {100, kStateExt1, kStateExt2}},
        {"only custom", {kStateExt2, kMultiUser}, true, {kStateExt2, kMultiUser}},
    };
    for (const Row& r : rows) {
        KVATPFieldList list;
        AppendIds(list, r.appended);
        EXPECT_EQ(list.numFields(), r.appended.size()) << r.label;
        unsigned int count = 99;
        KVATI_FIELD_DESC* entries = list.exportList(count, false, r.includeMultiUser);
        ASSERT_NE(entries, nullptr) << r.label;
        EXPECT_EQ(Ids(entries, count), r.exported) << r.label;
        for (unsigned int i = 0; i < count; ++i) {
            EXPECT_EQ(&list[i], entries + i);
            EXPECT_EQ(list[i].type, KVATUField::UInt32);
            EXPECT_EQ(list[i].value.u32, 1000u + list[i].id) << r.label;
        }
        // Exporting again gives the same; the count of fields is unchanged.
        unsigned int again = 0;
        list.exportList(again, false, r.includeMultiUser);
        EXPECT_EQ(again, count) << r.label;
        EXPECT_EQ(list.numFields(), r.appended.size()) << r.label;
    }
}

TEST(FieldList, PriceImprovementStatesAreClearedInTheExportOnly)
{
    KVATPFieldList list;
    list.append(KVATPField::UInt32(100, 5u));
    list.append(KVATPField::UInt32(kStateExt1, 0xFFFFFFFFu));
    list.append(KVATPField::UInt32(kMultiUser, 0xFFFFFFFFu));

    unsigned int count = 0;
    KVATI_FIELD_DESC* entries = list.exportList(count, true, true);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(entries[1].value.u32, 0xFFF9FFF0u);
    EXPECT_EQ(entries[2].value.u32, 0xFFFFFFFFu);  // the multi-user availability is not a state word
    EXPECT_EQ(entries[0].value.u32, 5u);

    entries = list.exportList(count, false, true);
    EXPECT_EQ(entries[1].value.u32, 0xFFFFFFFFu);  // the kept entry was not masked
}

// A STATE_EXT value of another type than an integer is no state word: its
// pointer or its bits are exported as they came.
TEST(FieldList, PriceImprovementStatesAreClearedOnlyInIntegers)
{
    static const char text[] = "not a state word";
    static const char bytes[] = "raw";
    KVATPFieldList list;
    list.append(KVATPField::String(kStateExt1, text));
    list.append(KVATPField::Decimal(kStateExt2, 1.5));
    list.append(KVATPField::UInt16(362, 0xFFFF));
    list.append(KVATPField::Buffer(363, bytes, 3, false));

    unsigned int count = 0;
    const KVATI_FIELD_DESC* entries = list.exportList(count, true, false);
    ASSERT_EQ(count, 4u);
    ASSERT_EQ(entries[0].value.str, text);
    EXPECT_STREQ(entries[0].value.str, text);
    EXPECT_EQ(entries[1].value.d, 1.5);
    EXPECT_EQ(entries[2].value.u16, 0xFFF0);  // a narrower state word still loses its states
    EXPECT_EQ(entries[3].value.buffer.data, bytes);
    EXPECT_EQ(entries[3].value.buffer.len, 3u);
}

// The compressed flag counts on byte streams only and the enciphered flag on
// texts, buffers and byte streams: a flagged number or text is appended as
// the value it carries.
TEST(FieldList, FlagsCountOnlyOnTheTypesTheyApplyTo)
{
    struct Row {
        const char* name;
        std::vector<unsigned char> wire;
        uint8_t type;
        uint32_t number;
        const char* text;
    } rows[] = {
        {"enciphered number", {0x01, 0x07, 0x86, 0x00, 0x00, 0x00, 0x05}, KVATUField::UInt32, 5, nullptr},
        {"compressed number", {0x01, 0x07, 0x46, 0x00, 0x00, 0x00, 0x05}, KVATUField::UInt32, 5, nullptr},
        {"both flags on a number", {0x01, 0x07, 0xC6, 0x00, 0x00, 0x00, 0x05}, KVATUField::UInt32, 5, nullptr},
        {"compressed text", {0x01, 0x07, 0x48, 'a', 'b', 0x00}, KVATUField::String, 0, "ab"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream stream(reinterpret_cast<const char*>(r.wire.data()), static_cast<unsigned int>(r.wire.size()),
                               1);
        KVATPField f;
        f << stream;
        KVATPFieldList list;
        list.append(f);
        unsigned int count = 0;
        const KVATI_FIELD_DESC* entries = list.exportList(count, false, false);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(entries[0].type, r.type);
        if (r.text != nullptr) {
            ASSERT_NE(entries[0].value.str, nullptr);
            EXPECT_STREQ(entries[0].value.str, r.text);
        } else {
            EXPECT_EQ(entries[0].value.u32, r.number);
        }
    }
}

TEST(FieldList, CustomFieldsAreStandardWhileSwitchedOff)
{
    KVATPProtocol::sm_bCustomFieldsEnabled = false;
    KVATPFieldList list;
    AppendIds(list, {kStateExt1, 100});
    KVATPProtocol::sm_bCustomFieldsEnabled = true;
    unsigned int count = 0;
    const KVATI_FIELD_DESC* entries = list.exportList(count, true, false);
    EXPECT_EQ(Ids(entries, count), (IdList{kStateExt1, 100}));
    EXPECT_EQ(entries[0].value.u32, 1000u + kStateExt1);  // not masked: it is not a custom entry here
}

TEST(FieldList, ArraysGrowInStepsOfTen)
{
    KVATPFieldList list;
    EXPECT_EQ(list.capacity(), 0u);
    for (unsigned short id = 1; id <= 10; ++id)
        list.append(KVATPField::UInt16(id, id));
    EXPECT_EQ(list.capacity(), 10u);
    list.append(KVATPField::UInt16(11, 11));
    EXPECT_EQ(list.capacity(), 20u);

    // Thirteen custom entries outgrow the custom array's first 12 and all find
    // room behind the standard entries.
    for (unsigned int i = 0; i < 13; ++i)
        list.append(KVATPField::UInt32(static_cast<unsigned short>(kStateExt1 + i % 10), i));
    EXPECT_EQ(list.numFields(), 24u);
    unsigned int count = 0;
    const KVATI_FIELD_DESC* entries = list.exportList(count, false, false);
    ASSERT_EQ(count, 24u);
    for (unsigned int i = 0; i < 13; ++i)
        EXPECT_EQ(entries[11 + i].value.u32, i);

    KVATPFieldList sized(30);
    for (unsigned short id = 1; id <= 30; ++id)
        sized.append(KVATPField::UInt16(id, id));
    EXPECT_EQ(sized.capacity(), 30u);
}

TEST(FieldList, ResetEmptiesTheListAndKeepsItsCapacity)
{
    KVATPFieldList list;
    list.setCapacity(4);
    AppendIds(list, {100, kStateExt1, kCompoundInstList});
    ASSERT_EQ(list.getCacheList().count, 1u);
    list.reset();
    EXPECT_EQ(list.numFields(), 0u);
    EXPECT_EQ(list.getCacheList().count, 0u);
    EXPECT_EQ(list.getCacheList().head, nullptr);
    unsigned int count = 7;
    EXPECT_EQ(list.exportList(count, false, true), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list.capacity(), 4u);

    // Filled again by a new decoding.
    AppendIds(list, {200});
    const KVATI_FIELD_DESC* entries = list.exportList(count, false, true);
    EXPECT_EQ(Ids(entries, count), IdList{200});

    KVATPFieldList never;
    EXPECT_EQ(never.exportList(count, false, false), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(FieldList, CacheListRefersToTheCompoundInstrumentEntry)
{
    KVATPFieldList list;
    list.setCapacity(3);
    AppendIds(list, {100, kCompoundInstList, 101});
    const KVTPtrSlist<KVATI_FIELD_DESC>& cache = list.getCacheList();
    ASSERT_EQ(cache.count, 1u);
    unsigned int count = 0;
    KVATI_FIELD_DESC* entries = list.exportList(count, false, false);
    EXPECT_EQ(cache.head->value, entries + 1);
    EXPECT_EQ(list.capacity(), 3u);
}

// The notification decoder sizes the list from the field count the peer
// announced; when it understates, the array grows under the cache list.
TEST(FieldList, CacheReferencesSurviveGrowth)
{
    KVATPFieldList list;
    list.setCapacity(2);
    list.append(KVATPField::UInt32(kCompoundInstList, 1u));
    for (unsigned short id = 1; id <= 25; ++id) {
        list.append(KVATPField::UInt16(id, id));
        if (id == 20)
            list.append(KVATPField::UInt32(kCompoundInstList, 2u));
    }
    const KVTPtrSlist<KVATI_FIELD_DESC>& cache = list.getCacheList();
    auto expectAimed = [&](const char* when) {
        unsigned int count = 0;
        KVATI_FIELD_DESC* entries = list.exportList(count, false, false);
        ASSERT_EQ(count, 27u) << when;
        ASSERT_EQ(cache.count, 2u) << when;
        EXPECT_EQ(cache.head->value, entries) << when;
        EXPECT_EQ(cache.head->value->value.u32, 1u) << when;
        EXPECT_EQ(cache.tail->value, entries + 21) << when;
        EXPECT_EQ(cache.tail->value->id, kCompoundInstList) << when;
        EXPECT_EQ(cache.tail->value->value.u32, 2u) << when;
    };
    expectAimed("after growing by appends");
    list.setCapacity(100);  // enlarging a filled list moves its array too
    EXPECT_EQ(list.capacity(), 100u);
    expectAimed("after enlarging");
    list.setCapacity(5);  // never shrinks below the entries it holds
    EXPECT_EQ(list.capacity(), 100u);
}

// A decoder reads every field of the body into one reused field. Entries
// must stay readable while the message lives, whether the field referred to
// the body, was deciphered by the decoder, or arrived enciphered or compressed.
TEST(FieldList, EntriesStayValidWhileTheMessageLives)
{
    KVATUByteStream nested;
    for (unsigned int i = 0; i < 30; ++i)
        KVATPField::UInt32(0xFF05, 7u) >> nested;
    KVATPField hidden = KVATPField::String(0xFF01, "enciphered name");
    hidden.Encrypt();
    KVATPField deciphered = KVATPField::String(0xFF04, "deciphered first");
    deciphered.Encrypt();

    KVATPMessage message(200, 0, 1);
    message << KVATPField::String(0xFF06, "plain text");
    message << hidden;
    message << deciphered;
    message << KVATPField::DataBuffer(0xFC2C, nested, KVATUField::CompressOnBuild);

    KVATPFieldList list;
    message.StartOfData();
    {
        KVATPField f;
        for (unsigned int i = 0; i < 4; ++i) {
            message >> f;
            if (f.Id() == 0xFF04)
                f.Decrypt();  // the field now owns its clear copy
            list.append(f);
        }
    }  // the decoder's field is gone

    unsigned int count = 0;
    const KVATI_FIELD_DESC* entries = list.exportList(count, false, false);
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(entries[0].value.str, "plain text");
    EXPECT_STREQ(entries[1].value.str, "enciphered name");
    EXPECT_STREQ(entries[2].value.str, "deciphered first");
    EXPECT_EQ(entries[3].type, KVATUField::ByteStream);
    EXPECT_EQ(entries[3].value.stream.numFields, 30);
    ASSERT_EQ(entries[3].value.stream.len, nested.GetStreamSize());
    EXPECT_EQ(std::memcmp(entries[3].value.stream.data, nested.GetData(), nested.GetStreamSize()), 0);

    // A plain value is not copied: it is the body's own bytes.
    const char* body = message.GetData();
    EXPECT_GE(entries[0].value.str, body);
    EXPECT_LT(entries[0].value.str, body + message.GetDataSize());
}

TEST(FieldList, ManyEntriesOfOwnCopiesKeepEveryValue)
{
    // Every field owns its clear copy, as a decoder's deciphered fields do.
    constexpr unsigned int kCount = 10000;
    KVATPFieldList list;
    for (unsigned int i = 0; i < kCount; ++i) {
        const std::string text = "value " + std::to_string(i);
        KVATPField f = KVATPField::String(0xFF06, text.c_str());
        f.Encrypt();
        f.Decrypt();
        list.append(f);
    }
    unsigned int count = 0;
    const KVATI_FIELD_DESC* entries = list.exportList(count, false, false);
    ASSERT_EQ(count, kCount);
    for (unsigned int i = 0; i < kCount; ++i)
        ASSERT_STREQ(entries[i].value.str, ("value " + std::to_string(i)).c_str()) << i;
    list.reset();
    EXPECT_EQ(list.numFields(), 0u);
}

TEST(FieldList, ByteStreamThatCannotBeInflatedHasNoBytes)
{
    const unsigned char wire[] = {0xFC, 0x2C, 0x4F, 0x00, 0x01, 0x00, 0x06, 0x00, 0x10, 'j', 'u', 'n', 'k'};
    KVATUByteStream stream(reinterpret_cast<const char*>(wire), sizeof wire, 1);
    KVATPField f;
    f << stream;
    KVATPFieldList list;
    list.append(f);
    unsigned int count = 0;
    const KVATI_FIELD_DESC* entries = list.exportList(count, false, false);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].id, 0xFC2C);
    EXPECT_EQ(entries[0].type, KVATUField::ByteStream);
    EXPECT_EQ(entries[0].value.stream.len, 0);
    EXPECT_EQ(entries[0].value.stream.data, nullptr);
}

}  // namespace

// A list made on its first append answers as an empty one before, keeps the
// capacity it was given for then, and stays the same list once made.
TEST(LazyFieldList, IsEmptyUntilTheFirstAppendAndThenStaysTheSameList)
{
    KVATPLazyFieldList lazy;
    unsigned int count = 99;
    EXPECT_EQ(nullptr, lazy.peek());
    EXPECT_EQ(0u, lazy.numFields());
    EXPECT_EQ(nullptr, lazy.exportList(count, false, false));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, lazy.getCacheList().count);
    lazy.reset();
    EXPECT_EQ(nullptr, lazy.peek());

    lazy.setCapacity(4);
    lazy.append(KVATPField::UInt32(100, 7u));
    KVATPFieldList* made = lazy.peek();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(4u, made->capacity());
    EXPECT_EQ(1u, lazy.numFields());
    KVATI_FIELD_DESC* fields = lazy.exportList(count, false, false);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(100, fields[0].id);
    EXPECT_EQ(7u, fields[0].value.u32);

    lazy.reset();
    EXPECT_EQ(made, lazy.peek());
    EXPECT_EQ(0u, lazy.numFields());
    lazy.append(KVATPField::UInt32(101, 8u));
    EXPECT_EQ(made, lazy.peek());
    EXPECT_EQ(1u, lazy.numFields());
}
