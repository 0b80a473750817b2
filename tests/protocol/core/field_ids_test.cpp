// The field ids named once: every constant is the id the registry knows by
// the constant's own name (or by the text its row gives), the ids the
// messages carry unregistered stay out of the dictionary, and the classes'
// own names for fields keep the ids they go by on the wire.
#include "protocol/core/field_ids.h"

#include "protocol/core/field_dictionary.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/component_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/ident_info.h"
#include "protocol/session/login_message.h"
#include "protocol/session/market_trace_manager.h"
#include "protocol/session/trace_records.h"
#include "protocol/trading-data/cds_trade_desc.h"
#include "protocol/trading-data/instrument_query.h"
#include "protocol/trading-data/ird_trade_desc.h"
#include "protocol/trading-data/pi_trade_levels.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "protocol/trading-data/two_way_order.h"
#include "protocol/trading/notify_message.h"
#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// One constant of the header: its value, its name and the text its row
// registers.
struct Constant {
    unsigned short value;
    const char* name;
    const char* registered;
    bool named;  // a NAMED row: the registered text is not the constant's name
};

#define FIELD_CONSTANT(family, id, type, name) {family::name, #name, #name, false},
#define NAMED_CONSTANT(family, id, type, name, text) {family::name, #name, text, true},

#define PROTOCOL_FIELD(id, type, name) FIELD_CONSTANT(KVATPFieldIds, id, type, name)
#define PROTOCOL_NAMED(id, type, name, text) NAMED_CONSTANT(KVATPFieldIds, id, type, name, text)
#define MARKET_DATA_FIELD(id, type, name) FIELD_CONSTANT(KVATPMarketDataFieldIds, id, type, name)
#define MARKET_DATA_NAMED(id, type, name, text) NAMED_CONSTANT(KVATPMarketDataFieldIds, id, type, name, text)
#define NO_CONSTANT(id, type, text)

const Constant kRegisteredConstants[] = {
    KVATP_FIELDS_FF01_FFFF(PROTOCOL_FIELD, PROTOCOL_NAMED, NO_CONSTANT)
        KVATP_FIELDS_FB00_FF00(PROTOCOL_FIELD, PROTOCOL_NAMED, NO_CONSTANT)
            KVATP_MARKET_DATA_FIELDS_0001_7FFF(MARKET_DATA_FIELD, MARKET_DATA_NAMED, NO_CONSTANT)
                KVATP_MARKET_DATA_FIELDS_A201_A600(MARKET_DATA_FIELD, MARKET_DATA_NAMED, NO_CONSTANT)};

#define UNREGISTERED_CONSTANT(id, name) {KVATPFieldIds::name, #name, "", false},

const Constant kUnregisteredConstants[] = {KVATP_UNREGISTERED_FIELDS(UNREGISTERED_CONSTANT)};

// The registry with the market-data fields too, so that every row counts.
KVATPProtocol& FullRegistry()
{
    KVATPProtocol& registry = KVATPProtocol::Instance();
    registry.RegisterMarketDataFields();
    return registry;
}

// A constant is the id the registry resolves to the constant's row: its row
// is the id's first registration, so the name the registry and the field
// printer give the id is the constant's (or the text of its NAMED row).
TEST(FieldIds, EachConstantIsTheIdTheRegistryKnowsByItsName)
{
    const KVATPProtocol& registry = FullRegistry();
    for (const Constant& c : kRegisteredConstants) {
        const KVATUFieldDesc* d = registry.GetFieldDesc(c.value);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_STREQ(d->GetName().c_str(), c.registered) << c.name << " 0x" << std::hex << c.value;
        if (c.named) {
            EXPECT_STRNE(c.registered, c.name) << "a NAMED row whose text is its constant's name: " << c.name;
        }
    }
}

// The ids the messages carry without a registration stay out of every
// table; one added to the dictionary belongs among the registered rows.
TEST(FieldIds, UnregisteredIdsAreInNoTable)
{
    const KVATPProtocol& registry = FullRegistry();
    for (const Constant& c : kUnregisteredConstants) {
        EXPECT_EQ(registry.GetFieldDesc(c.value), nullptr) << c.name;
        for (const KVATPFieldDictionary& table :
             {KVATPFieldDictionary::ProtocolPart2Fields(), KVATPFieldDictionary::ProtocolPart6Fields(),
              KVATPFieldDictionary::MarketDataPart1Fields(), KVATPFieldDictionary::MarketDataPart7Fields()})
            for (const KVATPFieldDictionaryEntry& e : table)
                EXPECT_NE(e.id, c.value) << c.name << " is registered as " << e.name;
    }
}

// The class-scoped names that are not their id's name here, or that read a
// market-data field where a protocol field has the same name, with the ids
// they travel under.
TEST(FieldIds, ClassesOwnNamesKeepTheirWireIds)
{
    struct Case {
        const char* name;
        unsigned short constant;
        unsigned short wire;
    };
    const Case cases[] = {
        {"KVATPHTTPMessage::URL_TEXT", KVATPHTTPMessage::URL_TEXT, 0xFB60},
        {"KVATPHTTPMessage::URL_SECOND_TEXT", KVATPHTTPMessage::URL_SECOND_TEXT, 0xFB62},
        {"KVEventServiceMessage::EVENT_TYPE", KVEventServiceMessage::EVENT_TYPE, 0xFBC5},
        {"KVATPIdentInfo::IDENT_APPLICATION_BUILD_STATUS", KVATPIdentInfo::IDENT_APPLICATION_BUILD_STATUS, 0xFC13},
        {"KVATP2WayOrder::TWO_WAY_ORDER_ATTRIBUTES", KVATP2WayOrder::TWO_WAY_ORDER_ATTRIBUTES, 0xFC38},
        {"KVATPIRDFields::IRD_STRIKE_PRICE", KVATPIRDFields::IRD_STRIKE_PRICE, 0xFC6B},
        {"KVATPIRDFields::IRS_BOND2", KVATPIRDFields::IRS_BOND2, 0xFC71},
        {"KVATPComponentMessage::COMPONENT_NAME", KVATPComponentMessage::COMPONENT_NAME, 0xFB10},
        {"KVATPComponentMessage::COMPONENT_VERSION", KVATPComponentMessage::COMPONENT_VERSION, 0xFB11},
        {"KVATPTraceHopInfo::COMPONENT_NAME", KVATPTraceHopInfo::COMPONENT_NAME, 0xFC98},
        {"KVATPTraceHopInfo::COMPONENT_VERSION", KVATPTraceHopInfo::COMPONENT_VERSION, 0xFC9B},
        {"KVATPNotifyMessage::PI_REVENUE", KVATPNotifyMessage::PI_REVENUE, 0xFB32},
        {"KVATPPITradeLevelInfo::PI_REVENUE", KVATPPITradeLevelInfo::PI_REVENUE, 0xFBF0},
        {"KVATPNotifyMessage::TRACEROUTE_INFO", KVATPNotifyMessage::TRACEROUTE_INFO, 0x028D},
        {"KVATPUserMarketTraceManager::TRACEROUTE_INFO", KVATPUserMarketTraceManager::TRACEROUTE_INFO, 0x028D},
        {"KVATPInstrumentQuery::CUSIP", KVATPInstrumentQuery::CUSIP, 0x0037},
        {"KVATPInstrumentQuery::DESCRIPTION", KVATPInstrumentQuery::DESCRIPTION, 0x0039},
        {"KVATPTSwapDescInfo::TSWAP_RATIO", KVATPTSwapDescInfo::TSWAP_RATIO, 0xFB1B},
        {"KVATPCDSFields::CDS_TRADE_DETAILS", KVATPCDSFields::CDS_TRADE_DETAILS, 0xFCEA},
        {"KVATPLoginMessage::LOGIN_REQUEST_TYPE", KVATPLoginMessage::LOGIN_REQUEST_TYPE, 0xFB81},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.constant, c.wire) << c.name;
}

}  // namespace
