/*
 * Pins how the bit-mask functions of KVATPNameMap turn a mask into text, in a symbolic form joined
 * with "|" and a readable form joined with a comma and a blank. Most functions go through one
 * table: an entry binds a function and its mask type at compile time and carries a row count and
 * sample masks, each with both expected texts, and CheckMaskMaps does the comparing.
 * ExchangePermissionsToString has no flag rows to count, so a second test calls it directly. A
 * mask of zero and a mask of unnamed bits are separate cases throughout, because they may give
 * different texts.
 */
#include "protocol/core/product_masks.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bit_mask_test_support.h"

using M = KVATPNameMap;

// Each map: its row count, the mask 0 (zero text or empty), single rows, several
// bits in row order, and bits that no row names.
TEST(ProductMasks, MapsShowTheirFlagsInRowOrder)
{
    using U = unsigned int;
    using S = unsigned short;
    // Where a map's rows fill the low bits without a gap, the last sample is the first bit above
    // them: 13 rows of RFQServerFeaturesToString cover 0x1 to 0x1000, so 0x2000 gives empty texts.
    // Naming that bit would raise the count to 14 and break the sample as well.
    // InstrumentPropertiesToString differs, since its unnamed 0x100 lies below the named 0x200 and
    // 0x400. An unnamed bit does not fall back to the zero text:
    // IndicativePricingPermissionsToString gives "USER" for 0x0 but an empty text for 0x2.
    // Combined samples can be split by hand, as 0x100C is 0x1000, 0x8 and 0x4.
    CheckMaskMaps({
        MaskCase<U, &M::InstrumentPropertiesToString>("InstrumentPropertiesToString", 10,
                                                      {
                                                          {0x0, "", ""},
                                                          {0x1, "IS_REISSUE", "Re-Issue"},
                                                          {0x680, "IS_VIEW_ONLY|ALLOWS_MIDS|ENFORCE_CLEARER_DISABLED",
                                                           "Benchmark Instrument, Allow Mids, Disable Enforce Clearer"},
                                                          {0x100, "", ""},
                                                      }),
        MaskCase<U, &M::InstrumentDisplayPropertiesToString>(
            "InstrumentDisplayPropertiesToString", 5,
            {
                {0x0, "", ""},
                {0x12, "IS_PORTFOLIO_EXCLUDED|CHAIN_UNRESTRICTED", "Portfolio-Excluded, Unrestricted Chain"},
                {0x20, "", ""},
            }),
        MaskCase<U, &M::RFQInstrumentPropertiesToString>(
            "RFQInstrumentPropertiesToString", 4,
            {
                {0x0, "", ""},
                {0x8, "DD_INSTRUMENT_ENABLED", "Instrument Enabled for Direct Dealing"},
                {0x10, "", ""},
            }),
        MaskCase<U, &M::ExtendedPropertyChainDisplayRulesToString>(
            "ExtendedPropertyChainDisplayRulesToString", 5,
            {
                {0x0, "", ""},
                {0x11, "DISPLAY_CHAIN_BELOW|DISPLAY_FOCUS_GRID", "Chain below, Chain in focus grids"},
                {0x20, "", ""},
            }),
        // 16-bit masks: bits above 16 are not seen, so 0x10000 is the mask 0.
        MaskCase<S, &M::RFQPermissionsToString>("RFQPermissionsToString", 3,
                                                {
                                                    {0x0, "NONE", "Access Denied"},
                                                    {0x10000, "NONE", "Access Denied"},
                                                    {0x10004, "VIEWONLY", "View Only"},
                                                    {0x3, "SUBMIT|QUOTE", "Submit, Quote"},
                                                    {0x8, "", ""},
                                                }),
        MaskCase<S, &M::IndicativePricingPermissionsToString>("IndicativePricingPermissionsToString", 1,
                                                              {
                                                                  {0x0, "USER", "User"},
                                                                  {0x1, "CONTRIBUTOR", "Contributor"},
                                                                  {0x2, "", ""},
                                                              }),
        MaskCase<S, &M::ClientCheckoutPermissionsToString>("ClientCheckoutPermissionsToString", 4,
                                                           {
                                                               {0x0, "NONE", "No permissions"},
                                                               {0xC, "AMEND|MODIFY", "Amend, Modify"},
                                                               {0x10, "", ""},
                                                           }),
        MaskCase<U, &M::RFQServerFeaturesToString>(
            "RFQServerFeaturesToString", 13,
            {
                {0x0, "NOT_SPECIFIED", "Not Specified"},
                {0x100C, "2WAY_REQUEST_ENABLED|1WAY_REQUEST_ENABLED|ORDER_ALLOCATION_ENABLED",
                 "2-Way DD, 1-Way DD, Order allocation supported."},
                {0x2000, "", ""},
            }),
        MaskCase<U, &M::AdminPrivilegesToString>("AdminPrivilegesToString", 1,
                                                 {
                                                     {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                     {0x1, "INSTALL", "Install"},
                                                     {0x2, "", ""},
                                                 }),
        MaskCase<U, &M::TradingPrivilegesToString>("TradingPrivilegesToString", 6,
                                                   {
                                                       {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                       {0x22, "BIDOFFER|POST_TRADE", "Bid/Offer, Post Trade"},
                                                       {0x40, "", ""},
                                                   }),
        MaskCase<U, &M::SystemPrivilegesToString>("SystemPrivilegesToString", 7,
                                                  {
                                                      {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                      {0x61, "TRADING_USER|ZIZI_SUPERVISOR_USER|ALLTRADES_USER",
                                                       "Trading User, ZIZI Supervisor User, Alltrades User"},
                                                      {0x80, "", ""},
                                                  }),
        MaskCase<U, &M::ManagedUserTypeToString>("ManagedUserTypeToString", 3,
                                                 {
                                                     {0x0, "UNMANAGED", "Unmanaged"},
                                                     {0x5, "ACTIVE_MANAGED|BROKER", "Active Trader, Broker"},
                                                     {0x8, "", ""},
                                                 }),
        MaskCase<U, &M::BrokerListPropertiesToString>("BrokerListPropertiesToString", 2,
                                                      {
                                                          {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                          {0x2, "LE_LIST_CHECKOUT_DISABLED", "Checkout Disabled"},
                                                          {0x100, "", ""},
                                                      }),
        MaskCase<U, &M::ExchangeMarketModeToString>("ExchangeMarketModeToString", 11,
                                                    {
                                                        {0x0, "UNDEFINED", "Undefined"},
                                                        {0x3, "PREOPEN|OPEN", "Pre-Open, Open"},
                                                        {0x400, "HALTED", "Halted"},
                                                        {0x800, "", ""},
                                                    }),
        MaskCase<U, &M::ExchangeInstrumentStateToString>(
            "ExchangeInstrumentStateToString", 15,
            {
                {0x0, "UNDEFINED", "Undefined"},
                {0x4041, "ENABLED|UNAVAILABLE|RESUME", "Enabled, Unavailable, Resume"},
                {0x8000, "", ""},
            }),
        MaskCase<U, &M::InternalPermissioningToString>("InternalPermissioningToString", 1,
                                                       {
                                                           {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                           {0x1, "ENABLED_FOR_PRICE_VIEW", "Enabled for Price View"},
                                                           {0x2, "", ""},
                                                       }),
        // The symbolic name of 0x2 has a blank.
        MaskCase<U, &M::DDRepoAttributesToString>("DDRepoAttributesToString", 2,
                                                  {
                                                      {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                      {0x3, "MONEY_FILL|FACE VALUE", "Money-Fill, Face-Value"},
                                                      {0x4, "", ""},
                                                  }),
        // 0x200000 comes before 0x40000 and 0x20000 last.
        MaskCase<U, &M::IRDTradeAttributesToString>(
            "IRDTradeAttributesToString", 22,
            {
                {0x0, "NOT_SPECIFIED", "Not Specified"},
                {0x270000, "LINEAR_INTERPOLATION|AUTO_EXERCISE|WRITTEN_CONFIRM_REQUIRED|STUB_LINEAR_INTERPOLATION",
                 "Linear Interpolation, Auto Exercise, Written Confirm Required, Stub Linear Interpolation"},
                {0x6000, "STUB_AT_START|STUB_AT_END", "Start, End"},
                {0x400000, "", ""},
            }),
        // 0x4000 is the seventh row.
        MaskCase<U, &M::DollarIRDInstPropertiesToString>(
            "DollarIRDInstPropertiesToString", 15,
            {
                {0x0, "NOT_SPECIFIED", "Not Specified"},
                {0x4044, "SEMI_ANNUAL_30_360_VS_UST|SEMI_ANNUAL_30_360_VS_UST_INT|BUTTERFLY",
                 "Semi Annual 30 360 vs. UST, Semi Annual 30 360 vs. UST Interpolated, Butterfly"},
                {0x800, "DEFAULT_DERIV", "Default Derive"},
                {0x8000, "", ""},
            }),
        MaskCase<U, &M::SterlingIRDInstPropertiesToString>(
            "SterlingIRDInstPropertiesToString", 13,
            {
                {0x0, "NOT_SPECIFIED", "Not Specified"},
                {0x202, "VS_GILT|VS_SONIA_FLOATING", "Vs. Gilt, vs. SONIA Floating Rate"},
                {0x2000, "", ""},
            }),
        MaskCase<U, &M::IRDInstPropertiesToString>(
            "IRDInstPropertiesToString", 15,
            {
                {0x0, "NOT_SPECIFIED", "Not Specified"},
                {0x18, "YIELD_SPREAD|BASIS", "Yield Spread, IRS vs. Future"},
                {0x4020, "BUTTERFLY|VS_1M_FLOATING", "Butterfly, vs. 1M Floating Rate"},
                {0x8000, "", ""},
            }),
        MaskCase<U, &M::InstSelectionPropertiesToString>("InstSelectionPropertiesToString", 3,
                                                         {
                                                             {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                             {0x6, "BASIS|SWITCH", "Basis, Switch"},
                                                             {0x8, "", ""},
                                                         }),
        MaskCase<U, &M::RepoPropertiesToString>(
            "RepoPropertiesToString", 10,
            {
                {0x0, "NOT_SPECIFIED", "Not Specified"},
                {0x221, "ON_THE_RUN|CASH|AON", "On The Run Bond, Cash Settlement, All-or-none"},
                {0x400, "", ""},
            }),
    });
}

// ExchangePermissionsToString follows a different rule from the maps in the table above. There a
// mask of unnamed bits gives an empty text, while here the nonzero samples give a fixed "not
// recognised" text, and zero keeps a text of its own. A caller can therefore tell "nothing set"
// from "something set that has no name". If a flag ever gets a name in this function, the sample
// for that bit has to change, and the function would then fit the row-based table with a count of
// its own.
TEST(ProductMasks, ExchangePermissionsNameNoFlag)
{
    // The samples take zero, the lowest bit and the highest bit of a 32-bit mask. The highest one
    // matters because a mask narrowed to 16 bits on its way in would turn 0x80000000 into 0 and
    // give the zero text instead.
    const struct {
        // Unsigned, so that 0x80000000 fits without a narrowing conversion, which brace
        // initialisation would reject.
        unsigned int mask;
        // Expected when the second argument of the call is true.
        const char* symbolic;
        // Expected when the second argument is false. The two forms differ in case and in the
        // underscore, so mixing up the flag fails on every row.
        const char* readable;
    } cases[] = {
        {0x0, "NOT_SPECIFIED", "Not Specified"},
        {0x1, "NOT_RECOGNISED", "Not Recognised"},
        {0x80000000, "NOT_RECOGNISED", "Not Recognised"},
    };
    // Both forms are checked with EXPECT, which does not end the test, so one run reports every
    // mask and form that is wrong.
    for (const auto& c : cases) {
        // Building a std::string makes this a comparison of characters; two plain char pointers
        // given to EXPECT_EQ would be compared by address. It also copies the text within the same
        // expression, so nothing here depends on how long the returned object lives. On failure
        // the mask is printed in decimal, so 0x80000000 shows up as 2147483648.
        EXPECT_EQ(std::string(M::ExchangePermissionsToString(c.mask, true).c_str()), c.symbolic) << c.mask;
        // Repeats the call with the flag turned off, so the same mask must give the readable
        // wording and not the symbolic one.
        EXPECT_EQ(std::string(M::ExchangePermissionsToString(c.mask, false).c_str()), c.readable) << c.mask;
    }
}
