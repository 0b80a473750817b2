#pragma once
// KVATPOrderDescInfo: the wire form of KVATI_ORDER_DESC, one order, execution
// or trade report. pack writes the order as a run of fields for the system
// command of the message carrying it; decode takes received fields one at a
// time; getOrder completes and hands out the struct.
//
// Three states:
//   wrapped  (constructor from the caller's struct): the struct is read, never
//            written; getOrder returns it unchanged. decode and the setters
//            first make the record own a copy, so the caller's struct is never
//            changed or freed here;
//   decoded  (default constructor, then decode): the struct is owned; its
//            texts and bytes point into the fields they came from, so the
//            message must outlive the record's use of them;
//   cloned   (Clone): the struct and everything it points to are private
//            copies; the clone depends on nothing of its source.
// A copy (copy constructor) owns a copy of the struct and of its order
// information, but shares the texts, the PI benefit and the instrument data
// with its source: it is valid only while the source lives.
//
// A record holds one kind of order information: the first that decoding
// fixes (by ORDER_INFO_TYPE or by the first field of a plain kind) stays;
// later conflicting types and fields are answered true and dropped.
//
// Not synchronised; getOrder changes the record although it is const, so two
// threads must not share one.

#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_info_type.h"
#include "protocol/trading-data/pi_benefit_desc.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPOrderDescInfo : public KVATPFieldIds {
public:
    // How some of its fields travel: MSGTYPE: Byte, 2, an order; SIDE: Byte,
    // received only; COUNTERPARTY_ID: UInt32, UInt16 in credit rejects;
    // REJECTION_ID: UInt32 received, Int32 sent; PAYMENT_DATE: sent as
    // DateTime; SETTLEMENT_PRICE: received and dropped; SALES_ORDER_ACTION:
    // UInt32, sent only; PREFERENCE_VALUE: the property's type, 6 goes as
    // Int32; ENERGY_SETTLEMENT_TYPE: sent as Byte; ENERGY_SHORT_LOCATION:
    // String, always; ENERGY_PRICE_MECHANISM: String, always; TIME_ZONE:
    // String, always.

    // Preference bits the record reads.
    static constexpr uint32_t PRICE_IMPROVEMENT = KVATPOrderPreference::PRICE_IMPROVEMENT;
    static constexpr uint32_t MANAGED_ORDER = KVATPOrderPreference::MANAGED_ORDER;
    static constexpr uint32_t GOOD_UNTIL_TIME = KVATPOrderPreference2::GOOD_UNTIL_TIME;    // preferences2
    static constexpr uint32_t USE_RESERVE_SIZE = KVATPOrderPreference2::USE_RESERVE_SIZE;  // preferences2

    // An empty record.
    KVATPOrderDescInfo();
    // Wraps the caller's struct, its instrument data and (a copy of) its
    // trade settings.
    explicit KVATPOrderDescInfo(const KVATI_ORDER_DESC& order);
    // Owns a copy of the struct that other.getOrder() gives and of its order
    // information and trade settings; texts, PI benefit and instrument data
    // stay the source's.
    KVATPOrderDescInfo(const KVATPOrderDescInfo& other);
    KVATPOrderDescInfo& operator=(const KVATPOrderDescInfo&) = delete;
    ~KVATPOrderDescInfo();

    // A new record in the cloned state; the caller deletes it.
    KVATPOrderDescInfo* Clone() const;
    // Stores one received field; false for a field no part of the record
    // takes. Never throws for an unknown field.
    bool decode(const KVATPField& f);
    // Appends the order's fields for system command `command`; nothing
    // without an order. A NaN in an always-written decimal throws 10019 (the
    // fields before it stay); a full stream throws 10004.
    void pack(KVATUByteStream& s, unsigned int command) const;
    // Empties an owned order for decoding again (a wrapped one is left alone).
    void clear();
    // The completed struct (allocated when there is none). An owned order
    // gets its order information, instrument data, PI benefit and trade
    // settings attached; a wrapped one is returned as the caller gave it.
    const KVATI_ORDER_DESC& getOrder() const;
    unsigned int orderInfoType() const;

    void tradingSystemId(unsigned int id);
    void preferences(unsigned int preferences);
    void preferences2(unsigned int preferences2);

    // The order's own members, and the members of a plain order-information
    // kind (1, 2, 5, 8 and 9; no rows for another type).
    static KVATPMemberTable Table();
    static KVATPMemberTable PlainKindTable(unsigned int type);

    // One extended property in this record's form: PREFERENCE_VALUE in the
    // property's type (a UInt32 as an Int32 of the same bits, a null text as
    // ""), PREFERENCE_ID, PREFERENCE_TYPE. Nothing for a type outside 1 to 10
    // nor for bytes behind a null pointer.
    static void packExtendedProperty(KVATUByteStream& s, const KVATI_EXT_PROPERTY_DESC& property);
    // NUM_PREFERENCES with the count (0 for a null array), then each property.
    static void packExtendedProperties(KVATUByteStream& s, const KVATI_EXT_PROPERTY_ORDERINFO_DESC& properties);
    // ALL_IN_PRICE, ACCRUED_INTEREST, REPO_PRICE_ADJUSTMENT (nothing for null).
    static void packOrderInfoRQBX(KVATUByteStream& s, const KVATI_RQBX_ORDER_DESC* rqbx);
    // TSWAP_RATIO, LOCK_PRICE, CURRENT_TSWAP_RATIO, CURRENT_LOCK_PRICE
    // (nothing for null).
    static void packOrderInfoTSWAP(KVATUByteStream& s, const KVATI_TSWAP_DESC* tswap);

private:
    void allocateOrder();
    // A wrapped order becomes an owned copy before anything is written.
    void ownOrder();
    void duplicateOrder(const KVATI_ORDER_DESC& source);
    void clearOrder();
    void freeOrderInfo();
    void deepCopyOrderStrings();
    void freeOrderStrings();
    void deepCopyOrderInfoStrings();
    void freeOrderInfoStrings();
    void completeOrder();
    // The plain order-information struct of `type`, allocated zeroed (fixing
    // the kind) when there is none.
    void* plainOrderInfo(unsigned int type);
    bool decodeOwnField(const KVATPField& f);
    // -1: not a field of a plain kind; otherwise whether it was taken.
    int decodePlainKind(const KVATPField& f);
    void packOrderInfo(KVATUByteStream& s, unsigned int command, bool wrote[4]) const;

    bool m_ownsOrder = false;
    bool m_ownsStrings = false;
    KVATI_ORDER_DESC* m_order = nullptr;
    std::unique_ptr<KVATPOrderInfoType> m_orderInfoPart;
    KVATPInstrumentDataDesc m_instrumentData;
    KVATPPIBenefitDesc m_piBenefit;
    std::unique_ptr<KVATPTradeSettings> m_tradeSettings;
    KVATPKeptBytes m_kept;  // inflated and deciphered instrument data
};

#define KVATP_ORDER_ROW(member, id, wire, kind, written) KVATP_MEMBER(KVATI_ORDER_DESC, member, id, wire, kind, written)

// The order's own members: the rows of KVATPOrderDescInfo::Table(), constant
// so that a decoder can work out its rows by id at compile time. Pack takes
// the rows it writes by id, in its own order and under its own conditions;
// rows marked Never are read only or written by code of their own.
inline constexpr KVATPMemberField KVATPOrderRows[] = {
    KVATP_ORDER_ROW(userName, KVATPOrderDescInfo::USERNAME, String, Text, WhenSet),
    KVATP_ORDER_ROW(instrument, KVATPOrderDescInfo::INSTNAME, String, Text, WhenSet),
    KVATP_ORDER_ROW(price, KVATPOrderDescInfo::PRICE, Decimal, Double, Always),
    KVATP_ORDER_ROW(size, KVATPOrderDescInfo::SIZE, Decimal, Double, Always),
    KVATP_ORDER_ROW(indicator, KVATPOrderDescInfo::SIDE, Byte, U8, Never),
    KVATP_ORDER_ROW(indicator, KVATPOrderDescInfo::INDICATOR, Byte, U8, Always),
    KVATP_ORDER_ROW(tradeId, KVATPOrderDescInfo::TRADEID, String, Text, WhenSet),
    KVATP_ORDER_ROW(tradeTime, KVATPOrderDescInfo::TRADE_TIME, DateTime, I32, Always),
    KVATP_ORDER_ROW(tradeSize, KVATPOrderDescInfo::SIZE_DONE, Decimal, Double, Always),
    KVATP_ORDER_ROW(id, KVATPOrderDescInfo::ID, UInt32, U32, Always),
    KVATP_ORDER_ROW(subsystem, KVATPOrderDescInfo::SUBSYSTEM, UInt32, U32, Always),
    KVATP_ORDER_ROW(preferences, KVATPOrderDescInfo::TRADE_PREF, UInt32, U32, Always),
    KVATP_ORDER_ROW(preferences2, KVATPOrderDescInfo::TRADE_PREF2, UInt32, U32, Always),
    KVATP_ORDER_ROW(shortCode, KVATPOrderDescInfo::SHORTCODE, String, Text, WhenSet),
    KVATP_ORDER_ROW(tradeSettlement, KVATPOrderDescInfo::TRADE_SETTLEMENT, DateTime, I32, Always),
    KVATP_ORDER_ROW(tradePrice, KVATPOrderDescInfo::TRADE_PRICE, Decimal, Double, Always),
    KVATP_ORDER_ROW(tradeSide, KVATPOrderDescInfo::TRADE_SIDE, Byte, U8, Always),
    KVATP_ORDER_ROW(altPrice1, KVATPOrderDescInfo::ALT_PRICE_1, Decimal, Double, Never),
    KVATP_ORDER_ROW(altPrice2, KVATPOrderDescInfo::ALT_PRICE_2, Decimal, Double, WhenSet),
    KVATP_ORDER_ROW(requestId, KVATPOrderDescInfo::REQUEST_ID, UInt32, U32, Always),
    KVATP_ORDER_ROW(instrumentId, KVATPOrderDescInfo::INSTRUMENT_ID, String, Text, WhenSet),
    KVATP_ORDER_ROW(instrumentIdType, KVATPOrderDescInfo::INSTRUMENT_ID_TYPE, UInt32, U32, Always),
    KVATP_ORDER_ROW(tradeComments, KVATPOrderDescInfo::TRADE_COMMENTS, String, Text, WhenSet),
    KVATP_ORDER_ROW(tradeInfoType, KVATPOrderDescInfo::TRADE_INFO_TYPE, UInt32, U32, Always),
    KVATP_ORDER_ROW(tradeInfo, KVATPOrderDescInfo::TRADE_INFO, String, Text, WhenSet),
    KVATP_ORDER_ROW(settlementType, KVATPOrderDescInfo::SETTLEMENT_TYPE, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(counterpartyName, KVATPOrderDescInfo::COUNTERPARTY_NAME, String, Text, WhenSet),
    KVATP_ORDER_ROW(counterpartyId, KVATPOrderDescInfo::COUNTERPARTY_ID, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(rejectionId, KVATPOrderDescInfo::REJECTION_ID, UInt32, U32, Never),
    KVATP_ORDER_ROW(settlementMethod, KVATPOrderDescInfo::SETTLEMENT_METHOD, String, Text, WhenSet),
    KVATP_ORDER_ROW(brokerage, KVATPOrderDescInfo::BROKERAGE, Decimal, Double, WhenSet),
    KVATP_ORDER_ROW(contactName, KVATPOrderDescInfo::CONTACT_NAME, String, Text, WhenSet),
    KVATP_ORDER_ROW(contactTelNo, KVATPOrderDescInfo::CONTACT_TEL_NO, String, Text, WhenSet),
    KVATP_ORDER_ROW(paymentDate, KVATPOrderDescInfo::PAYMENT_DATE, DateTime, I32, WhenSet),
    KVATP_ORDER_ROW(instProperties, KVATPOrderDescInfo::INST_PROPERTIES, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(tradeProperties, KVATPOrderDescInfo::PROPERTIES, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(legId, KVATPOrderDescInfo::LEG_ID, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(legCount, KVATPOrderDescInfo::LEG_COUNT, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(settlementDate, KVATPOrderDescInfo::SETTLEMENT_DATE, UInt32, U32, Always),
    KVATP_ORDER_ROW(priceImprovement, KVATPOrderDescInfo::PI_INCREMENTS, UInt32, U32, Always),
    KVATP_ORDER_ROW(clientCheckoutFlags, KVATPOrderDescInfo::CLIENT_CHECKOUT_FLAGS, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(traderId, KVATPOrderDescInfo::TRADERID, String, Text, WhenSet),
    KVATP_ORDER_ROW(tradeVersion, KVATPOrderDescInfo::RECORD_VERSION, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(tradeReference, KVATPOrderDescInfo::TRADE_REF, String, Text, WhenSet),
    KVATP_ORDER_ROW(tradeConfirmOperation, KVATPOrderDescInfo::TRADE_CONFIRM_OPERATION, UInt16, U16, Never),
    KVATP_ORDER_ROW(basketId, KVATPOrderDescInfo::BASKET_ID, UInt32, U32, Always),
    KVATP_ORDER_ROW(basketActions, KVATPOrderDescInfo::BASKET_ACTIONS, UInt32, U32, Always),
    KVATP_ORDER_ROW(originatorName, KVATPOrderDescInfo::ORIGINATOR_NAME, String, Text, WhenSet),
    KVATP_ORDER_ROW(requestorName, KVATPOrderDescInfo::REQUESTOR_NAME, String, Text, WhenSet),
    KVATP_ORDER_ROW(dealStructure, KVATPOrderDescInfo::ATF_DEAL_STRUCTURE, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(tradeType, KVATPOrderDescInfo::ATF_TRADE_TYPE, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(pricingMethod, KVATPOrderDescInfo::ATF_PRICING_METHOD, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(executionPrice, KVATPOrderDescInfo::EXECUTION_PRICE, Decimal, Double, WhenSet),
    KVATP_ORDER_ROW(clearerTradeId, KVATPOrderDescInfo::CLEARER_TRADE_ID, String, Text, WhenSet),
    KVATP_ORDER_ROW(creationTime, KVATPOrderDescInfo::CREATION_TIME, DateTime, I32, WhenSet),
    KVATP_ORDER_ROW(allocationInfo, KVATPOrderDescInfo::ALLOCATION_INFO, String, Text, WhenSet),
    KVATP_ORDER_ROW(goodUntilTimeOffset, KVATPOrderDescInfo::GOOD_UNTIL_TIME_OFFSET, UInt32, U32, WhenSet),
    KVATP_ORDER_ROW(assetSwapLevel, KVATPOrderDescInfo::ASSET_SWAP_LEVEL, Decimal, Double, WhenSet),
    KVATP_ORDER_ROW(reserveMinSize, KVATPOrderDescInfo::RESERVE_MIN_SIZE, Decimal, Double, Always),
    KVATP_ORDER_ROW(reserveMaxSize, KVATPOrderDescInfo::RESERVE_MAX_SIZE, Decimal, Double, Always),
    KVATP_ORDER_ROW(yield, KVATPOrderDescInfo::YIELD, Decimal, Double, WhenSet),
    KVATP_ORDER_ROW(reserveInitialSize, KVATPOrderDescInfo::RESERVE_INITIAL_SIZE, Decimal, Double, Always),
    KVATP_ORDER_ROW(bicCode, KVATPOrderDescInfo::BIC_CODE, String, Text, WhenSet),
    KVATP_ORDER_ROW(firstPayerDtccId, KVATPOrderDescInfo::FIRST_PAYER_DTCC_ID, String, Text, WhenSet),
    KVATP_ORDER_ROW(buyerDtccId, KVATPOrderDescInfo::BUYER_DTCC_ID, String, Text, WhenSet),
    KVATP_ORDER_ROW(sellerDtccId, KVATPOrderDescInfo::SELLER_DTCC_ID, String, Text, WhenSet),
    KVATP_ORDER_ROW(brokerDtccId, KVATPOrderDescInfo::BROKER_DTCC_ID, String, Text, WhenSet),
    KVATP_ORDER_ROW(contraTradeReference, KVATPOrderDescInfo::CONTRA_TRADE_REFERENCE, String, Text, WhenSet),
};

#undef KVATP_ORDER_ROW
