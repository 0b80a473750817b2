/*
 * Checks the two trade rules, retain and priority-follow, as they travel inside one nested list
 * field and as they are copied to and from the plain struct. A rule of 0 counts as not set and is
 * not written, and decoding changes only the rules it finds, so a rule missing from the list keeps
 * the value it had before.
 */
#include "protocol/core/trade_settings.h"

#include "protocol/core/protocol_field.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The first field packed in `s`, read back.
KVATPField FirstField(KVATUByteStream& s)
{
    // Reads through a second stream over the same bytes, which leaves the position of s alone.
    // Start has to come before the first read. Note the operators: field >> stream packs, field <<
    // stream reads.
    KVATUByteStream view(s.GetData(), s.GetStreamSize(), s.GetNumFields());
    view.Start();
    KVATPField f;
    f << view;
    return f;
}

// Walks the raw bytes of the nested list until they are used up, so the field must hold an
// uncompressed list.
std::vector<unsigned short> NestedIds(const KVATPField& f)
{
    KVATUByteStream nested(f.Data().stream.data, f.Data().stream.len, f.Data().stream.numFields);
    nested.Start();
    std::vector<unsigned short> ids;
    while (nested.Loc() < static_cast<int>(nested.GetStreamSize())) {
        KVATPField g;
        g << nested;
        ids.push_back(g.Id());
    }
    return ids;
}

}  // namespace

TEST(TradeSettings, SerialiseWritesOnlyTheRulesThatAreSetAndRoundTrips)
{
    struct Row {
        unsigned int retain;
        unsigned int follow;
        std::vector<unsigned short> nested;  // empty: no field at all
    } rows[] = {
        {0, 0, {}},
        {3, 0, {KVATPTradeSettings::RETAIN_RULE}},
        {0, 2, {KVATPTradeSettings::PRIORITY_FOLLOW_RULE}},
        {8, 2, {KVATPTradeSettings::RETAIN_RULE, KVATPTradeSettings::PRIORITY_FOLLOW_RULE}},
    };
    for (const Row& r : rows) {
        // Labels the row with both rules in one number: retain 8 and follow 2 show as 82.
        SCOPED_TRACE(r.retain * 10 + r.follow);
        KVATUByteStream s;
        KVATPTradeSettings(r.retain, r.follow).serialise(s);
        // With both rules 0 not even an empty list may be written, so there is no field to read
        // back.
        if (r.nested.empty()) {
            EXPECT_EQ(0, s.GetNumFields());
            EXPECT_EQ(0, s.GetStreamSize());
            continue;
        }
        ASSERT_EQ(1, s.GetNumFields());
        const KVATPField f = FirstField(s);
        EXPECT_EQ(KVATPTradeSettings::TRADE_SETTINGS, f.Id());
        EXPECT_EQ(KVATUField::ByteStream, f.TypeByte());  // uncompressed
        EXPECT_EQ(r.nested, NestedIds(f));

        KVATPTradeSettings back;
        EXPECT_TRUE(back.decode(f));
        EXPECT_EQ(r.retain, back.retainRule());
        EXPECT_EQ(r.follow, back.priorityFollowRule());
    }
}

TEST(TradeSettings, DecodeRefusesOtherIdsAndTypesAndKeepsMissingRules)
{
    KVATUByteStream nested;
    KVATPField::UInt32(KVATPTradeSettings::RETAIN_RULE, 5u) >> nested;
    KVATPField::String(0xFFCF, "skipped") >> nested;

    // The starting values differ from the 5 in the list, so a rule that was kept can be told from
    // one that was read.
    KVATPTradeSettings s(1, 2);
    // Another id, and the right id with a value that is not a nested list.
    EXPECT_FALSE(s.decode(KVATPField(0xFC2D, nested, KVATUField::NotCompressed)));
    EXPECT_FALSE(s.decode(KVATPField::UInt32(KVATPTradeSettings::TRADE_SETTINGS, 7u)));
    EXPECT_FALSE(s.decode(KVATPField::String(KVATPTradeSettings::TRADE_SETTINGS, "7")));
    EXPECT_EQ(1u, s.retainRule());
    EXPECT_EQ(2u, s.priorityFollowRule());

    // The retain rule is read, the unknown nested field skipped and the
    // priority-follow rule, absent, kept.
    EXPECT_TRUE(s.decode(KVATPField(KVATPTradeSettings::TRADE_SETTINGS, nested, KVATUField::NotCompressed)));
    EXPECT_EQ(5u, s.retainRule());
    EXPECT_EQ(2u, s.priorityFollowRule());
}

TEST(TradeSettings, MalformedNestedListThrowsWithoutReadingPastIt)
{
    // A nested list cut inside its second field.
    KVATUByteStream nested;
    KVATPField::UInt32(KVATPTradeSettings::RETAIN_RULE, 4u) >> nested;
    KVATPField::UInt32(KVATPTradeSettings::PRIORITY_FOLLOW_RULE, 2u) >> nested;
    // Two bytes are missing at the end while the count still announces two fields: the first rule
    // is complete and the second is cut off.
    KVATUByteStream cut(nested.GetData(), nested.GetStreamSize() - 2, 2);
    KVATPTradeSettings s;
    EXPECT_THROW(s.decode(KVATPField(KVATPTradeSettings::TRADE_SETTINGS, cut, KVATUField::NotCompressed)),
                 KVATUException);
    // Rules are stored as they are read and not rolled back: the 4 stays although decode threw. A
    // caller that needs the old settings after a failure has to keep a copy.
    EXPECT_EQ(4u, s.retainRule());
    EXPECT_EQ(0u, s.priorityFollowRule());
}

TEST(TradeSettings, StructFormsCopyTheTwoRules)
{
    const KVATI_TRADE_SETTINGS_DESC given = {3, 2};
    KVATPTradeSettings s(given);
    EXPECT_EQ(3u, s.settings().retainRule);
    KVATI_TRADE_SETTINGS_DESC out = {};
    s.fill(out);
    EXPECT_EQ(2u, out.priorityFollowRule);
    // The clone is independent of s, as the clear below shows, and belongs to the caller, who
    // releases its content first and then destroys the struct.
    KVATI_TRADE_SETTINGS_DESC* clone = s.cloneStruct();
    s.clear();
    EXPECT_EQ(0u, s.retainRule());
    EXPECT_EQ(3u, clone->retainRule);
    KVATPTradeSettings::release(*clone);
    KVATPTradeSettings::destroyStruct(clone);
    KVATPTradeSettings copy;
    copy = KVATPTradeSettings(8, 0);
    EXPECT_EQ(8u, copy.retainRule());
}

TEST(TradeSettings, ACompressedListIsInflatedBeforeItIsRead)
{
    // A list long enough to shrink when compressed: the rules, then padding.
    KVATUByteStream nested;
    KVATPField::UInt32(KVATPTradeSettings::RETAIN_RULE, 6u) >> nested;
    // Twenty equal fields make the list compressible; their id is none of the rules, so decode
    // passes over them.
    for (int i = 0; i < 20; ++i)
        KVATPField::UInt32(0xFF10, 0u) >> nested;
    KVATPField compressed(KVATPTradeSettings::TRADE_SETTINGS, nested, KVATUField::CompressOnBuild);
    // Without this check an uncompressed list would pass the test without being inflated.
    ASSERT_TRUE(compressed.IsCompressed());
    KVATPTradeSettings s;
    EXPECT_TRUE(s.decode(compressed));
    EXPECT_EQ(6u, s.retainRule());
}
