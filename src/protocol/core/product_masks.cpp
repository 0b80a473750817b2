// Names of the flags of the instrument, permission and product bit masks. The rows are
// shown in their order here, which is not always the order of their bits.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/product_masks.h"

#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/user_types.h"
#include "utilities/text/string_value.h"

#include <iterator>

namespace {

// A row of a name table from a row of trading_flag_bits.h.
#define KVATP_FLAG_ROW(name, bit, text) {bit, #name, text},
// For rows whose symbolic text is given as a string. KVATP_FLAG_ROW instead spells the text from
// the identifier with #name; here the name argument is accepted to fit the row's shape and then
// dropped. Both end in a comma, so rows can follow one another inside the braces of an array.
#define KVATP_SYMBOLIC_FLAG_ROW(name, bit, symbolic, text) {bit, symbolic, text},

// Each row holds a bit, a symbolic text and a display text. The two texts are stored separately
// because one cannot be derived from the other: ENFORCE_CLEARER_DISABLED is shown as Disable
// Enforce Clearer. Bit 0x100 has no row.
constexpr KVATPNameMap::FlagRow kInstrumentPropertiesRows[] = {
    {0x1, "IS_REISSUE", "Re-Issue"},
    {0x2, "IS_WHEN_ISSUE", "When Issue"},
    {0x4, "IS_GC_INSTRUMENT", "GC Instrument"},
    {0x8, "IS_INQUIRE_DEPTH_INSTRUMENT", "Supports Inquire Depth"},
    {0x10, "IS_OVERNIGHT_ISSUE", "Overnight Issue"},
    {0x20, "IS_ODD_LOT", "Odd Lot"},
    {0x40, "IS_ZIZI_INSTRUMENT", "ZIZI Instrument"},
    {0x80, "IS_VIEW_ONLY", "Benchmark Instrument"},
    {0x200, "ALLOWS_MIDS", "Allow Mids"},
    {0x400, "ENFORCE_CLEARER_DISABLED", "Disable Enforce Clearer"},
};
// Ties the rows to their count, which std::size keeps right when a row is added. The last two
// members are a symbolic and a display text in other tables, such as kRFQPermissionsTable; this
// table gives neither.
constexpr KVATPNameMap::FlagTable kInstrumentPropertiesTable = {kInstrumentPropertiesRows,
                                                                std::size(kInstrumentPropertiesRows), nullptr, nullptr};

// The restriction of the instrument (0x1) and the unrestricted chain (0x10) are independent bits,
// so a mask of 0x11 carries both and is not a contradiction.
constexpr KVATPNameMap::FlagRow kInstrumentDisplayPropertiesRows[] = {
    {0x1, "IS_RESTRICTED_INSTRUMENT", "Restricted"},
    {0x2, "IS_PORTFOLIO_EXCLUDED", "Portfolio-Excluded"},
    {0x4, "HAS_CHAIN", "Has Chain"},
    {0x8, "IS_BENCHMARK", "Benchmark"},
    {0x10, "CHAIN_UNRESTRICTED", "Unrestricted Chain"},
};
constexpr KVATPNameMap::FlagTable kInstrumentDisplayPropertiesTable = {
    kInstrumentDisplayPropertiesRows, std::size(kInstrumentDisplayPropertiesRows), nullptr, nullptr};

// The symbolic texts keep a DD_ prefix that the display texts leave out. A mask of 0x5 is 0x1 +
// 0x4: quote modification disabled and requester must quote.
constexpr KVATPNameMap::FlagRow kRFQInstrumentPropertiesRows[] = {
    {0x1, "DD_QUOTE_MODIFICATION_DISABLED", "Quote Modification Disabled"},
    {0x2, "DD_SEE_ALL_QUOTES", "See All Quotes"},
    {0x4, "DD_REQUESTER_MUST_QUOTE", "Requester Must Quote"},
    {0x8, "DD_INSTRUMENT_ENABLED", "Instrument Enabled for Direct Dealing"},
};
constexpr KVATPNameMap::FlagTable kRFQInstrumentPropertiesTable = {
    kRFQInstrumentPropertiesRows, std::size(kRFQInstrumentPropertiesRows), nullptr, nullptr};

// Two questions share the mask: where the chain stands (0x1 below, 0x2 above) and in which grids
// (0x4, 0x8, 0x10). A mask of 0x9 therefore reads as below, in all grids.
constexpr KVATPNameMap::FlagRow kExtendedPropertyChainDisplayRulesRows[] = {
    {0x1, "DISPLAY_CHAIN_BELOW", "Chain below"},
    {0x2, "DISPLAY_CHAIN_ABOVE", "Chain above"},
    {0x4, "DISPLAY_DEFAULT_GRID", "Chain in default grid"},
    {0x8, "DISPLAY_ALL_GRIDS", "Chain in all grids"},
    {0x10, "DISPLAY_FOCUS_GRID", "Chain in focus grids"},
};
constexpr KVATPNameMap::FlagTable kExtendedPropertyChainDisplayRulesTable = {
    kExtendedPropertyChainDisplayRulesRows, std::size(kExtendedPropertyChainDisplayRulesRows), nullptr, nullptr};

// The rows come from a list in trading_flag_bits.h, which applies the macro it is given to each
// entry. An entry (SOME_FLAG, 0x2, "Some flag") becomes {0x2, "SOME_FLAG", "Some flag"}. Renaming
// an identifier in that list therefore also changes the symbolic text shown here.
constexpr KVATPNameMap::FlagRow kRFQPermissionsRows[] = {KVATP_RFQ_PERMISSION_ROWS(KVATP_FLAG_ROW)};
// The pair is not a plain respelling: the symbolic NONE goes with Access Denied, so log readers
// and users see different words.
constexpr KVATPNameMap::FlagTable kRFQPermissionsTable = {kRFQPermissionsRows, std::size(kRFQPermissionsRows), "NONE",
                                                          "Access Denied"};

// One named bit; the table below pairs it with USER, an ordinary role, rather than with a text for
// a missing permission.
constexpr KVATPNameMap::FlagRow kIndicativePricingPermissionsRows[] = {
    {0x1, "CONTRIBUTOR", "Contributor"},
};
constexpr KVATPNameMap::FlagTable kIndicativePricingPermissionsTable = {
    kIndicativePricingPermissionsRows, std::size(kIndicativePricingPermissionsRows), "USER", "User"};

// Built like kRFQPermissionsRows, with the symbolic texts spelled from the identifiers of the
// list.
constexpr KVATPNameMap::FlagRow kClientCheckoutPermissionsRows[] = {
    KVATP_CLIENT_CHECKOUT_PERMISSION_ROWS(KVATP_FLAG_ROW)};
// Shares the symbolic NONE with kRFQPermissionsTable but has another display text, so the symbolic
// text alone does not tell the two masks apart.
constexpr KVATPNameMap::FlagTable kClientCheckoutPermissionsTable = {
    kClientCheckoutPermissionsRows, std::size(kClientCheckoutPermissionsRows), "NONE", "No permissions"};

// Uses the symbolic macro because these entries bring four values, with their symbolic text given
// explicitly. KVATP_FLAG_ROW takes three and would not accept them.
constexpr KVATPNameMap::FlagRow kRFQServerFeaturesRows[] = {KVATP_RFQ_SERVER_FEATURE_ROWS(KVATP_SYMBOLIC_FLAG_ROW)};
constexpr KVATPNameMap::FlagTable kRFQServerFeaturesTable = {kRFQServerFeaturesRows, std::size(kRFQServerFeaturesRows),
                                                             "NOT_SPECIFIED", "Not Specified"};

// A single row, yet still an array with its own table, so it goes through the same BitMaskToString
// call as the larger masks.
constexpr KVATPNameMap::FlagRow kAdminPrivilegesRows[] = {
    {0x1, "INSTALL", "Install"},
};
constexpr KVATPNameMap::FlagTable kAdminPrivilegesTable = {kAdminPrivilegesRows, std::size(kAdminPrivilegesRows),
                                                           "NOT_SPECIFIED", "Not Specified"};

// Buying and selling are separate privileges: 0xC is both, 0x4 buying alone. Viewing data (0x1) is
// not implied by either and has to be set as well.
constexpr KVATPNameMap::FlagRow kTradingPrivilegesRows[] = {
    {0x1, "VIEWDATA", "View Data"},
    {0x2, "BIDOFFER", "Bid/Offer"},
    {0x4, "BUY", "Buy"},
    {0x8, "SELL", "Sell"},
    {0x10, "PI_BEST_PREMIUM", "PI Best Premium"},
    {0x20, "POST_TRADE", "Post Trade"},
};
constexpr KVATPNameMap::FlagTable kTradingPrivilegesTable = {kTradingPrivilegesRows, std::size(kTradingPrivilegesRows),
                                                             "NOT_SPECIFIED", "Not Specified"};

// Two rows share most source lines, so read them across first. The roles can be combined: 0x11 is
// Trading User with Broker User.
constexpr KVATPNameMap::FlagRow kSystemPrivilegesRows[] = {
    {0x1, "TRADING_USER", "Trading User"},      {0x2, "OPERATOR_USER", "Operator User"},
    {0x4, "TRADEFEED_USER", "Tradefeed User"},  {0x8, "DATAFEED_USER", "Datafeed User"},
    {0x10, "BROKER_USER", "Broker User"},       {0x20, "ZIZI_SUPERVISOR_USER", "ZIZI Supervisor User"},
    {0x40, "ALLTRADES_USER", "Alltrades User"},
};
constexpr KVATPNameMap::FlagTable kSystemPrivilegesTable = {kSystemPrivilegesRows, std::size(kSystemPrivilegesRows),
                                                            "NOT_SPECIFIED", "Not Specified"};

// This list passes the bit first and the name second, the reverse of KVATP_FLAG_ROW, so it needs a
// row macro of its own. With the common macro the bit would be turned into the symbolic text and
// the name would land in the bit's place. The macro is removed again right after its single use.
constexpr KVATPNameMap::FlagRow kManagedUserTypeRows[] = {
#define KVATP_MANAGED_USER_TYPE_ROW(bit, name, text) {bit, #name, text},
    KVATP_MANAGED_USER_TYPE_ROWS(KVATP_MANAGED_USER_TYPE_ROW)
#undef KVATP_MANAGED_USER_TYPE_ROW
};
constexpr KVATPNameMap::FlagTable kManagedUserTypeTable = {kManagedUserTypeRows, std::size(kManagedUserTypeRows),
                                                           "UNMANAGED", "Unmanaged"};

// The symbolic texts carry an LE_LIST_ prefix that the display texts drop, so a search in a
// symbolic log must include it.
constexpr KVATPNameMap::FlagRow kBrokerListPropertiesRows[] = {
    {0x1, "LE_LIST_IS_UPDATE", "Is Update"},
    {0x2, "LE_LIST_CHECKOUT_DISABLED", "Checkout Disabled"},
};
constexpr KVATPNameMap::FlagTable kBrokerListPropertiesTable = {
    kBrokerListPropertiesRows, std::size(kBrokerListPropertiesRows), "NOT_SPECIFIED", "Not Specified"};

// Shares names with kExchangeInstrumentStateRows but not bits. A market mode of 0x12 is 0x2 +
// 0x10, Open and Enabled; read with the instrument table, the same 0x12 would be Disabled and
// Restricted Open. Enabled and Disabled are two bits, so a mask can also carry neither.
constexpr KVATPNameMap::FlagRow kExchangeMarketModeRows[] = {
    {0x1, "PREOPEN", "Pre-Open"},
    {0x2, "OPEN", "Open"},
    {0x4, "PRECLOSE", "Pre-Close"},
    {0x8, "CLOSED", "Closed"},
    {0x10, "ENABLED", "Enabled"},
    {0x20, "DISABLED", "Disabled"},
    {0x40, "PRICE_LIMITS_ENABLED", "Price Limits Enabled"},
    {0x80, "FAST", "Fast"},
    {0x100, "RESTRICTED_OPEN", "Restricted Open"},
    {0x200, "EXCLUSIVE_RANGE_LIMIT", "Exclusive Range Limit"},
    {0x400, "HALTED", "Halted"},
};
constexpr KVATPNameMap::FlagTable kExchangeMarketModeTable = {
    kExchangeMarketModeRows, std::size(kExchangeMarketModeRows), "UNDEFINED", "Undefined"};

// The reserved states each have their own bit: 0x1000 is Reserved Upward by itself and does not
// include Reserved (0x400). Code that tests for a reserved instrument in general has to check
// 0x400, 0x800, 0x1000 and 0x2000, together 0x3C00.
constexpr KVATPNameMap::FlagRow kExchangeInstrumentStateRows[] = {
    {0x1, "ENABLED", "Enabled"},
    {0x2, "DISABLED", "Disabled"},
    {0x4, "PRICE_LIMITS_ENABLED", "Price Limits Enabled"},
    {0x8, "FAST", "Fast"},
    {0x10, "RESTRICTED_OPEN", "Restricted Open"},
    {0x20, "EXCLUSIVE_RANGE_LIMIT", "Exclusive Range Limit"},
    {0x40, "UNAVAILABLE", "Unavailable"},
    {0x80, "HALTED", "Halted"},
    {0x100, "NORMAL", "Normal"},
    {0x200, "FROZEN", "Frozen"},
    {0x400, "RESERVED", "Reserved"},
    {0x800, "SIMPLE_RESERVED", "Simple Reserved"},
    {0x1000, "RESERVED_UPWARD", "Reserved Upward"},
    {0x2000, "RESERVED_DOWNWARD", "Reserved Downward"},
    {0x4000, "RESUME", "Resume"},
};
constexpr KVATPNameMap::FlagTable kExchangeInstrumentStateTable = {
    kExchangeInstrumentStateRows, std::size(kExchangeInstrumentStateRows), "UNDEFINED", "Undefined"};

// A single permission bit; its table uses the Not Specified pair.
constexpr KVATPNameMap::FlagRow kInternalPermissioningRows[] = {
    {0x1, "ENABLED_FOR_PRICE_VIEW", "Enabled for Price View"},
};
constexpr KVATPNameMap::FlagTable kInternalPermissioningTable = {
    kInternalPermissioningRows, std::size(kInternalPermissioningRows), "NOT_SPECIFIED", "Not Specified"};

// Two independent bits, so 0x3 carries both attributes.
constexpr KVATPNameMap::FlagRow kDDRepoAttributesRows[] = {
    {0x1, "MONEY_FILL", "Money-Fill"},
    {0x2, "FACE VALUE", "Face-Value"},
};
constexpr KVATPNameMap::FlagTable kDDRepoAttributesTable = {kDDRepoAttributesRows, std::size(kDDRepoAttributesRows),
                                                            "NOT_SPECIFIED", "Not Specified"};

// The bits run from 0x1 to 0x200000 without a gap, but not in row order: Auto Exercise (0x200000)
// follows Linear Interpolation (0x10000), and Stub Linear Interpolation (0x20000) stands last. In
// a mask of 0x220000 the higher bit's row thus comes first. Sorting the rows by bit would change
// the shown texts. Note also that the stub positions 0x2000 and 0x4000 are displayed as just Start
// and End.
constexpr KVATPNameMap::FlagRow kIRDTradeAttributesRows[] = {
    {0x1, "IMM_DATES", "IMM Dates"},
    {0x2, "BREAK_CLAUSE", "Break Clause"},
    {0x4, "MONTH_END_ROLLS", "Month End Rolls"},
    {0x8, "PAYER_FIXED_INTEREST", "Payer Fixed Interest"},
    {0x10, "RECEIVER_FIXED_INTEREST", "Receiver Fixed Interest"},
    {0x20, "PAYER_FLOATING_INTEREST", "Payer Floating Interest"},
    {0x40, "RECEIVER_FLOATING_INTEREST", "Receiver Floating Interest"},
    {0x80, "ROLL_ADJUST_END", "Roll Adjust End"},
    {0x100, "ROLL_ADJUST_TERM", "Roll Adjust Term"},
    {0x200, "FIXED_STUB_SHORT", "Fixed Stub Short"},
    {0x400, "FIXED_STUB_LONG", "Fixed Stub Long"},
    {0x800, "FLOATING_STUB_SHORT", "Floating Stub Short"},
    {0x1000, "FLOATING_STUB_LONG", "Floating Stub Long"},
    {0x2000, "STUB_AT_START", "Start"},
    {0x4000, "STUB_AT_END", "End"},
    {0x8000, "FRA_DISCOUNTING", "FRA Discounting"},
    {0x10000, "LINEAR_INTERPOLATION", "Linear Interpolation"},
    {0x200000, "AUTO_EXERCISE", "Auto Exercise"},
    {0x40000, "WRITTEN_CONFIRM_REQUIRED", "Written Confirm Required"},
    {0x80000, "BUY", "Buy"},
    {0x100000, "SELL", "Sell"},
    {0x20000, "STUB_LINEAR_INTERPOLATION", "Stub Linear Interpolation"},
};
constexpr KVATPNameMap::FlagTable kIRDTradeAttributesTable = {
    kIRDTradeAttributesRows, std::size(kIRDTradeAttributesRows), "NOT_SPECIFIED", "Not Specified"};

// The interpolated variant has the highest bit, 0x4000, but stands beside the other yield rows and
// before Butterfly (0x40). A new bit can likewise be placed where its text belongs; its number
// need not follow the row above.
constexpr KVATPNameMap::FlagRow kDollarIRDInstPropertiesRows[] = {
    {0x1, "ANNUAL_MONEY", "Annual Money"},
    {0x2, "SEMI_ANNUAL_30_360", "Semi Annual 30 360"},
    {0x4, "SEMI_ANNUAL_30_360_VS_UST", "Semi Annual 30 360 vs. UST"},
    {0x8, "TRACKING_VS_FUTURE", "Tracking vs. Future"},
    {0x10, "CROSS_VS_FUTURE", "Cross vs. Future"},
    {0x20, "YIELD_SPREAD", "Yield Spread"},
    {0x4000, "SEMI_ANNUAL_30_360_VS_UST_INT", "Semi Annual 30 360 vs. UST Interpolated"},
    {0x40, "BUTTERFLY", "Butterfly"},
    {0x80, "VS_1M_FLOATING", "vs. 1M Floating Rate"},
    {0x100, "VS_3M_FLOATING", "vs. 3M Floating Rate"},
    {0x200, "VS_6M_FLOATING", "vs. 6M Floating Rate"},
    {0x400, "VS_OIS_FLOATING", "vs. OIS Floating Rate"},
    {0x800, "DEFAULT_DERIV", "Default Derive"},
    {0x1000, "DEFAULT_HEDGE", "Default Hedge"},
    {0x2000, "DEFAULT_BOND_CROSS", "Default Bond Cross"},
};
constexpr KVATPNameMap::FlagTable kDollarIRDInstPropertiesTable = {
    kDollarIRDInstPropertiesRows, std::size(kDollarIRDInstPropertiesRows), "NOT_SPECIFIED", "Not Specified"};

// The bits rise with the rows here, but they do not match the dollar table: Yield Spread is 0x10
// here and 0x20 there, Butterfly 0x20 here and 0x40 there. A dollar yield spread read with this
// table would come out as a butterfly.
constexpr KVATPNameMap::FlagRow kSterlingIRDInstPropertiesRows[] = {
    {0x1, "OUTRIGHT", "Outright"},
    {0x2, "VS_GILT", "Vs. Gilt"},
    {0x4, "TRACKING", "Tracking"},
    {0x8, "CROSS", "Cross"},
    {0x10, "YIELD_SPREAD", "Yield Spread"},
    {0x20, "BUTTERFLY", "Butterfly"},
    {0x40, "VS_1M_FLOATING", "vs. 1M Floating Rate"},
    {0x80, "VS_3M_FLOATING", "vs. 3M Floating Rate"},
    {0x100, "VS_6M_FLOATING", "vs. 6M Floating Rate"},
    {0x200, "VS_SONIA_FLOATING", "vs. SONIA Floating Rate"},
    {0x400, "DEFAULT_DERIVE", "Default Derive"},
    {0x800, "DEFAULT_HEDGE", "Default Hedge"},
    {0x1000, "DEFAULT_BOND_CROSS", "Default Bond Cross"},
};
constexpr KVATPNameMap::FlagTable kSterlingIRDInstPropertiesTable = {
    kSterlingIRDInstPropertiesRows, std::size(kSterlingIRDInstPropertiesRows), "NOT_SPECIFIED", "Not Specified"};

// A third numbering beside the dollar and sterling tables: Butterfly is 0x4000 here, the bit of
// the interpolated variant in the dollar table. Yield Spread (0x10) stands before Basis (0x8), so
// for a mask of 0x18 the rows are met in that order. The display texts say more than the symbolic
// ones: CROSS is Off Market Cross and BASIS is IRS vs. Future.
constexpr KVATPNameMap::FlagRow kIRDInstPropertiesRows[] = {
    {0x1, "OUTRIGHT", "Outright"},
    {0x2, "TRACKING", "Tracking"},
    {0x4, "CROSS", "Off Market Cross"},
    {0x10, "YIELD_SPREAD", "Yield Spread"},
    {0x8, "BASIS", "IRS vs. Future"},
    {0x4000, "BUTTERFLY", "Butterfly"},
    {0x20, "VS_1M_FLOATING", "vs. 1M Floating Rate"},
    {0x40, "VS_3M_FLOATING", "vs. 3M Floating Rate"},
    {0x80, "VS_6M_FLOATING", "vs. 6M Floating Rate"},
    {0x100, "VS_OIS", "vs. OIS Rate"},
    {0x200, "VS_BUND", "vs. Bund"},
    {0x400, "VS_BOBL", "vs. Bobl"},
    {0x800, "VS_SCHATZ", "vs. Schatz"},
    {0x1000, "DEFAULT_DERIVE", "Default Derive"},
    {0x2000, "DEFAULT_HEDGE", "Default Hedge"},
};
constexpr KVATPNameMap::FlagTable kIRDInstPropertiesTable = {kIRDInstPropertiesRows, std::size(kIRDInstPropertiesRows),
                                                             "NOT_SPECIFIED", "Not Specified"};

// Outright is 0x1 as in kIRDInstPropertiesRows, but Basis is 0x2 here and 0x8 there, so the
// agreement on the first bit is no sign that the masks can be exchanged.
constexpr KVATPNameMap::FlagRow kInstSelectionPropertiesRows[] = {
    {0x1, "OUTRIGHT", "Outright"},
    {0x2, "BASIS", "Basis"},
    {0x4, "SWITCH", "Switch"},
};
constexpr KVATPNameMap::FlagTable kInstSelectionPropertiesTable = {
    kInstSelectionPropertiesRows, std::size(kInstSelectionPropertiesRows), "NOT_SPECIFIED", "Not Specified"};

// Combines the kind of bond, the settlement and the term in one mask: 0x141 is 0x1 + 0x40 + 0x100,
// an on-the-run bond with regular settlement and a term. Nothing in the table keeps opposites such
// as 0x1 and 0x2 apart; that is left to whoever sets the mask.
constexpr KVATPNameMap::FlagRow kRepoPropertiesRows[] = {
    {0x1, "ON_THE_RUN", "On The Run Bond"},
    {0x2, "OFF_THE_RUN", "Off The Run Bond"},
    {0x4, "BILL", "Bill Bond"},
    {0x8, "AGENCY", "Agency Bond"},
    {0x10, "TERM_SPECIAL", "Term Special"},
    {0x20, "CASH", "Cash Settlement"},
    {0x40, "REGULAR", "Regular Settlement"},
    {0x80, "OVERNIGHT", "Overnight"},
    {0x100, "TERM", "Term"},
    {0x200, "AON", "All-or-none"},
};
constexpr KVATPNameMap::FlagTable kRepoPropertiesTable = {kRepoPropertiesRows, std::size(kRepoPropertiesRows),
                                                          "NOT_SPECIFIED", "Not Specified"};

#undef KVATP_SYMBOLIC_FLAG_ROW
#undef KVATP_FLAG_ROW

}  // namespace

// As in the other mask functions, the work lies in the table: BitMaskToString gets it with the
// mask, and symbolic is passed on to choose the kind of text. The result is returned by value, so
// the caller holds its own string object.
KVATUString KVATPNameMap::InstrumentPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kInstrumentPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::InstrumentDisplayPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kInstrumentDisplayPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::RFQInstrumentPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kRFQInstrumentPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::ExtendedPropertyChainDisplayRulesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kExtendedPropertyChainDisplayRulesTable, mask, symbolic);
}

// The mask is 16 bits wide here and in the two functions after it. Higher bits are lost on the
// call: 0x10001 passed to IndicativePricingPermissionsToString arrives as 0x1, Contributor. A
// permission bit above 0x8000 would need a wider parameter first.
KVATUString KVATPNameMap::RFQPermissionsToString(unsigned short mask, bool symbolic)
{
    return BitMaskToString(kRFQPermissionsTable, mask, symbolic);
}

KVATUString KVATPNameMap::IndicativePricingPermissionsToString(unsigned short mask, bool symbolic)
{
    return BitMaskToString(kIndicativePricingPermissionsTable, mask, symbolic);
}

KVATUString KVATPNameMap::ClientCheckoutPermissionsToString(unsigned short mask, bool symbolic)
{
    return BitMaskToString(kClientCheckoutPermissionsTable, mask, symbolic);
}

KVATUString KVATPNameMap::RFQServerFeaturesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kRFQServerFeaturesTable, mask, symbolic);
}

KVATUString KVATPNameMap::AdminPrivilegesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kAdminPrivilegesTable, mask, symbolic);
}

KVATUString KVATPNameMap::TradingPrivilegesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kTradingPrivilegesTable, mask, symbolic);
}

KVATUString KVATPNameMap::SystemPrivilegesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kSystemPrivilegesTable, mask, symbolic);
}

// Managed user types are read as a mask although the name speaks of one type, so a user may carry
// several of them at once.
KVATUString KVATPNameMap::ManagedUserTypeToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kManagedUserTypeTable, mask, symbolic);
}

KVATUString KVATPNameMap::BrokerListPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kBrokerListPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::ExchangeMarketModeToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kExchangeMarketModeTable, mask, symbolic);
}

// Must be given an instrument state and not a market mode; both are plain unsigned int, so the
// compiler cannot notice a mix-up.
KVATUString KVATPNameMap::ExchangeInstrumentStateToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kExchangeInstrumentStateTable, mask, symbolic);
}

KVATUString KVATPNameMap::InternalPermissioningToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kInternalPermissioningTable, mask, symbolic);
}

KVATUString KVATPNameMap::DDRepoAttributesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kDDRepoAttributesTable, mask, symbolic);
}

// Needs the full unsigned int: six rows, from 0x10000 to 0x200000, lie above the lowest 16 bits
// and would be lost in a 16-bit parameter.
KVATUString KVATPNameMap::IRDTradeAttributesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kIRDTradeAttributesTable, mask, symbolic);
}

// The caller chooses among this function and the two after it by the kind of instrument. The mask
// itself does not say which numbering it follows.
KVATUString KVATPNameMap::DollarIRDInstPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kDollarIRDInstPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::SterlingIRDInstPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kSterlingIRDInstPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::IRDInstPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kIRDInstPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::InstSelectionPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kInstSelectionPropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::RepoPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kRepoPropertiesTable, mask, symbolic);
}

// Exchange permissions have no named flags: any non-zero mask is shown as not recognised.
KVATUString KVATPNameMap::ExchangePermissionsToString(unsigned int mask, bool symbolic)
{
    // Handled without a table, yet zero yields the same pair of texts that tables such as
    // kRepoPropertiesTable hold.
    if (mask == 0)
        return KVATUString(symbolic ? "NOT_SPECIFIED" : "Not Specified");
    // No bit is examined one by one: 0x1 and 0x6 both give NOT_RECOGNISED in symbolic form. The
    // number does not appear in the text, so a caller who needs it must log it separately.
    return KVATUString(symbolic ? "NOT_RECOGNISED" : "Not Recognised");
}
