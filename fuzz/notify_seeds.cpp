/*
 * Fills sample descriptors, builds notify messages from them and passes each one, under a name, to
 * the caller's callback. Trade, SeedMarket and FillMembers prepare the descriptors, N turns them
 * into a body, and Input puts two control bytes before it. Descriptors hold plain pointers, often
 * to locals, so each block keeps those locals alive until its last message is written. The typed
 * order infos are instead built on the heap at first use, shared by later calls and never freed.
 */
#include "notify_seeds.h"

#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/trace_records.h"
#include "protocol/trading-data/cds_trade_desc.h"
#include "protocol/trading-data/ird_trade_desc.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/repo_desc.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_message.h"
#include "support/notify_samples.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

typedef KVATPNotifyMessage N;

// The switches byte (out-of-band, custom and cache fields on), no header
// flags, then the body.
std::string Input(const N& m, char switches = 0x7)
{
    const KVATUByteStream& body = m.GetByteStream();
    // The pointer-and-size form keeps zero bytes inside the body, and the count form is what makes
    // a one-byte string out of '\0', since a "\0" literal would give an empty one. The result is
    // two bytes longer than the body.
    return std::string(1, switches) + std::string(1, '\0') + std::string(body.GetData(), body.GetStreamSize());
}

// Keeps the two pointers as given, so the texts must outlive the order. The other members start at
// zero, which leaves orderInfo, piBenefit and the like null until the caller attaches them.
KVATI_ORDER_DESC Trade(const char* instrument, const char* tradeId)
{
    KVATI_ORDER_DESC o{};
    o.instrument = instrument;
    o.tradeId = tradeId;
    o.price = 100.5;
    o.size = 5.0;
    o.tradeSize = 2.0;
    o.indicator = 7;
    o.preferences = 0x1000;
    o.preferences2 = 0x3;
    o.tradeVersion = 2;
    o.tradeConfirmOperation = 2;
    o.tradeComments = "comment";
    o.counterpartyName = "cp";
    return o;
}

// Sets every member the table lists, numbers counting up from `first` and
// texts from a fixed set, so that each member is written and read back.
void FillMembers(void* desc, KVATPMemberTable table, unsigned int first)
{
    static const char* const texts[] = {"EUR", "XS0123456789", "LDN NYC", "Bank A", "UST10Y", "ISDA"};
    unsigned int n = first;
    for (const KVATPMemberField& row : table) {
        char* member = static_cast<char*>(desc) + row.offset;
        // Counts rows, not numbers: a text uses up a value too. With `first` 10 the rows get 10,
        // 11, 12 and so on.
        const unsigned int v = n++;
        // A new member kind needs a case here, or its members stay as they were before the call.
        switch (row.kind) {
        // Narrowing keeps the low bits: a U8 in the first row of a table started at 500 holds 244.
        case KVATPMemberKind::U8: *reinterpret_cast<uint8_t*>(member) = static_cast<uint8_t>(v); break;
        case KVATPMemberKind::U16: *reinterpret_cast<uint16_t*>(member) = static_cast<uint16_t>(v); break;
        case KVATPMemberKind::U32: *reinterpret_cast<uint32_t*>(member) = v; break;
        // Negated so that signed members carry a sign bit: 12 is stored as -12.
        case KVATPMemberKind::I32: *reinterpret_cast<int32_t*>(member) = -static_cast<int32_t>(v); break;
        case KVATPMemberKind::Double: *reinterpret_cast<double*>(member) = v + 0.25; break;
        // Stores a pointer to a static literal, so the text needs no owner. The remainder picks
        // the text: 10 % 6 is 4, which gives "UST10Y".
        case KVATPMemberKind::Text:
            *reinterpret_cast<const char**>(member) = texts[v % (sizeof texts / sizeof texts[0])];
            break;
        }
    }
}

// The memset comes first because `new Desc` may leave members indeterminate, and those the table
// doesn't list would otherwise vary between runs. It also means Desc must be a plain struct. The
// caller owns the result.
template <class Desc>
Desc* Filled(KVATPMemberTable table, unsigned int first)
{
    Desc* d = new Desc;
    std::memset(d, 0, sizeof *d);
    FillMembers(d, table, first);
    return d;
}

}  // namespace

const std::vector<KVFuzzOrderInfo>& TypedOrderInfos()
{
    // The lambda runs once, on the first call. The static is a pointer, so no destructor runs at
    // exit and references handed out stay valid.
    static const std::vector<KVFuzzOrderInfo>* const infos = [] {
        auto* all = new std::vector<KVFuzzOrderInfo>;
        static const char* const products[] = {"ird_irs", "ird_ois", "ird_fra", "ird_swaption", "ird_caps_floors"};
        for (uint16_t product = 1; product <= 5; ++product) {
            auto* ird = Filled<KVATI_IRD_TRADE_DESC>(KVATPIRDTradeDesc::Table(), 10u * product);
            // A second pass with offsets relative to `product`. Product 3 has its trade members
            // counted from 30 and its product members from 300.
            FillMembers(&ird->product, KVATPIRDTradeDesc::ProductTable(product), 100u * product);
            // Set after the fills, so it names the product whose table was used, whatever number a
            // table pass may have left there.
            ird->productType = product;
            all->push_back({products[product - 1], KVATI_ORDER_INFO_IRD_TRADE, ird});
        }
        all->push_back({"repo_trade", KVATI_ORDER_INFO_REPO_TRADE,
                        Filled<KVATI_OMBX_REPO_TRADE_DESC>(KVATPOMBXRepoTradeDesc::Table(), 1)});
        all->push_back({"repo", KVATI_ORDER_INFO_REPO, Filled<KVATI_OMBX_REPO_DESC>(KVATPOMBXRepoDesc::Table(), 2)});
        all->push_back(
            {"cds", KVATI_ORDER_INFO_CDS_TRADE, Filled<KVATI_CDS_TRADE_DESC>(KVATPCDSTradeDesc::Table(), 3)});
        all->push_back({"cds_index_option", KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE,
                        Filled<KVATI_CDS_INDEX_OPTION_TRADE_DESC>(KVATPCDSIndexOptionTradeDesc::Table(), 4)});
        all->push_back({"cds_index_tranche", KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE,
                        Filled<KVATI_CDS_INDEX_TRANCHE_TRADE_DESC>(KVATPCDSIndexTrancheTradeDesc::Table(), 5)});
        return all;
    }();
    return *infos;
}

// The result points at the caller's two structs, so both must outlive every use of the market.
KVATI_MARKET_DESC SeedMarket(KVATI_TSWAP_DESC* tswap, KVATI_TRADE_SETTINGS_DESC* settings)
{
    KVATI_MARKET_DESC market{};
    market.instrument = "UST10Y";
    market.price = 99.5;
    market.size = 10.0;
    market.side = 1;
    market.preferences = 0x1000;
    market.preferences2 = 0x3;
    market.goodUntilTimeOffset = 30;
    market.userData = "user data";
    // The length of "user data" without its terminator; change the two together.
    market.userDataLength = 9;
    market.tradeId = "T1";
    market.tradeSize = 4.0;
    market.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    market.marketInfo = tswap;
    market.tradeSettings = settings;
    return market;
}

// `write` gets temporaries, such as the joined "order_" names, so it must copy whatever it keeps
// beyond the call.
void NotifySeeds(const std::function<void(const char*, const std::string&)>& write)
{
    KVATI_CMD_STATUS_DESC ok{0, "accepted"};
    KVATI_TRADE_SETTINGS_DESC settings{1, 2};
    {
        N m(36, &ok, 7);
        m.AddTradingSession(KVATPTSSessionId(0x10002u, 0x100002u));
        m.AddTradingSession(KVATPTSSessionId(3u));
        m.SetDestinationFlag(N::USER_LIST);
        write("no_payload", Input(m));
    }
    {
        KVATI_TSWAP_DESC tswap{1.0, 2.0, 3.0, 4.0};
        const KVATI_MARKET_DESC market = SeedMarket(&tswap, &settings);
        N m(6, &ok, 7, &market);
        KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC highGear{"hg"};
        m.SetHighGearFields(&highGear);
        write("market", Input(m));
        KVATI_MARKET_DESC repo = market;
        repo.marketInfoType = KVATI_ORDER_INFO_REPO;
        // The list must keep a plain repo entry: without one, marketInfo would still point at the
        // treasury swap while the type says repo.
        for (const KVFuzzOrderInfo& kind : TypedOrderInfos())
            if (kind.type == KVATI_ORDER_INFO_REPO)
                repo.marketInfo = kind.info;
        write("market_repo", Input(N(6, &ok, 7, &repo)));
    }
    {
        KVATI_ORDER_DESC order = Trade("UST5Y", "T9");
        KVATI_PI_BENEFIT_DESC benefit{1.0, 2.0, 3.0};
        order.piBenefit = &benefit;
        order.tradeSettings = &settings;
        KVATI_FIELD_DESC field{};
        field.id = 100;
        field.type = 10;
        // The value member set must agree with `type`: here 10 goes with `d`, and below 6 goes
        // with `u32` and 8 with `str`.
        field.value.d = 1.5;
        KVATI_INSTRUMENT_DATA_DESC data{"UST5Y", 7, 1, &field};
        order.instrumentData = &data;
        KVATI_EXT_PROPERTY_DESC properties[2] = {};
        properties[0].propertyId = 1;
        properties[0].propertyType = 6;
        properties[0].value.u32 = 5;
        properties[1].propertyId = 2;
        properties[1].propertyType = 8;
        properties[1].value.str = "text";
        KVATI_EXT_PROPERTY_ORDERINFO_DESC extended{2, properties};
        order.orderInfoType = KVATI_ORDER_INFO_EXTENDED_PROPERTIES;
        order.orderInfo = &extended;
        // The extras set on `m` below appear in this message only; the later ones are new objects
        // that share just `order`.
        N m(14, &ok, 7, &order);
        m.SetPITradeLevelInfo(
            KVATPPITradeLevelInfo(1, static_cast<KVATPPITradeLevelInfo::CreditType_e>(2), 3.0, 4.0, 5.0, 6.0));
        m.SetTradeExecutionInfo(
            KVATPTradeExecutionInfo(static_cast<KVATPTradeExecutionInfo::ExecutionType_e>(1), 2.0, 99.0));
        KVATI_UST_COMMISSION_ENTRY_DESC rules[] = {{2, 100.0, 0.5}};
        m.SetCommissionInfo(KVATPCommission(KVATI_COMMISSION_DESC{1, {1, rules}}));
        KVATPHighGearTradeLegList legs;
        legs.AddLeg(4, KVATUString("N4"));
        m.SetHighGearTradeLegList(legs);
        m.SetImmutableTradeId("IMM");
        write("order", Input(m));

        uint16_t ids[] = {31, 32};
        KVATI_CREDIT_REJECT_DETAILS_DESC credit{ids, 2, 6};
        // orderInfoType says how orderInfo is read, so the two change together.
        order.orderInfoType = KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS;
        order.orderInfo = &credit;
        write("order_credit_reject", Input(N(11, &ok, 7, &order)));

        KVATI_FX_OPTION_TRADE_DESC fxOption{};
        fxOption.fxTrade.buyCurrency = "EUR";
        fxOption.strikePrice = 1.125;
        order.orderInfoType = KVATI_ORDER_INFO_FX_OPTION_TRADE;
        order.orderInfo = &fxOption;
        write("order_fx_option", Input(N(14, &ok, 7, &order)));

        for (const KVFuzzOrderInfo& kind : TypedOrderInfos()) {
            // Working on a copy leaves `order` with its FX option, which the confirmation below
            // then carries.
            KVATI_ORDER_DESC typed = order;
            typed.orderInfoType = kind.type;
            typed.orderInfo = kind.info;
            write((std::string("order_") + kind.name).c_str(), Input(N(14, &ok, 7, &typed)));
        }

        KVATPTradeConfirmInfo confirmation;
        confirmation.setOrder(&order);
        confirmation.setLegalEntityName("bank");
        confirmation.setKVID("kv");
        write("trade_confirmation", Input(N(14, KVATPStatusInfo(0, "done"), 7, confirmation)));
    }
    // Declared outside the blocks because the query table points into it and the instrument list
    // at the end uses it too.
    KVNotifySamples samples;
    const struct {
        const char* name;
        const KVATI_QUERY_RESULT_DESC* result;
    } queries[] = {{"query_instruments", &samples.instruments},
                   {"query_trades", &samples.tradesLE},
                   {"query_users", &samples.userList},
                   {"query_commissions", &samples.table},
                   {"query_customer_types", &samples.customerTypes},
                   {"query_swap_types", &samples.swapTypes},
                   {"query_snapshot", &samples.snapshot},
                   {"query_calculation", &samples.calculation},
                   {"query_trade_broker", &samples.broker}};
    for (const auto& q : queries)
        write(q.name, Input(N(17, &ok, 7, q.result)));
    {
        write("instrument", Input(N(20, &ok, 7, "UST2Y")));

        KVATI_FIELD_DESC fields[3] = {};
        fields[0].id = 100;
        fields[0].type = 10;
        fields[0].value.d = 1.25;
        fields[1].id = 421;  // an availability, out of band
        fields[1].type = 6;
        fields[1].value.u32 = 1;
        fields[2].id = 361;  // a custom state
        fields[2].type = 6;
        fields[2].value.u32 = 0x3000F;
        KVATI_INSTRUMENT_DATA_DESC data{"UST10Y", 7, 3, fields};
        N m(23, &ok, 7, &data);
        KVATUByteStream trace;
        KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, 41u) >> trace;
        KVATPTSSessionId(5u, 6u).Serialise(trace);
        // The sequence number and session id are packed into `trace` first, as this field takes
        // the whole stream as its nested value.
        m << KVATPField(N::TRACEROUTE_INFO, trace, KVATUField::NotCompressed);
        write("instrument_data", Input(m));
    }
    {
        N text(43, 7, 1000, 3, "desk");
        text.AddText("first line");
        text.AddText("second line");
        write("text_notify", Input(text));

        N instruments(53, 5u, 7u, 1000, 30u);
        KVATI_INSTRUMENT_DESC instrument{};
        instrument.instrument = "UST10Y";
        instrument.sortRule = 2;
        instruments.AddNotifyInstrument(&instrument);
        instruments.AddText("halted");
        write("instrument_notify", Input(instruments));

        write("instrument_list", Input(N(106, &ok, 7, &samples.list)));
    }
}
