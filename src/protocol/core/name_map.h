#pragma once
// Display texts of the protocol's enumerated values, bit masks and status codes.
//
// KVATPNameMap is a set of static functions over constant tables; it holds no
// state. Value maps return a pointer to a constant text that lives as long as
// the process (never null, never to be freed); an unlisted value gives
// sm_szUnknown. Bit-mask maps and the formatters return a new KVATUString owned
// by the caller. Every function is reentrant and may be called from any thread,
// also during static initialisation: the tables are constant-initialised.
//
// The rows of each family live in their own source file (status_texts.cpp,
// command_names.cpp, instrument_enums.cpp, order_enums.cpp, login_enums.cpp and
// the files of the other families); they are described with the row types and
// looked up with the shared helpers below, so every map follows one rule.

#include <cstddef>

#include "platform/export.h"
#include "utilities/text/string_value.h"

// The value union of the interface's field descriptors (api/ombx_api.h).
union KVATI_FIELD_VALUE;

class OMBX_EXPORT KVATPNameMap {
public:
    // One row of a value map. The rows of a table are in strictly ascending
    // order of value (checked at compile time with IsAscending).
    struct ValueRow {
        unsigned int value;
        const char* text;
    };

    // One row of a bit-mask map: the flag (one or more bits), its symbolic name
    // and its readable text. A table's rows are shown in their own order.
    struct FlagRow {
        unsigned int flag;
        const char* symbolic;
        const char* readable;
    };

    // A bit-mask map: its rows and, optionally, the texts shown for the mask 0
    // (both null when the map has none).
    struct FlagTable {
        const FlagRow* rows;
        std::size_t count;
        const char* zeroSymbolic;
        const char* zeroReadable;
    };

    // True when the values of the rows strictly ascend; tables assert this so
    // that the lookup may search them by halves.
    static constexpr bool IsAscending(const ValueRow* rows, std::size_t count)
    {
        for (std::size_t i = 1; i < count; ++i)
            if (rows[i - 1].value >= rows[i].value)
                return false;
        return true;
    }

    static const char* const sm_szUnknown;       // "Unknown"
    static const char* const sm_szNotSpecified;  // "Not Specified"
    static unsigned int m_allocChunkSize;        // 256; not used by the library

    // Returns text, or sm_szNotSpecified when text is null. An empty text is
    // returned unchanged.
    static const char* GetPrintString(const char* text);

    // Status texts.
    static const char* StatusToString(int value);
    static const char* ErrorCodeToString(int code);

    // Commands, message kinds, queries, routes and wire field types.
    static const char* UserCommandToString(unsigned int value);
    static const char* SystemCommandToString(unsigned int value);
    static const char* MessageSubtypeToString(unsigned char value);
    static const char* QueryTypeToString(unsigned int value);
    static const char* RouteTypeToString(unsigned int value);
    static const char* DestinationFlagToString(unsigned char value);
    static const char* DestinationToString(unsigned int value);
    static const char* FieldTypeToString(unsigned char value);

    // Instruments, prices and markets.
    static const char* InstrumentTypeToString(unsigned int value);
    static const char* PriceTypeToString(unsigned int value);
    static const char* PricingMethodToString(unsigned int value);
    static const char* PriceTickRuleToString(unsigned int value);
    static const char* InstrumentNotifyTypeToString(unsigned int value);
    static const char* InstrumentIdTypeToString(unsigned int value);
    static const char* DataStateToString(unsigned int value);
    static const char* GiveupMatrixTypeToString(unsigned int value);
    static const char* SortRuleToString(unsigned int value);
    static const char* ExchangeIdToString(unsigned int value);
    static const char* MarketBoundaryStateToString(unsigned int value);
    static const char* TradingSessionStateToString(unsigned int value);
    static const char* AvailabilityStateToString(unsigned int value);
    static const char* TraderAvailabilityStateToString(unsigned int value);
    static const char* CounterPartyStateToString(unsigned int value);
    static KVATUString PriceImprovementLevelToString(unsigned int level);

    // Orders, trades and settlement.
    static const char* OrderFlagToString(unsigned char value);
    static const char* SettlementTypeToString(unsigned int value);
    static const char* DealStructureToString(unsigned int value);
    static const char* TradeTypeToString(unsigned int value);
    static const char* OrderInfoTypeToString(unsigned int value);
    static const char* TradeInfoTypeToString(unsigned int value);
    static const char* TradeSideToString(unsigned char value);
    static const char* TradeSideIndexKeyToString(unsigned int value);
    static const char* RetainRuleToString(unsigned int value);
    static const char* PriorityFollowRuleToString(unsigned int value);
    static const char* PreferredSideToString(unsigned short value);
    static const char* TradeStatusToString(unsigned short value);
    static const char* ClearanceStateToString(unsigned short value);
    static const char* OwnerTypeToString(unsigned int value);
    static const char* CommissionTypeToString(unsigned int value);
    static const char* CommissionEntryTypeToString(unsigned int value);
    static const char* CommissionStructureToString(unsigned int value);
    static const char* CommissionRuleToString(unsigned int value);
    static const char* TradeConfirmOperationToString(unsigned short value);
    static const char* ZIZISettlementTypeToString(unsigned int value);
    static const char* ExtendedPropertyTypeToString(unsigned int value);
    static const char* ExtendedPropertyOrderTypeToString(unsigned int value);
    static const char* ExtendedPropertyOrderTimeTypeToString(unsigned int value);
    static const char* ExtendedPropertyOrderRestrictionToString(unsigned int value);
    static const char* ExtendedPropertyCTICodeToString(unsigned int value);
    static const char* ExtendedPropertyOrderOriginToString(unsigned int value);
    static const char* ExtendedPropertyCMEOrderOriginToString(unsigned int value);
    static const char* ExtendedPropertyCBOTExchangeFeeToString(unsigned int value);
    static const char* ExtendedPropertySpreadPlacementToString(unsigned int value);

    // FX, economic-derivative (LTI) and energy products.
    static const char* FXProductTypeToString(unsigned short value);
    static const char* FXDealTypeToString(unsigned short value);
    static const char* FXOptionClassToString(unsigned int value);
    static const char* FXOptionStyleToString(unsigned int value);
    static const char* FXLegTypeToString(unsigned short value);
    static const char* FXStrategyTypeToString(unsigned int value);
    static const char* FXExerciseTypeToString(unsigned char value);
    static const char* FXTransactionTypeToString(unsigned int value);
    static const char* FXPutCallIndicatorToString(unsigned int value);
    static const char* FXAmountMethodToString(unsigned int value);
    static const char* FXDeliveryTermsToString(unsigned int value);
    static const char* FXOptionHedgeTypeToString(unsigned int value);
    static const char* LTIOptionTypeToString(unsigned int value);
    static const char* EnergyContractTypeToString(unsigned int value);
    static const char* EnergyQuantityUnitToString(unsigned int value);
    static const char* EnergyPriceTypeToString(unsigned int value);
    static const char* EnergyIndexTypeToString(unsigned int value);
    static const char* EnergyProductPeriodToString(unsigned int value);
    static const char* EnergySettlementTypeToString(unsigned char value);
    static const char* EnergyHolidayFlagToString(unsigned char value);

    // Interest-rate derivatives, credit and custom instruments.
    static const char* IRDBasisToString(unsigned short value);
    static const char* IRDCalculationAgentToString(unsigned short value);
    static const char* IRDCashMethodToString(unsigned short value);
    static const char* IRDCompoundingMethodToString(unsigned short value);
    static const char* IRDCompoundingFrequencyToString(unsigned short value);
    static const char* IRDContractStateToString(unsigned short value);
    static const char* IRDFloatingRateIndexToString(unsigned int value);
    static KVATUString IRDIntervalToString(unsigned char unit, unsigned short count);
    static const char* IRDIntervalMultiplierToString(unsigned int value);
    static const char* IRDMasterAgreementToString(unsigned short value);
    static const char* IRDPaymentConventionToString(unsigned short value);
    static const char* IRDProductTypeToString(unsigned int value);
    static const char* IRDQuotationRateToString(unsigned short value);
    static const char* IRDSubTypeToString(unsigned short value);
    static const char* CdsConfirmTypeToString(unsigned int value);
    static const char* CdsProductTypeToString(unsigned int value);
    static const char* CdsStrategyTypeToString(unsigned int value);
    static const char* CreditRestructureEventToString(unsigned int value);
    static const char* CDSTrancheIdToString(unsigned int value);
    static const char* CustomInstrumentTypeToString(unsigned int value);
    static const char* CustomInstrumentAttributeIdToString(unsigned int value);
    static const char* DateListTypeToString(unsigned int value);
    static const char* UnderlyingInstTypeToString(unsigned int value);

    // Login, users and the system.
    static const char* VersionStatusToString(unsigned short value);
    static const char* FileTypeToString(unsigned int value);
    static const char* LoginTypeToString(unsigned short value);
    static const char* UpgradeMethodToString(unsigned short value);
    static const char* LoginRequestTypeToString(unsigned short value);
    static const char* ComponentTypeToString(unsigned int value);
    static const char* UserTypeToString(unsigned int value);
    static const char* UserStatusToString(unsigned char value);
    static const char* UserReleationShipTypeToString(unsigned int value);
    static const char* SeverityToString(unsigned int value);
    static const char* ServiceTypeToString(unsigned char value);
    static const char* ServiceTypeStatusToString(unsigned char value);
    static const char* PasswordStatusToString(unsigned short value);
    static const char* UserIdStatusToString(unsigned short value);
    static const char* FeatureSetToString(unsigned short value);
    static KVATUString ApplicationPropertyCatergoryToString(unsigned int category);
    static const char* BuildStatusToString(unsigned int value);

    // Trading bit masks.
    static KVATUString TradeControlFlagsToString(unsigned int mask, bool symbolic);
    static KVATUString TradingSystemPropertiesInternalToString(unsigned int mask, bool symbolic);
    static KVATUString TradingSystemPropertiesExternalToString(unsigned int mask, bool symbolic);
    static KVATUString RFQPreferenceToString(unsigned int mask, bool symbolic);
    static KVATUString TradePropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString LoginPreferenceToString(unsigned int mask, bool symbolic);
    static KVATUString OrderPreferenceToString(unsigned int mask, bool symbolic);
    static KVATUString OrderPreference2ToString(unsigned int mask, bool symbolic);
    static KVATUString EuropeanRepoOptionsToString(unsigned int mask, bool symbolic);
    static KVATUString MarketStateToString(unsigned short mask, bool symbolic);
    static KVATUString MarketStateExtToString(unsigned int mask, bool symbolic);
    static KVATUString PriceCodeToString(unsigned int mask, bool symbolic);
    static KVATUString PriceCode2ToString(unsigned int mask, bool symbolic);
    static KVATUString MessageFlagsToString(unsigned int mask, bool symbolic);
    static KVATUString PIPriceTickPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString PropagationToString(unsigned short mask, bool symbolic);
    static KVATUString Order2WayAttributesToString(unsigned int mask, bool symbolic);
    static KVATUString ContributionMaskToString(unsigned int mask, bool symbolic);
    static KVATUString TradeModifyFlagsToString(unsigned int mask, bool symbolic);
    static KVATUString BasketActionToString(unsigned int mask, bool symbolic);
    static KVATUString DisconnectFlagsToString(unsigned int mask, bool symbolic);

    // Instrument, permission and product bit masks.
    static KVATUString InstrumentPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString InstrumentDisplayPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString RFQInstrumentPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString ExtendedPropertyChainDisplayRulesToString(unsigned int mask, bool symbolic);
    static KVATUString RFQPermissionsToString(unsigned short mask, bool symbolic);
    static KVATUString IndicativePricingPermissionsToString(unsigned short mask, bool symbolic);
    static KVATUString ClientCheckoutPermissionsToString(unsigned short mask, bool symbolic);
    static KVATUString RFQServerFeaturesToString(unsigned int mask, bool symbolic);
    static KVATUString AdminPrivilegesToString(unsigned int mask, bool symbolic);
    static KVATUString TradingPrivilegesToString(unsigned int mask, bool symbolic);
    static KVATUString SystemPrivilegesToString(unsigned int mask, bool symbolic);
    static KVATUString ManagedUserTypeToString(unsigned int mask, bool symbolic);
    static KVATUString ExchangePermissionsToString(unsigned int mask, bool symbolic);
    static KVATUString BrokerListPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString ExchangeMarketModeToString(unsigned int mask, bool symbolic);
    static KVATUString ExchangeInstrumentStateToString(unsigned int mask, bool symbolic);
    static KVATUString InternalPermissioningToString(unsigned int mask, bool symbolic);
    static KVATUString DDRepoAttributesToString(unsigned int mask, bool symbolic);
    static KVATUString IRDTradeAttributesToString(unsigned int mask, bool symbolic);
    static KVATUString DollarIRDInstPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString SterlingIRDInstPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString IRDInstPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString InstSelectionPropertiesToString(unsigned int mask, bool symbolic);
    static KVATUString RepoPropertiesToString(unsigned int mask, bool symbolic);

    // Field values (field_interpreter.cpp).

    // The display text of one field value. A field id that has a name map
    // gives that map's text when type is an integer type (1 to 6, 16); the map
    // reads the part of the value it is defined on (low byte, low 16 bits or 32
    // bits). Bit-mask maps follow symbolic unless the field always shows
    // readable texts. Any other id or type gives
    // DefaultInterpretedFieldValueString(type, value). The fields of
    // KVATPIsConcealedField (the four password fields and the enciphered
    // property fields) always give the empty text.
    static KVATUString InterpretedFieldValueString(unsigned int id, unsigned int type, const KVATI_FIELD_VALUE& value,
                                                   bool symbolic);
    // The text of a value by its wire type code alone: integers as numbers,
    // a date-time as "MM/DD/YY HH:MM:SS" in UTC, decimals as numbers, a string
    // as it is (null as the empty text); every other code gives the empty text.
    static KVATUString DefaultInterpretedFieldValueString(unsigned int type, const KVATI_FIELD_VALUE& value);

    // Table helpers shared by the families' source files.

    // The text of value in rows (ascending), else sm_szUnknown.
    static const char* LookupValue(const ValueRow* rows, std::size_t count, unsigned int value);
    template <std::size_t N>
    static const char* LookupValue(const ValueRow (&rows)[N], unsigned int value)
    {
        return LookupValue(rows, N, value);
    }

    // The texts of the flags of table set in mask, in row order: symbolic names
    // joined by "|" or readable texts joined by ", ". The mask 0 gives the
    // table's zero text when it has one, else the empty text.
    static KVATUString BitMaskToString(const FlagTable& table, unsigned int mask, bool symbolic);

    KVATPNameMap& operator=(const KVATPNameMap&) { return *this; }

private:
    KVATPNameMap() = default;

    // Appends the flag's name to text when mask has any of the flag's bits set,
    // preceded by the separator when text is not empty. Returns text.
    static KVATUString& BitMaskAddFlag(KVATUString& text, unsigned int mask, unsigned int flag,
                                       const char* symbolicName, const char* readableText, bool symbolic);
};
