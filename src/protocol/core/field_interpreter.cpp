#include "protocol/core/field_interpreter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "api/descriptors/base_descriptors.h"
#include "protocol/core/field_ids.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/wire_field.h"

namespace {

// The part of the value a map is defined on.
enum ValueRead : uint8_t { kLowByte, kLow16, kWord };

using Interpreter = KVATUString (*)(unsigned int value, bool symbolic);

// Uniform adapters over the maps' own argument types. The value is already cut
// to the width the map reads, so the narrowing loses nothing.
template <typename T>
const char* CallValueMap(const char* (*map)(T), unsigned int value)
{
    return map(static_cast<T>(value));
}

template <typename T>
KVATUString CallMaskMap(KVATUString (*map)(T, bool), unsigned int value, bool symbolic)
{
    return map(static_cast<T>(value), symbolic);
}

template <auto F>
KVATUString Value(unsigned int value, bool)
{
    return KVATUString(CallValueMap(F, value));
}

template <auto F>
KVATUString Formatter(unsigned int value, bool)
{
    return F(value);
}

template <auto F>
KVATUString Mask(unsigned int value, bool symbolic)
{
    return CallMaskMap(F, value, symbolic);
}

// Fields whose masks are always shown with their readable texts.
template <auto F>
KVATUString ReadableMask(unsigned int value, bool)
{
    return CallMaskMap(F, value, false);
}

struct InterpretedField {
    uint16_t id;
    ValueRead read;
    Interpreter interpret;
};

// Ascending by id (checked below) so that the lookup may search by halves.
// Ids without a comment are interpreted though not registered.
constexpr InterpretedField kInterpretedFields[] = {
    {31, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},           // STATE
    {68, kLowByte, &Value<&KVATPNameMap::MessageSubtypeToString>},     // SUBTYPE
    {73, kWord, &Value<&KVATPNameMap::PriceTypeToString>},             // PRICETYPE
    {97, kWord, &Value<&KVATPNameMap::PriceTickRuleToString>},         // PRICE_TICK_RULES
    {99, kWord, &Value<&KVATPNameMap::PriceTypeToString>},             // SETTLEMENT_PRICE_TYPE
    {218, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_2
    {219, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_3
    {220, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_4
    {221, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_5
    {222, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_6
    {223, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_7
    {224, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_8
    {225, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_9
    {226, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},          // STATE_10
    {230, kWord, &Mask<&KVATPNameMap::InstrumentPropertiesToString>},  // PROPERTIES
    {241, kWord, &Value<&KVATPNameMap::PricingMethodToString>},        // PRICING_METHOD
    {289, kLowByte, &Value<&KVATPNameMap::ZIZISettlementTypeToString>},
    {291, kWord, &Value<&KVATPNameMap::DataStateToString>},                   // MARKET_STATE
    {302, kWord, &Mask<&KVATPNameMap::RFQInstrumentPropertiesToString>},      // RFQ_INST_PROPERTY
    {314, kLowByte, &Value<&KVATPNameMap::EnergySettlementTypeToString>},     // ENERGY_SETTLEMENT_TYPE
    {350, kWord, &Mask<&KVATPNameMap::PIPriceTickPropertiesToString>},        // PI_PRICE_TICK_PROPERTIES
    {357, kWord, &Value<&KVATPNameMap::PriceTypeToString>},                   // YIELD_PRICE_TYPE
    {360, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_1
    {361, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_2
    {362, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_3
    {363, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_4
    {364, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_5
    {365, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_6
    {366, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_7
    {367, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_8
    {368, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_9
    {369, kWord, &Mask<&KVATPNameMap::MarketStateExtToString>},               // STATE_EXT_10
    {406, kWord, &Mask<&KVATPNameMap::InstrumentDisplayPropertiesToString>},  // DISPLAY_PROPERTIES
    {415, kWord, &Value<&KVATPNameMap::LTIOptionTypeToString>},               // LTI_OPTION_TYPE
    {443, kWord, &Value<&KVATPNameMap::PriceTypeToString>},                   // DISPLAY_PRICETYPE
    {518, kWord, &Mask<&KVATPNameMap::ExchangeMarketModeToString>},           // EXCHANGE_MARKET_MODE
    {519, kWord, &Mask<&KVATPNameMap::ExchangeInstrumentStateToString>},      // EXCHANGE_INSTRUMENT_STATE
    {521, kLow16, &Mask<&KVATPNameMap::MarketStateToString>},                 // VWAP_SOURCE_STATE
    {534, kWord, &Value<&KVATPNameMap::PriceTypeToString>},
    {539, kWord, &Mask<&KVATPNameMap::IRDInstPropertiesToString>},                     // IRS_INST_PROPERTIES
    {652, kWord, &Mask<&KVATPNameMap::InstSelectionPropertiesToString>},               // INST_SELECTION_PROPERTIES
    {665, kWord, &Mask<&KVATPNameMap::DollarIRDInstPropertiesToString>},               // DOLLAR_IRS_INST_PROPERTIES
    {666, kWord, &Mask<&KVATPNameMap::SterlingIRDInstPropertiesToString>},             // STERLING_IRS_INST_PROPERTIES
    {678, kWord, &Value<&KVATPNameMap::DealStructureToString>},                        // DEAL_STRUCTURE
    {679, kWord, &Value<&KVATPNameMap::TradeTypeToString>},                            // TRADE_TYPE
    {698, kWord, &Value<&KVATPNameMap::CdsStrategyTypeToString>},                      // STRATEGY_TYPE
    {64269, kWord, &Mask<&KVATPNameMap::TradePropertiesToString>},                     // PROPERTIES
    {64296, kLow16, &ReadableMask<&KVATPNameMap::RFQPermissionsToString>},             // RFQ_PERMISSIONS
    {64300, kLow16, &ReadableMask<&KVATPNameMap::ClientCheckoutPermissionsToString>},  // CLIENT_CHECKOUT_FLAGS
    {64304, kLowByte, &Value<&KVATPNameMap::UserStatusToString>},                      // USER_STATUS
    {64305, kWord, &Mask<&KVATPNameMap::RFQServerFeaturesToString>},                   // RFQ_SERVER_FEATURES
    {64324, kWord, &Formatter<&KVATPNameMap::ApplicationPropertyCatergoryToString>},   // PROPERTY_CATEGORY
    {64339, kWord, &Value<&KVATPNameMap::TradingSessionStateToString>},                // TRADING_SESSION_STATE
    {64344, kLow16, &Value<&KVATPNameMap::TradeStatusToString>},                       // ATF_TRADE_STATUS
    {64345, kLow16, &Value<&KVATPNameMap::ClearanceStateToString>},                    // CLEARANCE_STATE
    {64366, kWord, &Mask<&KVATPNameMap::InstrumentDisplayPropertiesToString>},
    {64378, kWord, &Mask<&KVATPNameMap::ExtendedPropertyChainDisplayRulesToString>},  // CHAIN_DISPLAY_RULES
    {64418, kWord, &Mask<&KVATPNameMap::BasketActionToString>},                       // BASKET_ACTIONS
    {64421, kWord, &Value<&KVATPNameMap::LTIOptionTypeToString>},                     // OPTION_TYPE
    {64462, kWord, &Value<&KVATPNameMap::DealStructureToString>},                     // ATF_DEAL_STRUCTURE
    {64463, kWord, &Value<&KVATPNameMap::TradeTypeToString>},                         // ATF_TRADE_TYPE
    {64473, kWord, &ReadableMask<&KVATPNameMap::BrokerListPropertiesToString>},
    {64540, kWord, &ReadableMask<&KVATPNameMap::DisconnectFlagsToString>},
    {64561, kLow16, &Value<&KVATPNameMap::PreferredSideToString>},              // PREFERRED_SIDE
    {64562, kLow16, &ReadableMask<&KVATPNameMap::PropagationToString>},         // PROPAGATION_PREF
    {64568, kWord, &ReadableMask<&KVATPNameMap::Order2WayAttributesToString>},  // 2WAY_ORDER_ATTRIBUTES
    {64596, kLow16, &Value<&KVATPNameMap::IRDCompoundingMethodToString>},       // IRD_COMPOUNDING_METHOD
    {64672, kWord, &ReadableMask<&KVATPNameMap::ContributionMaskToString>},     // CONTRIBUTION_MASK
    {64674, kWord, &ReadableMask<&KVATPNameMap::OrderPreference2ToString>},     // TRADE_PREF2
    {64684, kLow16, &Value<&KVATPNameMap::IRDCompoundingFrequencyToString>},
    {64725, kWord, &Value<&KVATPNameMap::CdsProductTypeToString>},               // CDS_PRODUCT_TYPE
    {64726, kWord, &Value<&KVATPNameMap::CdsConfirmTypeToString>},               // ISDA_CONFIRMATION_TYPE
    {64732, kWord, &Value<&KVATPNameMap::CreditRestructureEventToString>},       // RESTRUCTURING_CREDIT_EVENT
    {64744, kWord, &Value<&KVATPNameMap::CdsStrategyTypeToString>},              // STRATEGY_TYPE
    {64753, kWord, &Value<&KVATPNameMap::CustomInstrumentTypeToString>},         // CUSTOM_INST_TYPE
    {64754, kWord, &Value<&KVATPNameMap::CustomInstrumentAttributeIdToString>},  // ATTRIBUTE_ID
    {64755, kWord, &Value<&KVATPNameMap::DateListTypeToString>},                 // DATE_LIST_TYPE
    {64757, kWord, &Value<&KVATPNameMap::UnderlyingInstTypeToString>},           // UNDERLYING_INST_TYPE
    {65283, kWord, &Mask<&KVATPNameMap::LoginPreferenceToString>},               // SYSPREF
    {65286, kWord, &Mask<&KVATPNameMap::OrderPreferenceToString>},               // CMDPREF
    {65293, kLowByte, &Value<&KVATPNameMap::MessageSubtypeToString>},            // MSGTYPE
    {65299, kLowByte, &Value<&KVATPNameMap::OrderFlagToString>},                 // INDICATOR
    {65305, kLowByte, &Value<&KVATPNameMap::DestinationFlagToString>},           // DESTINATION
    {65306, kLowByte, &Value<&KVATPNameMap::QueryTypeToString>},                 // QUERYTYPE
    {65322, kWord, &ReadableMask<&KVATPNameMap::OrderPreferenceToString>},       // TRADE_PREF
    {65326, kLowByte, &Value<&KVATPNameMap::TradeSideToString>},                 // TRADE_SIDE
    {65332, kWord, &Mask<&KVATPNameMap::TradeControlFlagsToString>},             // TRADE_CONTROL_FLAGS
    {65335, kWord, &Value<&KVATPNameMap::InstrumentIdTypeToString>},             // INSTRUMENT_ID_TYPE
    {65337, kWord, &Value<&KVATPNameMap::TradeInfoTypeToString>},                // TRADE_INFO_TYPE
    {65339, kWord, &Value<&KVATPNameMap::CommissionEntryTypeToString>},          // COMMISSION_ENTRY_TYPE
    {65343, kWord, &Value<&KVATPNameMap::CommissionTypeToString>},               // COMMISSION_TYPE
    {65352, kWord, &Value<&KVATPNameMap::OrderInfoTypeToString>},                // ORDER_INFO_TYPE
    {65360, kWord, &Value<&KVATPNameMap::InstrumentNotifyTypeToString>},         // MESSAGE_SEVERITY
    {65362, kWord, &Value<&KVATPNameMap::UserTypeToString>},                     // USER_TYPE
    {65373, kLowByte, &Value<&KVATPNameMap::SettlementTypeToString>},            // SETTLEMENT_TYPE
    {65385, kWord, &Value<&KVATPNameMap::GiveupMatrixTypeToString>},             // GIVEUP_MATRIX_TYPE
    {65418, kWord, &Value<&KVATPNameMap::ExtendedPropertyTypeToString>},         // PREFERENCE_ID
    {65420, kLowByte, &Value<&KVATPNameMap::FieldTypeToString>},                 // PREFERENCE_TYPE
    {65440, kWord, &Value<&KVATPNameMap::InstrumentTypeToString>},               // TS_INST_TYPE
    {65452, kLowByte, &Value<&KVATPNameMap::RouteTypeToString>},                 // ROUTE_TYPE
    {65459, kWord, &Mask<&KVATPNameMap::InstrumentPropertiesToString>},          // INST_PROPERTIES
    {65463, kLowByte, &Value<&KVATPNameMap::EnergyContractTypeToString>},        // ENERGY_CONTRACT_TYPE
    {65471, kLowByte, &Value<&KVATPNameMap::EnergyQuantityUnitToString>},        // ENERGY_QUANTITY_UNIT
    {65472, kLowByte, &Value<&KVATPNameMap::EnergyPriceTypeToString>},           // ENERGY_PRICE_TYPE
    {65478, kLowByte, &Value<&KVATPNameMap::EnergyHolidayFlagToString>},         // ENERGY_HOLIDAY_FLAG
    {65479, kLowByte, &Value<&KVATPNameMap::EnergyProductPeriodToString>},       // ENERGY_PRODUCT_PERIOD
    {65491, kLowByte, &Value<&KVATPNameMap::ServiceTypeToString>},
    {65492, kLowByte, &Value<&KVATPNameMap::ServiceTypeStatusToString>},
};

constexpr bool IdsAscend()
{
    for (std::size_t i = 1; i < std::size(kInterpretedFields); ++i)
        if (kInterpretedFields[i - 1].id >= kInterpretedFields[i].id)
            return false;
    return true;
}
static_assert(IdsAscend(), "interpreted field ids must ascend");

const InterpretedField* FindInterpretedField(unsigned int id)
{
    const InterpretedField* end = std::end(kInterpretedFields);
    const InterpretedField* it =
        std::lower_bound(std::begin(kInterpretedFields), end, id,
                         [](const InterpretedField& field, unsigned int wanted) { return field.id < wanted; });
    return it != end && it->id == id ? it : nullptr;
}

// PROPERTY_NAME_ENCRYPTED, PROPERTY_VALUE_ENCRYPTED and
// PROPERTY_VALUE_LIST_ENCRYPTED: the enciphered application property fields.
constexpr uint16_t kFirstEncipheredProperty = KVATPFieldIds::PROPERTY_NAME_ENCRYPTED;
constexpr uint16_t kLastEncipheredProperty = KVATPFieldIds::PROPERTY_VALUE_LIST_ENCRYPTED;

// The integer a value of an integer wire type holds, read from the member its
// type names (signed types sign-extended), so no byte beyond the value's own
// member is ever read. False for any other type.
bool IntegerOfType(unsigned int type, const KVATI_FIELD_VALUE& value, uint32_t& integer)
{
    switch (type) {
    case 1: integer = static_cast<uint32_t>(static_cast<int32_t>(value.i8)); return true;
    case 2: integer = value.u8; return true;
    case 3: integer = static_cast<uint32_t>(static_cast<int32_t>(value.i16)); return true;
    case 4: integer = value.u16; return true;
    case 5: integer = static_cast<uint32_t>(value.i32); return true;
    case 6:
    case 16: integer = value.u32; return true;
    default: return false;
    }
}

KVATUString DecimalText(double d)
{
    KVATUString text;
    if (d > -1000000.0 && d < 1000000.0) {
        OMBXFormatString(text, "%g", d);
        return text;
    }
    OMBXFormatString(text, "%.22g", d);
    // Trim the zeros ending a fractional part, then a point left at the end;
    // a text with an exponent (or none of a fraction) is left whole.
    const char* s = text.c_str();
    if (std::strchr(s, '.') == nullptr || std::strpbrk(s, "eE") != nullptr)
        return text;
    std::size_t length = std::strlen(s);
    while (length > 0 && s[length - 1] == '0')
        --length;
    if (length > 0 && s[length - 1] == '.')
        --length;
    return KVATUString(s, static_cast<unsigned int>(length));
}

}  // namespace

bool KVATPIsConcealedField(unsigned int id)
{
    // The password ids come from the one check that every printer and log
    // uses, so that the lists cannot drift apart.
    if (id > 0xFFFFu)
        return false;
    return KVATUField::IsPasswordField(static_cast<uint16_t>(id)) ||
           (id >= kFirstEncipheredProperty && id <= kLastEncipheredProperty);
}

KVATUString KVATPNameMap::InterpretedFieldValueString(unsigned int id, unsigned int type,
                                                      const KVATI_FIELD_VALUE& value, bool symbolic)
{
    if (KVATPIsConcealedField(id))
        return KVATUString();
    const InterpretedField* field = FindInterpretedField(id);
    uint32_t integer = 0;
    // A value of another wire type than an integer is shown as that type, never
    // reinterpreted as the integer the map expects.
    if (field == nullptr || !IntegerOfType(type, value, integer))
        return DefaultInterpretedFieldValueString(type, value);
    switch (field->read) {
    case kLowByte: integer &= 0xFFu; break;
    case kLow16: integer &= 0xFFFFu; break;
    case kWord: break;
    }
    return field->interpret(integer, symbolic);
}

KVATUString KVATPNameMap::DefaultInterpretedFieldValueString(unsigned int type, const KVATI_FIELD_VALUE& value)
{
    KVATUString text;
    switch (type) {
    case 1: OMBXFormatString(text, "%d", static_cast<int>(value.i8)); break;
    case 2: OMBXFormatString(text, "%d", static_cast<int>(value.u8)); break;
    case 3: OMBXFormatString(text, "%d", static_cast<int>(value.i16)); break;
    case 4: OMBXFormatString(text, "%u", static_cast<unsigned int>(value.u16)); break;
    case 5:
    case 13:
    case 14:
    case 16: OMBXFormatString(text, "%d", static_cast<int>(value.i32)); break;
    case 6: OMBXFormatString(text, "%u", static_cast<unsigned int>(value.u32)); break;
    case 7: text = KVATUTime(value.i32).AsString(KVATUTime::dateAndTime, KVATUTime::gmt, false); break;
    case 8: text = value.str; break;  // a null text is the empty text
    case 10:
    case 11: text = DecimalText(value.d); break;
    default: break;  // buffers, byte streams, enciphered texts, none, 64-bit and unknown codes
    }
    return text;
}
