/*
 * Runs whole participant-list buffers through the standard, trade, extended and total decoders and
 * compares the entries that come out. Buffers are built from an optional two-byte record size and
 * fixed-size records. Flags in the shared DecoderWorld decide whether a standard list expects that
 * size and whether counterparty states are worked out, so a test sets them before it decodes.
 * Decoders are reused between decodes, which lets the tests show that a refused or skipped decode
 * leaves no earlier result behind.
 */
#include "connections/decoders/participant_list_decoders.h"

#include "support/decoder_test_support.h"
#include "support/error_test_support.h"
#include "utilities/errors/error_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned short BID_LIST_1 = 11;
constexpr unsigned short ASK_LIST_1 = 26;
constexpr unsigned short TRADE_BUYER_LIST_1 = 394;
constexpr unsigned short BID_LIST_EXT_1 = 242;
// The entity sits above bit 16 here and above bit 20 in the legacy form. Records that carry this
// word also set flag 0x80, which tells the decoder which split applies.
constexpr uint32_t ENTITY_5_USER_1 = (5u << 16) | 1;  // as an id word
constexpr uint32_t LEGACY_ENTITY_3 = (3u << 20) | 2;  // as a legacy word

class ParticipantLists : public ::testing::Test {
protected:
    DecoderWorld w;
    KVATIDecodeList list{BID_LIST_1, w.us, w.ts, w.ids, w.subscribed};
    KVATIDecodeTradeList trades{TRADE_BUYER_LIST_1, w.us, w.ts, w.ids, w.subscribed};
    KVATIDecodeExtList ext{BID_LIST_EXT_1, w.us, w.ts};

    // The reference is to the decoder's own current result, so read it before the same decoder
    // runs again. A refused decode throws before the dereference, when there would be no result to
    // refer to.
    const KVATI_PARTICIPANT_LIST_DESC& Decode(KVATIDecode& d, KVATI_DECODE_DATA_DESC data,
                                              const KVATIGiveupMatrixView* matrix = nullptr,
                                              const KVATILegalEntityMap* entities = nullptr, bool compound = false)
    {
        d.Decode(data, matrix, entities, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, compound);
        return *static_cast<KVATI_PARTICIPANT_LIST_DESC*>(d.GetResult());
    }
};

}  // namespace

TEST_F(ParticipantLists, StandardListsDecodeEveryRecordLayout)
{
    // A plain record is 13 bytes: a four-byte id word, an eight-byte size and a flags byte. From
    // 17 bytes on, a four-byte extra value follows. The prefix counts towards the length but not
    // the records: 2 + 2 * 17 = 36 bytes gives (36 - 2) / 17 = 2 entries. Flag 0x80 only describes
    // the id word and is not passed on, so 0x81 comes out as 0x01.
    const struct {
        const char* what;
        unsigned int internalFlags;
        std::string bytes;
        std::vector<KVATI_PARTICIPANT_DESC> expected;  // connectionId 0: nobody known
    } rows[] = {
        {"two 13-byte records, no prefix",
         0,
         Participant(LEGACY_ENTITY_3, 1.5, 0x01) + Participant(ENTITY_5_USER_1, 2.25, 0x81),
         {{0, 1.5, 0x01, 0, 0, 0, nullptr}, {0, 2.25, 0x01, 0, 0, 0, nullptr}}},
        {"prefix 17 with extended lists: extra values",
         KVATIDecode::EXTENDED_PARTICIPANT_LISTS_ENABLED,
         Prefix(17) + Participant(LEGACY_ENTITY_3, 3.0, 0x02, 0xA1B2C3D4, 17) +
             Participant(LEGACY_ENTITY_3, 4.0, 0x04, 7, 17),
         {{0, 3.0, 0x02, 0xA1B2C3D4, 0, 0, nullptr}, {0, 4.0, 0x04, 7, 0, 0, nullptr}}},
        {"prefix 20: bytes after the extra value skipped",
         KVATIDecode::EXTENDED_PARTICIPANT_LISTS_ENABLED,
         Prefix(20) + Participant(LEGACY_ENTITY_3, 5.0, 0x00, 9, 20),
         {{0, 5.0, 0, 9, 0, 0, nullptr}}},
        {"empty", 0, "", {}},
        {"two bytes are a prefix of no records", KVATIDecode::EXTENDED_PARTICIPANT_LISTS_ENABLED, Prefix(13), {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The list already exists at this point, so the decoder has to pick up the flags at decode
        // time.
        w.ts.setInternalTradeControlFlags(r.internalFlags);
        BufferField f(BID_LIST_1, r.bytes);
        const KVATI_PARTICIPANT_LIST_DESC& got = Decode(list, DataOf(&f.desc));
        ASSERT_EQ(r.expected.size(), got.count);
        for (size_t i = 0; i < r.expected.size(); ++i) {
            const KVATI_PARTICIPANT_DESC& e = got.entries[i];
            EXPECT_EQ(r.expected[i].connectionId, e.connectionId);
            EXPECT_EQ(r.expected[i].size, e.size);
            EXPECT_EQ(r.expected[i].flags, e.flags);
            EXPECT_EQ(r.expected[i].extValue, e.extValue);
            EXPECT_EQ(0u, e.counterpartyState);
            EXPECT_EQ(nullptr, e.extInfo);
        }
    }
}

TEST_F(ParticipantLists, CompoundInstrumentsLoseTheCompoundFlag)
{
    // 0x91 is 0x80, 0x10 and 0x01 together. An ordinary decode drops 0x80 and leaves 0x11; a
    // compound one drops 0x10 as well and leaves 0x01.
    BufferField f(BID_LIST_1, Participant(LEGACY_ENTITY_3, 1.0, 0x91));
    EXPECT_EQ(0x11u, Decode(list, DataOf(&f.desc)).entries[0].flags);
    EXPECT_EQ(0x01u, Decode(list, DataOf(&f.desc), nullptr, nullptr, true).entries[0].flags);
}

TEST_F(ParticipantLists, MalformedInputIsRefusedAndLeavesNoResult)
{
    BufferField good(BID_LIST_1, Participant(LEGACY_ENTITY_3, 1.0, 0));
    BufferField fourteen(BID_LIST_1, std::string(14, '\0'));
    // The bodies after these prefixes divide evenly by 5 and 12, so only a check on the record
    // size itself can refuse them: 13 is the smallest. Size 0 must be caught before any division
    // by it. The lengths in the messages include the prefix, as in 2 + 13 = 15.
    BufferField prefix0(BID_LIST_1, Prefix(0) + std::string(13, '\0'));
    BufferField prefix5(BID_LIST_1, Prefix(5) + std::string(10, '\0'));
    BufferField prefix12(BID_LIST_1, Prefix(12) + std::string(12, '\0'));
    BufferField ask(ASK_LIST_1, Participant(LEGACY_ENTITY_3, 1.0, 0));
    KVATI_FIELD_DESC text = StringField(BID_LIST_1, "x");
    // The returned lambda runs after this call has ended, so the parameters are captured by value;
    // references to them would dangle.
    auto decodeWith = [&](KVATI_FIELD_DESC* field, unsigned int internal, unsigned int control) {
        return [&, field, internal, control] {
            // The previous case leaves its flags set. Without this reset the good buffer could
            // itself be refused, for example for want of a classification.
            w.ts.setInternalTradeControlFlags(0);
            w.ts.setTradeControlFlags(0);
            Decode(list, DataOf(&good.desc));  // a valid result first, which the refusal must drop
            w.ts.setInternalTradeControlFlags(internal);
            w.ts.setTradeControlFlags(control);
            list.Decode(DataOf(field), nullptr, nullptr, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, false);
        };
    };
    const unsigned int prefixed = KVATIDecode::EXTENDED_PARTICIPANT_LISTS_ENABLED;
    ExpectRefusals({
        {"null field", decodeWith(nullptr, 0, 0), KVATI_ERR_INVALID_ARGUMENT, "Cannot decode null field"},
        {"another field", decodeWith(&ask.desc, 0, 0), KVATI_ERR_INVALID_ARGUMENT,
         "Field decoder 11 mismatch for field 26"},
        {"a string", decodeWith(&text, 0, 0), KVATI_ERR_INVALID_ARGUMENT, "Field 11 is not of type Buffer"},
        {"give-up without classification", decodeWith(&good.desc, 0, KVATITradingSessionInfo::GIVEUP_ENABLED),
         KVATI_ERR_INVALID_ARGUMENT, "Cannot decode - instrument classification not specified"},
        {"14 bytes", decodeWith(&fourteen.desc, 0, 0), KVATI_ERR_FIELD_DECODE, "Field 11 length 14 is invalid"},
        {"record size 0", decodeWith(&prefix0.desc, prefixed, 0), KVATI_ERR_FIELD_DECODE,
         "Field 11 length 15 is invalid"},
        {"record size 5", decodeWith(&prefix5.desc, prefixed, 0), KVATI_ERR_FIELD_DECODE,
         "Field 11 length 12 is invalid"},
        {"record size 12", decodeWith(&prefix12.desc, prefixed, 0), KVATI_ERR_FIELD_DECODE,
         "Field 11 length 14 is invalid"},
    });
    // This looks at the state after the last case, whose good decode had produced a result just
    // before the refusal.
    EXPECT_EQ(nullptr, list.GetResult());
}

// Every shorter length of each well-formed buffer, in a block of exactly that
// size, decodes to whole records or is refused with 148; nothing is read past
// the block.
TEST_F(ParticipantLists, EveryTruncationIsWholeRecordsOrRefused)
{
    struct Case {
        const char* what;
        KVATIDecode* decoder;
        unsigned short id;
        unsigned int internal;
        std::string bytes;
        size_t prefix;
        size_t recordSize;
    };
    const unsigned int prefixed = KVATIDecode::EXTENDED_PARTICIPANT_LISTS_ENABLED;
    const Case cases[] = {
        {"standard", &list, BID_LIST_1, 0,
         Participant(LEGACY_ENTITY_3, 1, 0) + Participant(ENTITY_5_USER_1, 2, 0x80) + Participant(1, 3, 0), 0, 13},
        {"standard, prefix 21", &list, BID_LIST_1, prefixed,
         Prefix(21) + Participant(LEGACY_ENTITY_3, 1, 0, 5, 21) + Participant(ENTITY_5_USER_1, 2, 0x80, 6, 21), 2, 21},
        {"trade", &trades, TRADE_BUYER_LIST_1, 0,
         Participant(LEGACY_ENTITY_3, 1, 0) + Participant(ENTITY_5_USER_1, 2, 0x80), 0, 13},
        {"extended", &ext, BID_LIST_EXT_1, 0,
         Prefix(20) + Participant(LEGACY_ENTITY_3, 1, 0, 5, 20) + Participant(ENTITY_5_USER_1, 2, 0x80, 6, 20), 2, 20},
    };
    for (const Case& c : cases) {
        w.ts.setInternalTradeControlFlags(c.internal);
        for (size_t length = 0; length <= c.bytes.size(); ++length) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(length));
            BufferField f(c.id, c.bytes.substr(0, length));
            const KVThrown e = ErrorOf([&] {
                c.decoder->Decode(DataOf(&f.desc), nullptr, nullptr, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, false);
            });
            // The extended list takes a prefix from 3 bytes on, the others from 2.
            const bool hasPrefix = c.prefix > 0 && length >= (c.decoder == &ext ? 3u : 2u);
            // Without a prefix the record size falls back to 16 for the extended list and 13 for
            // the others. With prefix 21, length 23 leaves a body of 21 and gives one record,
            // length 2 leaves 0 and gives none, and length 1 is refused because 1 is no multiple
            // of 13. The extended list refuses length 2, as those bytes count as body.
            const size_t size = hasPrefix ? c.recordSize : (c.decoder == &ext ? 16 : 13);
            const size_t body = hasPrefix ? length - c.prefix : length;
            if (body % size == 0) {
                ASSERT_FALSE(e.thrown) << e;
                const auto* got = static_cast<KVATI_PARTICIPANT_LIST_DESC*>(c.decoder->GetResult());
                ASSERT_NE(nullptr, got);
                EXPECT_EQ(body / size, got->count);
            } else {
                EXPECT_EQ(KVATI_ERR_FIELD_DECODE, e.code) << e;
                // Length 0 always decodes, so a result existed before the first refusal and must
                // be gone now.
                EXPECT_EQ(nullptr, c.decoder->GetResult());
            }
        }
    }
}

TEST_F(ParticipantLists, CounterpartyStatesFollowTheGiveupMatrix)
{
    w.ts.setTradeControlFlags(KVATITradingSessionInfo::GIVEUP_ENABLED);
    TableMatrix matrix;
    matrix.cells[{5, 12}] = {true, false};  // entity 5 tradable on the bid side only
    matrix.rows.push_back(6);               // entity 6: a row without cells
    KVATI_CLASSIFICATION_DESC classification{12, 0};
    // The second word has no 0x80 flag, so its entity is 0x1 >> 20 = 0. Entity 9 appears nowhere
    // in the matrix.
    BufferField bids(BID_LIST_1, Participant((5u << 16) | 1, 1, 0x80) + Participant(0x1, 1, 0) +
                                     Participant((9u << 16) | 1, 1, 0x80));
    BufferField asks(ASK_LIST_1, Participant((5u << 16) | 1, 1, 0x80));
    KVATIDecodeList askList{ASK_LIST_1, w.us, w.ts, w.ids, w.subscribed};

    const KVATI_PARTICIPANT_LIST_DESC& b = Decode(list, DataOf(&bids.desc, &classification), &matrix);
    ASSERT_EQ(3u, b.count);
    EXPECT_EQ(KVATIDecode::STATE_TRADABLE, b.entries[0].counterpartyState);
    EXPECT_EQ(KVATIDecode::STATE_PRICE_NOT_AVAILABLE, b.entries[1].counterpartyState);  // entity 0
    EXPECT_EQ(KVATIDecode::STATE_NO_CREDIT, b.entries[2].counterpartyState);            // no row
    // Same entity and same cell as the first bid entry; only the field id differs. It selects the
    // ask side, whose permission is false.
    EXPECT_EQ(KVATIDecode::STATE_NO_CREDIT,
              Decode(askList, DataOf(&asks.desc, &classification), &matrix).entries[0].counterpartyState);

    // A row without a cell for classification 12 refuses the whole list instead of marking one
    // entry.
    BufferField noCell(BID_LIST_1, Participant((6u << 16) | 1, 1, 0x80));
    const KVThrown e = ErrorOf([&] { Decode(list, DataOf(&noCell.desc, &classification), &matrix); });
    EXPECT_EQ(KVATI_ERR_FIELD_DECODE, e.code);
    EXPECT_EQ("Instrument classification 12 is invalid ", e.text);
    EXPECT_EQ(nullptr, list.GetResult());

    // With give-up off the same buffer decodes without classification or matrix, and the state
    // stays 0.
    w.ts.setTradeControlFlags(0);
    EXPECT_EQ(0u, Decode(list, DataOf(&noCell.desc)).entries[0].counterpartyState);
}

TEST_F(ParticipantLists, TradeListsMergeWithTheReferenceList)
{
    // A participant listed twice becomes one entry with the sizes added: 1.5 + 2.0 = 3.5.
    BufferField twice(TRADE_BUYER_LIST_1, Participant(LEGACY_ENTITY_3, 1.5, 0) + Participant(LEGACY_ENTITY_3, 2.0, 4));
    const KVATI_PARTICIPANT_LIST_DESC& one = Decode(trades, DataOf(&twice.desc));
    ASSERT_EQ(1u, one.count);
    EXPECT_EQ(3.5, one.entries[0].size);
    EXPECT_EQ(4u, one.entries[0].flags);

    const uint32_t a = (3u << 20) | 1, b = (3u << 20) | 2, c = (3u << 20) | 3, d = (3u << 20) | 4;
    // The size 9 must not show up in the result: the reference list supplies participants and
    // their order, not amounts.
    BufferField reference(BID_LIST_1, Participant(a, 9, 0) + Participant(b, 9, 0) + Participant(c, 9, 0));
    BufferField traded(TRADE_BUYER_LIST_1, Participant(d, 1, 0) + Participant(b, 2, 0) + Participant(d, 4, 0));
    KVATI_DECODE_DATA_DESC data = DataOf(&traded.desc);
    data.numReferenceFields = 1;
    data.referenceFields = &reference.desc;
    const KVATI_PARTICIPANT_LIST_DESC& merged = Decode(trades, data);
    ASSERT_EQ(4u, merged.count);
    // The reference participants come first in their order, with 0 where nothing was traded, so a,
    // b and c get 0, 2 and 0. Then d, which the reference lacks, is appended once with 1 + 4 = 5.
    const double sizes[] = {0, 2, 0, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sizes[i], merged.entries[i].size) << i;
}

TEST_F(ParticipantLists, TradeListsRefuseBadReferences)
{
    BufferField traded(TRADE_BUYER_LIST_1, Participant(LEGACY_ENTITY_3, 1, 0));
    BufferField notAList(BID_LIST_EXT_1, Participant(LEGACY_ENTITY_3, 1, 0));
    BufferField oddLength(BID_LIST_1, std::string(14, '\0'));
    KVATI_FIELD_DESC text = StringField(BID_LIST_1, "not bytes");
    auto withReference = [&](uint32_t count, KVATI_FIELD_DESC* reference) {
        return [&, count, reference] {
            KVATI_DECODE_DATA_DESC data = DataOf(&traded.desc);
            data.numReferenceFields = count;
            data.referenceFields = reference;
            Decode(trades, data);
        };
    };
    // The first case passes a count of two but only one descriptor, so the count has to be refused
    // before a second one is read. A bad reference length is reported with the reference's field
    // id, 11, not the traded field's.
    ExpectRefusals({
        {"two references", withReference(2, &notAList.desc), KVATI_ERR_INVALID_ARGUMENT,
         "Invalid number of reference fields for participant list decode"},
        {"a count of one without the field", withReference(1, nullptr), KVATI_ERR_INVALID_ARGUMENT,
         "Invalid number of reference fields for participant list decode"},
        {"not a standard list", withReference(1, &notAList.desc), KVATI_ERR_INVALID_ARGUMENT,
         "Reference field must be another participant list"},
        {"a string reference", withReference(1, &text), KVATI_ERR_INVALID_ARGUMENT, "Field 11 is not of type Buffer"},
        {"a reference of 14 bytes", withReference(1, &oddLength.desc), KVATI_ERR_FIELD_DECODE,
         "Reference field 11 length 14 is invalid"},
    });
}

TEST_F(ParticipantLists, ExtendedListsTakeTheirPrefixFromThreeBytes)
{
    // Two records of 16 bytes behind the prefix make 34 bytes. The 0x80 set in the first record
    // does not reach the entry's flags.
    BufferField two(BID_LIST_EXT_1, Prefix(16) + Participant(LEGACY_ENTITY_3, 1, 0x80, 0, 16) +
                                        Participant(LEGACY_ENTITY_3, 2, 0, 0, 16));
    const KVATI_PARTICIPANT_LIST_DESC& got = Decode(ext, DataOf(&two.desc));
    ASSERT_EQ(2u, got.count);
    EXPECT_EQ(0u, got.entries[0].flags);
    BufferField empty(BID_LIST_EXT_1, "");
    EXPECT_EQ(0u, Decode(ext, DataOf(&empty.desc)).count);
    // One or two bytes are too short for a prefix here, so they count as a partial 16-byte record.
    // Neither string contains a zero byte, which would end it early on conversion to std::string.
    for (const char* bytes : {"\x01", "\x01\x02"}) {
        BufferField shortOne(BID_LIST_EXT_1, bytes);
        EXPECT_EQ(KVATI_ERR_FIELD_DECODE, ErrorOf([&] { Decode(ext, DataOf(&shortOne.desc)); }).code);
    }
}

// Whichever way the extended-info choice goes from one decode to the next,
// every entry points at its own extended info or at none.
TEST_F(ParticipantLists, ExtendedInfosNeverOutliveTheirChoice)
{
    KVATILegalEntityMap entities;
    // The steps grow and shrink the list both with and without extended infos and switch the
    // choice in both directions, so stale pointers from a longer or differently chosen decode
    // would show up.
    const struct {
        size_t count;
        bool extended;
    } steps[] = {{10, true}, {3, false}, {8, false}, {2, true}, {9, true}, {4, false}, {6, true}};
    const KVATIParticipantExtInfo* first = nullptr;
    for (const auto& s : steps) {
        std::string bytes;
        for (size_t i = 0; i < s.count; ++i)
            bytes += Participant(LEGACY_ENTITY_3, 1, 0);
        BufferField f(BID_LIST_1, bytes);
        const KVATI_PARTICIPANT_LIST_DESC& got =
            Decode(list, DataOf(&f.desc), nullptr, s.extended ? &entities : nullptr);
        ASSERT_EQ(s.count, got.count);
        if (s.extended && first == nullptr)
            first = got.entries[0].extInfo;
        for (size_t i = 0; i < s.count; ++i) {
            if (s.extended) {
                ASSERT_NE(nullptr, got.entries[i].extInfo);
                // The infos lie in one array in entry order. Comparing addresses catches entries
                // that share an info or still point into an array used before.
                EXPECT_EQ(got.entries[0].extInfo + i, got.entries[i].extInfo);
                EXPECT_FALSE(got.entries[i].extInfo->getSessionId().IsValid());
            } else {
                EXPECT_EQ(nullptr, got.entries[i].extInfo) << i;
            }
        }
    }
}

TEST_F(ParticipantLists, UnsecureDecodeKeepsTheRawRecords)
{
    w.ts.setTradeControlFlags(KVATITradingSessionInfo::GIVEUP_ENABLED);  // no classification needed here
    BufferField f(BID_LIST_1, Participant(ENTITY_5_USER_1, 2, 0x91));
    // Nothing is resolved on this path: the id word itself, 0x50001, lands in connectionId, and
    // the flags keep the 0x80 that an ordinary decode removes.
    list.DecodeUnsecure(&f.desc);
    const auto* got = static_cast<KVATI_PARTICIPANT_LIST_DESC*>(list.GetResult());
    ASSERT_EQ(1u, got->count);
    EXPECT_EQ(ENTITY_5_USER_1, got->entries[0].connectionId);
    EXPECT_EQ(0x91u, got->entries[0].flags);
    EXPECT_EQ(0u, got->entries[0].counterpartyState);
}

TEST_F(ParticipantLists, TotalAddsUpTheSizes)
{
    KVATIDecodeListTotal total(BID_LIST_1, w.us, w.ts);
    BufferField f(BID_LIST_1, Participant(LEGACY_ENTITY_3, 1.25, 0) + Participant(ENTITY_5_USER_1, 2, 0x80));
    const KVATI_PARTICIPANT_LIST_DESC& got = Decode(total, DataOf(&f.desc));
    // All records collapse into one entry, 1.25 + 2 = 3.25, which belongs to no participant and so
    // has connection id 0.
    ASSERT_EQ(1u, got.count);
    EXPECT_EQ(3.25, got.entries[0].size);
    EXPECT_EQ(0u, got.entries[0].connectionId);
    BufferField empty(BID_LIST_1, "");
    // An empty list gives no entry at all, not a single entry with a total of zero.
    EXPECT_EQ(0u, Decode(total, DataOf(&empty.desc)).count);
}

TEST_F(ParticipantLists, SkipDecodeDropsTheResult)
{
    BufferField f(BID_LIST_1, Participant(LEGACY_ENTITY_3, 1, 0));
    // Decoded first so that there is a result for SkipDecode to drop.
    Decode(list, DataOf(&f.desc));
    list.SkipDecode();
    EXPECT_EQ(nullptr, list.GetResult());
}
