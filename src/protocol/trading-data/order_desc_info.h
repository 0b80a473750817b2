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
#include "protocol/core/trade_settings.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/order_info_type.h"
#include "protocol/trading-data/pi_benefit_desc.h"

#include <cstdint>
#include <memory>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPOrderDescInfo {
public:
    // The fields of the order itself.
    static constexpr unsigned short USERNAME = 0xFF01;                  // String
    static constexpr unsigned short MSGTYPE = 0xFF0D;                   // Byte: 2, an order
    static constexpr unsigned short INSTNAME = 0xFF0E;                  // String
    static constexpr unsigned short PRICE = 0xFF0F;                     // Decimal
    static constexpr unsigned short SIZE = 0xFF10;                      // Decimal
    static constexpr unsigned short SIDE = 0xFF11;                      // Byte, received only
    static constexpr unsigned short TRADEID = 0xFF12;                   // String
    static constexpr unsigned short INDICATOR = 0xFF13;                 // Byte
    static constexpr unsigned short TRADE_TIME = 0xFF1F;                // DateTime
    static constexpr unsigned short SIZE_DONE = 0xFF20;                 // Decimal
    static constexpr unsigned short USERDATA = 0xFF24;                  // Buffer
    static constexpr unsigned short ID = 0xFF25;                        // UInt32
    static constexpr unsigned short SUBSYSTEM = 0xFF27;                 // UInt32
    static constexpr unsigned short APPUSERDATA = 0xFF28;               // Buffer
    static constexpr unsigned short TRADE_PREF = 0xFF2A;                // UInt32
    static constexpr unsigned short SHORTCODE = 0xFF2B;                 // String
    static constexpr unsigned short TRADE_SETTLEMENT = 0xFF2C;          // DateTime
    static constexpr unsigned short TRADE_PRICE = 0xFF2D;               // Decimal
    static constexpr unsigned short TRADE_SIDE = 0xFF2E;                // Byte
    static constexpr unsigned short ALT_PRICE_1 = 0xFF2F;               // Decimal
    static constexpr unsigned short REQUEST_ID = 0xFF30;                // UInt32
    static constexpr unsigned short END_DATE = 0xFF35;                  // DateTime
    static constexpr unsigned short INSTRUMENT_ID = 0xFF36;             // String
    static constexpr unsigned short INSTRUMENT_ID_TYPE = 0xFF37;        // UInt32
    static constexpr unsigned short TRADE_COMMENTS = 0xFF38;            // String
    static constexpr unsigned short TRADE_INFO_TYPE = 0xFF39;           // UInt32
    static constexpr unsigned short TRADE_INFO = 0xFF3A;                // String
    static constexpr unsigned short ORDER_INFO_TYPE = 0xFF48;           // UInt32
    static constexpr unsigned short SETTLEMENT_TYPE = 0xFF5D;           // UInt32
    static constexpr unsigned short COUNTERPARTY_NAME = 0xFF70;         // String
    static constexpr unsigned short COUNTERPARTY_ID = 0xFF71;           // UInt32; UInt16 in credit rejects
    static constexpr unsigned short CREDIT_BAND = 0xFF72;               // UInt16
    static constexpr unsigned short REJECTION_ID = 0xFF73;              // UInt32 received, Int32 sent
    static constexpr unsigned short SETTLEMENT_METHOD = 0xFF81;         // String
    static constexpr unsigned short BROKERAGE = 0xFF82;                 // Decimal
    static constexpr unsigned short GMT_TRADE_TIME = 0xFF83;            // DateTime
    static constexpr unsigned short GMT_TRADE_SETTLEMENT = 0xFF85;      // DateTime
    static constexpr unsigned short GMT_END_DATE = 0xFF86;              // DateTime
    static constexpr unsigned short CONTACT_NAME = 0xFF94;              // String
    static constexpr unsigned short CONTACT_TEL_NO = 0xFF95;            // String
    static constexpr unsigned short PAYMENT_DATE = 0xFFA3;              // sent as DateTime
    static constexpr unsigned short ALT_PRICE_2 = 0xFFA4;               // Decimal
    static constexpr unsigned short INST_PROPERTIES = 0xFFB3;           // UInt32
    static constexpr unsigned short LEG_COUNT = 0xFFE0;                 // UInt32, not in the field dictionary
    static constexpr unsigned short LEG_ID = 0xFFE1;                    // UInt32, not in the field dictionary
    static constexpr unsigned short SETTLEMENT_DATE = 0xFFED;           // UInt32
    static constexpr unsigned short PROPERTIES = 0xFB0D;                // UInt32
    static constexpr unsigned short PI_INCREMENTS = 0xFB1F;             // UInt32
    static constexpr unsigned short CLIENT_CHECKOUT_FLAGS = 0xFB2C;     // UInt32
    static constexpr unsigned short TRADERID = 0xFB3F;                  // String
    static constexpr unsigned short RECORD_VERSION = 0xFB5A;            // UInt32
    static constexpr unsigned short TRADE_REF = 0xFB6F;                 // String
    static constexpr unsigned short TRADE_CONFIRM_OPERATION = 0xFB9B;   // UInt16
    static constexpr unsigned short BASKET_ID = 0xFBA1;                 // UInt32
    static constexpr unsigned short BASKET_ACTIONS = 0xFBA2;            // UInt32
    static constexpr unsigned short ORIGINATOR_NAME = 0xFBB6;           // String
    static constexpr unsigned short REQUESTOR_NAME = 0xFBB7;            // String
    static constexpr unsigned short INSTRUMENT_DATA = 0xFBBD;           // ByteStream
    static constexpr unsigned short ATF_DEAL_STRUCTURE = 0xFBCE;        // UInt32
    static constexpr unsigned short ATF_TRADE_TYPE = 0xFBCF;            // UInt32
    static constexpr unsigned short ATF_PRICING_METHOD = 0xFBD3;        // UInt32
    static constexpr unsigned short EXECUTION_PRICE = 0xFBF4;           // Decimal
    static constexpr unsigned short CLEARER_TRADE_ID = 0xFBFB;          // String
    static constexpr unsigned short CREATION_TIME = 0xFC19;             // DateTime
    static constexpr unsigned short ALLOCATION_INFO = 0xFC24;           // String
    static constexpr unsigned short SETTLEMENT_PRICE = 0xFC25;          // received and dropped
    static constexpr unsigned short GOOD_UNTIL_TIME_OFFSET = 0xFCA1;    // UInt32
    static constexpr unsigned short TRADE_PREF2 = 0xFCA2;               // UInt32
    static constexpr unsigned short ASSET_SWAP_LEVEL = 0xFCA4;          // Decimal
    static constexpr unsigned short RESERVE_MIN_SIZE = 0xFCA5;          // Decimal
    static constexpr unsigned short RESERVE_MAX_SIZE = 0xFCA6;          // Decimal
    static constexpr unsigned short YIELD = 0xFCA7;                     // Decimal
    static constexpr unsigned short RESERVE_INITIAL_SIZE = 0xFCA8;      // Decimal
    static constexpr unsigned short BIC_CODE = 0xFCD3;                  // String
    static constexpr unsigned short FIRST_PAYER_DTCC_ID = 0xFCE2;       // String
    static constexpr unsigned short BUYER_DTCC_ID = 0xFCE3;             // String
    static constexpr unsigned short SELLER_DTCC_ID = 0xFCE4;            // String
    static constexpr unsigned short BROKER_DTCC_ID = 0xFCE5;            // String
    static constexpr unsigned short CONTRA_TRADE_REFERENCE = 0xFCEB;    // String

    // Block trade (order information 1).
    static constexpr unsigned short BLOCK_EXECUTION_TIME = 0xFF41;      // DateTime
    static constexpr unsigned short BLOCK_BUY_SHORTCODE = 0xFF42;       // String
    static constexpr unsigned short BLOCK_BUY_MEMBER = 0xFF43;          // String
    static constexpr unsigned short BLOCK_BUY_CTI_CODE = 0xFF44;        // String
    static constexpr unsigned short BLOCK_SELL_SHORTCODE = 0xFF45;      // String
    static constexpr unsigned short BLOCK_SELL_MEMBER = 0xFF46;         // String
    static constexpr unsigned short BLOCK_SELL_CTI_CODE = 0xFF47;       // String
    static constexpr unsigned short GMT_BLOCK_EXECUTION_TIME = 0xFF87;  // DateTime
    // Salesman order (2).
    static constexpr unsigned short SALES_ORDER_REF_ID = 0xFF57;               // UInt32
    static constexpr unsigned short SALES_ORDER_STATUS = 0xFF58;               // UInt32
    static constexpr unsigned short SALES_ORDER_TRADE_SOURCE = 0xFF59;         // UInt32
    static constexpr unsigned short SALES_ORDER_WORK_TRADER = 0xFF5A;          // String
    static constexpr unsigned short SALES_ORDER_TRADE_REJECT_SOURCE = 0xFF5B;  // UInt32
    static constexpr unsigned short SALES_ORDER_ACTION = 0xFF5C;               // UInt32, sent only
    // Extended properties (4), in the form this record writes.
    static constexpr unsigned short NUM_PREFERENCES = 0xFF89;   // UInt32
    static constexpr unsigned short PREFERENCE_ID = 0xFF8A;     // UInt32
    static constexpr unsigned short PREFERENCE_VALUE = 0xFF8B;  // the property's type; 6 goes as Int32
    static constexpr unsigned short PREFERENCE_TYPE = 0xFF8C;   // UInt32
    // Energy trade (5); its counterparty and contact travel in the order's fields.
    static constexpr unsigned short ENERGY_LOCATION = 0xFF8E;              // String
    static constexpr unsigned short ENERGY_COMMODITY = 0xFF8F;             // String
    static constexpr unsigned short ENERGY_SETTLEMENT_TYPE = 0xFF90;       // sent as Byte
    static constexpr unsigned short ENERGY_INDEX_TYPE = 0xFF91;            // String
    static constexpr unsigned short ENERGY_DURATION_HOURS = 0xFF92;        // Decimal
    static constexpr unsigned short ENERGY_DURATION_DAYS = 0xFF93;         // Decimal
    static constexpr unsigned short ENERGY_START_CALENDAR_DATE = 0xFFB5;   // UInt32
    static constexpr unsigned short ENERGY_END_CALENDAR_DATE = 0xFFB6;     // UInt32
    static constexpr unsigned short ENERGY_CONTRACT_TYPE = 0xFFB7;         // Byte
    static constexpr unsigned short ENERGY_TRADER_ID = 0xFFB8;             // UInt32
    static constexpr unsigned short ENERGY_TRADER_NAME = 0xFFB9;           // String
    static constexpr unsigned short COUNTERPARTY_TRADER_ID = 0xFFBA;       // UInt32
    static constexpr unsigned short COUNTERPARTY_TRADER_NAME = 0xFFBB;     // String
    static constexpr unsigned short ENERGY_POINT_NAME = 0xFFBC;            // String
    static constexpr unsigned short ENERGY_POINT_NUMBER = 0xFFBD;          // UInt32
    static constexpr unsigned short ENERGY_TOTAL_QUANTITY = 0xFFBE;        // Decimal
    static constexpr unsigned short ENERGY_QUANTITY_UNIT = 0xFFBF;         // Byte
    static constexpr unsigned short ENERGY_PRICE_TYPE = 0xFFC0;            // Byte
    static constexpr unsigned short ENERGY_INDEX_NAME = 0xFFC1;            // String
    static constexpr unsigned short ENERGY_LOAD_PROFILE = 0xFFC2;          // String
    static constexpr unsigned short ENERGY_START_HOUR = 0xFFC4;            // Byte
    static constexpr unsigned short ENERGY_END_HOUR = 0xFFC5;              // Byte
    static constexpr unsigned short ENERGY_HOLIDAY_FLAG = 0xFFC6;          // Byte
    static constexpr unsigned short ENERGY_PRODUCT_PERIOD = 0xFFC7;        // Byte
    static constexpr unsigned short ENERGY_SHORT_LOCATION = 0xFFC9;        // String, always
    static constexpr unsigned short ENERGY_SHORT_INDEX_NAME = 0xFFCA;      // String
    static constexpr unsigned short ENERGY_PRICE_MECHANISM = 0xFFCB;       // String, always
    static constexpr unsigned short CONTACT_NAME_ID = 0xFFCC;              // UInt32
    static constexpr unsigned short TIME_ZONE = 0xFFCD;                    // String, always
    static constexpr unsigned short CURRENCY = 0xFFCF;                     // String
    static constexpr unsigned short ENERGY_INDEX_TYPE_ID = 0xFB33;         // UInt32
    static constexpr unsigned short ENERGY_INDEX_TYPE_ID_2 = 0xFB34;       // UInt32
    static constexpr unsigned short ENERGY_INDEX_TYPE_2 = 0xFB35;          // String
    static constexpr unsigned short ENERGY_INDEX_NAME_2 = 0xFB36;          // String
    static constexpr unsigned short ENERGY_SHORT_INDEX_NAME_2 = 0xFB37;    // String
    // RQBX order (9).
    static constexpr unsigned short ALL_IN_PRICE = 0xFB68;           // Decimal
    static constexpr unsigned short ACCRUED_INTEREST = 0xFB69;       // Decimal
    static constexpr unsigned short REPO_PRICE_ADJUSTMENT = 0xFB6A;  // Decimal

    // Preference bits the record reads.
    static constexpr uint32_t PRICE_IMPROVEMENT = 0x1000;
    static constexpr uint32_t MANAGED_ORDER = 0x800000;
    static constexpr uint32_t GOOD_UNTIL_TIME = 0x1;   // preferences2
    static constexpr uint32_t USE_RESERVE_SIZE = 0x2;  // preferences2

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
