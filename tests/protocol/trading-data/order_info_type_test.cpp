/*
 * Checks the typed order descriptions through their member tables, so that one loop reaches each
 * row of the listed tables. Families() pairs a type with a table and a base offset, Delivered
 * wraps a single field in the lists the type expects, and SentOf builds a filled description. The
 * round-trip and clone tests serialise that description, decode the bytes into a new object and
 * compare the two. Text members are plain pointers, so the strings or message bytes behind them
 * must stay alive until they are copied or no longer read.
 */
#include "protocol/trading-data/order_info_type.h"

#include "protocol/trading-data/cds_trade_desc.h"
#include "protocol/trading-data/extended_properties_desc_info.h"
#include "protocol/trading-data/fx_trade_desc.h"
#include "protocol/trading-data/ird_trade_desc.h"
#include "protocol/trading-data/repo_desc.h"
#include "support/member_table_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One member table of a typed type: the table, where its struct begins in
// the type's struct, and for an IRD product part the product type.
struct Family {
    // Passed to KVATPOrderInfoType::create. A type may have several rows: the FX option has one
    // for each of its two tables.
    unsigned int type;
    // 0 marks a row that is not an IRD product part; Delivered and SentOf both branch on it.
    uint16_t productType;
    KVATPMemberTable table;
    // Row offsets count from the start of the struct the table describes, so StructOf adds this to
    // reach a nested one. It is 0 except for the IRD product parts.
    size_t base;
};

std::vector<Family> Families()
{
    // The FX option appears with the plain FX table too, also at base 0: its struct begins with
    // the same members, and they have to work under both types.
    std::vector<Family> families = {
        {KVATI_ORDER_INFO_FX_TRADE, 0, KVATPFXTradeDesc::Table(), 0},
        {KVATI_ORDER_INFO_FX_OPTION_TRADE, 0, KVATPFXTradeDesc::Table(), 0},
        {KVATI_ORDER_INFO_FX_OPTION_TRADE, 0, KVATPFXOptionTradeDesc::Table(), 0},
        {KVATI_ORDER_INFO_BELLAM_REPO, 0, KVATPRepoDesc::Table(), 0},
        {KVATI_ORDER_INFO_IRD_TRADE, 0, KVATPIRDTradeDesc::Table(), 0},
        {KVATI_ORDER_INFO_REPO_TRADE, 0, KVATPOMBXRepoTradeDesc::Table(), 0},
        {KVATI_ORDER_INFO_REPO, 0, KVATPOMBXRepoDesc::Table(), 0},
        {KVATI_ORDER_INFO_CDS_TRADE, 0, KVATPCDSTradeDesc::Table(), 0},
        {KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE, 0, KVATPCDSIndexOptionTradeDesc::Table(), 0},
        {KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE, 0, KVATPCDSIndexTrancheTradeDesc::Table(), 0},
    };
    // The five product parts begin at the same offset, and productType says which table applies
    // there, so each needs a row of its own.
    for (uint16_t p = 1; p <= 5; ++p)
        families.push_back(Family{KVATI_ORDER_INFO_IRD_TRADE, p, KVATPIRDTradeDesc::ProductTable(p),
                                  offsetof(KVATI_IRD_TRADE_DESC, product)});
    return families;
}

// The field as the type receives it: bare, or inside the list(s) it travels in.
class Delivered {
public:
    // f must outlive this object, because a type without a list keeps its address. An IRD product
    // member is nested two deep; for product 3 the type receives IRD_TRADE_DETAILS {
    // IRD_PRODUCT_TYPE 3, IRD_TRADE_LEG { f } }.
    Delivered(const Family& family, const KVATPField& f)
    {
        const uint16_t list = ListIdOf(family.type);
        if (family.type == KVATI_ORDER_INFO_IRD_TRADE && family.productType != 0) {
            m_lists.emplace_back(new ListField(KVATPIRDFields::IRD_TRADE_LEG, {f}));
            // The product type goes ahead of the leg, since a change of product type zeroes what
            // was decoded before it.
            m_lists.emplace_back(new ListField(
                KVATPIRDFields::IRD_TRADE_DETAILS,
                {KVATPField::UInt16(KVATPIRDFields::IRD_PRODUCT_TYPE, family.productType), m_lists[0]->field()}));
        } else if (list != 0) {
            m_lists.emplace_back(new ListField(list, {f}));
        }
        // The outermost list is the last one added. Its address holds while the vector grows,
        // because the vector stores pointers to the lists.
        m_field = m_lists.empty() ? &f : &m_lists.back()->field();
    }
    const KVATPField& field() const { return *m_field; }
    bool nested() const { return !m_lists.empty(); }

private:
    // Returns 0 for a type whose members arrive bare, such as the FX types.
    static uint16_t ListIdOf(unsigned int type)
    {
        switch (type) {
        case KVATI_ORDER_INFO_IRD_TRADE: return KVATPIRDFields::IRD_TRADE_DETAILS;
        case KVATI_ORDER_INFO_REPO_TRADE: return KVATPRepoFields::REPO_TRADE;
        case KVATI_ORDER_INFO_REPO: return KVATPRepoFields::REPO;
        case KVATI_ORDER_INFO_CDS_TRADE:
        case KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE:
        case KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE: return KVATPCDSFields::CDS_TRADE_DETAILS;
        default: return 0;
        }
    }

    // Innermost list first. The inner one is kept as long as the outer one that was built from its
    // field.
    std::vector<std::unique_ptr<ListField>> m_lists;
    // Not owned: either the constructor's argument or the field of the last list in m_lists.
    const KVATPField* m_field;
};

// Returns a char pointer so that a row offset can be added to it as a count of bytes. It points
// into info and must not be used after it.
char* StructOf(KVATPOrderInfoType& info, const Family& family)
{
    return static_cast<char*>(info.infoStruct()) + family.base;
}

// Gives every member of the table a value of its own; texts come from `texts`.
void FillMembers(char* desc, KVATPMemberTable table, std::vector<std::string>& texts)
{
    // The members keep c_str() pointers, so the vector must not reallocate while it is filled:
    // moving a short string, whose characters may sit inside the object, would leave its pointer
    // dangling. This relies on texts being empty on entry.
    texts.reserve(table.count);
    // Counts from 1 so that the first row does not get 0, which could pass for absent. Row 3 gets
    // 3, 1003, 100003, -3, 3.5 or "text 3", depending on its kind.
    unsigned int i = 0;
    for (const KVATPMemberField& row : table) {
        char* at = desc + row.offset;
        ++i;
        switch (row.kind) {
        case KVATPMemberKind::U8: *reinterpret_cast<uint8_t*>(at) = static_cast<uint8_t>(i); break;
        case KVATPMemberKind::U16: *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(1000 + i); break;
        case KVATPMemberKind::U32: *reinterpret_cast<uint32_t*>(at) = 100000u + i; break;
        case KVATPMemberKind::I32: *reinterpret_cast<int32_t*>(at) = -static_cast<int32_t>(i); break;
        case KVATPMemberKind::Double: *reinterpret_cast<double*>(at) = i + 0.5; break;
        case KVATPMemberKind::Text:
            texts.push_back("text " + std::to_string(i));
            *reinterpret_cast<const char**>(at) = texts.back().c_str();
            break;
        }
    }
}

// A sent description of the family with every member set.
struct Sent {
    std::unique_ptr<KVATPOrderInfoType> info;
    // Owns the characters that the text members of info point to. Moving a Sent keeps those
    // pointers good, because a moved vector hands over its buffer.
    std::vector<std::string> texts;
};

Sent SentOf(const Family& family)
{
    Sent sent;
    sent.info.reset(KVATPOrderInfoType::create(family.type));
    FillMembers(StructOf(*sent.info, family), family.table, sent.texts);
    if (family.type == KVATI_ORDER_INFO_IRD_TRADE) {
        // Set after FillMembers, which can have left a row counter here. A product row gets its
        // own type, so that the part that was filled is the part that is written; the main table's
        // row uses product 1.
        KVATI_IRD_TRADE_DESC& ird = *static_cast<KVATI_IRD_TRADE_DESC*>(sent.info->infoStruct());
        ird.productType = family.productType != 0 ? family.productType : 1;
    }
    return sent;
}

std::string Trace(const Family& family)
{
    return "type " + std::to_string(family.type) + " product " + std::to_string(family.productType);
}

}  // namespace

TEST(OrderInfoType, CreateBuildsTheTypedTypesOnly)
{
    // The range runs past the typed numbers at both ends: 4, 6 and 10 to 17 give an object, while
    // 0 to 3, 5, 7 to 9 and 18 give null.
    for (unsigned int type = 0; type <= 18; ++type) {
        std::unique_ptr<KVATPOrderInfoType> info(KVATPOrderInfoType::create(type));
        const bool typed = type == 4 || type == 6 || (type >= 10 && type <= 17);
        ASSERT_EQ(typed, info != nullptr) << type;
        if (typed) {
            EXPECT_EQ(type, info->infoType());
            EXPECT_NE(nullptr, info->infoStruct());
        }
    }
    // The loop above sees the number and a non-null struct but not the class, so the two repo
    // types are also told apart by dynamic_cast.
    std::unique_ptr<KVATPOrderInfoType> repoTrade(KVATPOrderInfoType::create(13));
    EXPECT_NE(nullptr, dynamic_cast<KVATPOMBXRepoTradeDesc*>(repoTrade.get()));
    std::unique_ptr<KVATPOrderInfoType> repo(KVATPOrderInfoType::create(14));
    EXPECT_NE(nullptr, dynamic_cast<KVATPOMBXRepoDesc*>(repo.get()));
    EXPECT_EQ(nullptr, KVATPOrderInfoType::create(0xFFFFFFFFu));

    KVATUByteStream s;
    repo->serialiseInfoType(s);
    EXPECT_EQ((std::vector<KVWritten>{{KVATPOrderInfoType::ORDER_INFO_TYPE, KVATUField::UInt32, "14"}}), WrittenOf(s));
}

TEST(OrderInfoType, BorrowWrapsTheCallersStructWithoutCopying)
{
    KVATI_FX_TRADE_DESC fx = {};
    // The caller's struct has to outlive the wrapper, since decode writes straight into it.
    std::unique_ptr<KVATPOrderInfoType> info(KVATPOrderInfoType::borrow(KVATI_ORDER_INFO_FX_TRADE, &fx));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(static_cast<void*>(&fx), info->infoStruct());
    EXPECT_TRUE(info->decode(KVATPField::UInt32(KVATPFXTradeDesc::FX_DEAL_TYPE, 7u)));
    EXPECT_EQ(7u, fx.dealType);
    info.reset();  // the caller's struct is not freed (ASan)
    EXPECT_EQ(nullptr, KVATPOrderInfoType::borrow(KVATI_ORDER_INFO_FX_TRADE, nullptr));
    EXPECT_EQ(nullptr, KVATPOrderInfoType::borrow(KVATI_ORDER_INFO_TREASURY_SWAP, &fx));
}

TEST(OrderInfoType, EveryWrongWireTypeGivesEachMemberItsAbsentValue)
{
    for (const Family& family : Families()) {
        // An unreadable text becomes an empty string in the IRD types and a null pointer in the
        // others.
        const char* absent = family.type == KVATI_ORDER_INFO_IRD_TRADE ? "" : nullptr;
        for (const KVATPMemberField& row : family.table) {
            if (family.type == KVATI_ORDER_INFO_IRD_TRADE && row.id == KVATPIRDFields::IRD_PRODUCT_TYPE)
                continue;  // changing it zeroes what was decoded: checked on its own
            if (row.read == KVATPReadRule::FirstWord)
                continue;  // a number whatever the type: checked on its own
            const std::unique_ptr<KVReceivedFields> every = EveryWireType(row.id);
            for (const KVATPField& f : every->fields()) {
                SCOPED_TRACE(Trace(family) + " id " + std::to_string(row.id) + " wire " + std::to_string(f.TypeByte()));
                // A new object for each field, so that a value left by the previous wire type
                // cannot pass for this one's.
                std::unique_ptr<KVATPOrderInfoType> info(KVATPOrderInfoType::create(family.type));
                const Delivered delivered(family, f);
                info->decode(delivered.field());
                // Checks both directions: an accepted wire type must leave a value, and a refused
                // one must leave the member absent.
                EXPECT_EQ(!RowAcceptsType(row, f.TypeByte(), delivered.nested()),
                          MemberIsAbsent(StructOf(*info, family), row, absent));
            }
        }
    }
}

TEST(OrderInfoType, EveryTypeRoundTripsAllItsMembers)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(Trace(family));
        const Sent sent = SentOf(family);
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { sent.info->serialise(s); });
        // Two empty streams would compare equal, and the test would pass without having checked a
        // member.
        ASSERT_FALSE(received->fields().empty());
        std::unique_ptr<KVATPOrderInfoType> back(KVATPOrderInfoType::create(family.type));
        received->decodeInto(*back);
        // Compares the written form, because the text pointers inside the two structs differ even
        // when the texts are the same.
        EXPECT_EQ(Written([&](KVATUByteStream& s) { sent.info->serialise(s); }),
                  Written([&](KVATUByteStream& s) { back->serialise(s); }));
    }
}

TEST(OrderInfoType, ACloneOfEveryTypeOutlivesItsMessageAndItsSource)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(Trace(family));
        Sent sent = SentOf(family);
        std::unique_ptr<KVATPOrderInfoType> clone;
        {
            const std::unique_ptr<KVReceivedFields> received =
                KVReceivedFields::Of([&](KVATUByteStream& s) { sent.info->serialise(s); });
            std::unique_ptr<KVATPOrderInfoType> decoded(KVATPOrderInfoType::create(family.type));
            received->decodeInto(*decoded);
            clone.reset(decoded->duplicate());
            // Has to run while received is alive: until then the clone's texts may still point to
            // the bytes of the message.
            clone->deepCopyStrings();
        }
        // Taken before the loop below overwrites the source texts in place. A clone that still
        // pointed to them would then read '#' characters.
        const std::vector<std::string> expected = sent.texts;
        for (std::string& text : sent.texts)
            text.assign(text.size(), '#');
        sent.info.reset();
        // Moves on at text rows only. FillMembers added the texts in table order, so the n-th text
        // row belongs to the n-th string.
        size_t next = 0;
        for (const KVATPMemberField& row : family.table) {
            if (row.kind != KVATPMemberKind::Text)
                continue;
            const char* text = *reinterpret_cast<const char* const*>(StructOf(*clone, family) + row.offset);
            ASSERT_NE(nullptr, text) << row.id;
            EXPECT_EQ(expected[next++], text);
        }
        clone->freeStrings();  // LSan: every copy released once
    }
}

TEST(OrderInfoType, DecodingAfterTheTextsWereCopiedKeepsThemCopies)
{
    std::unique_ptr<KVATPOrderInfoType> cds(KVATPOrderInfoType::create(KVATI_ORDER_INFO_CDS_TRADE));
    // Called before there is a text to copy: it also makes later decodes copy what they read.
    cds->deepCopyStrings();
    {
        // The list ends with this block, so the currency can be read afterwards only from a copy.
        const ListField list(KVATPCDSFields::CDS_TRADE_DETAILS,
                             {KVATPField::String(KVATPCDSTradeDesc::CURRENCY, "USD")});
        cds->decode(list);
    }
    EXPECT_STREQ("USD", static_cast<KVATI_CDS_TRADE_DESC*>(cds->infoStruct())->currency);
    cds->freeStrings();  // frees the copy, never the list's bytes (ASan)
}
