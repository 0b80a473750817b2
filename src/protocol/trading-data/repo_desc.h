#pragma once
// The repo order-information wrappers:
//   KVATPRepoDesc           type 11 "Bellam Repo", KVATI_BELLAM_REPO_DESC,
//                           written flat;
//   KVATPOMBXRepoTradeDesc  type 13 "Repo Trade", KVATI_OMBX_REPO_TRADE_DESC,
//                           written in one nested REPO_TRADE field;
//   KVATPOMBXRepoDesc       type 14 "Repo", KVATI_OMBX_REPO_DESC, written in
//                           one nested REPO field.
// The nested two also take their members as bare fields. Texts are written
// only when set, every other member always.
//
// The rules of KVATPOrderInfoType hold (ownership, texts, one thread).

#include "platform/export.h"
#include "protocol/trading-data/order_info_type.h"

// Field ids the repo wrappers share.
struct OMBX_EXPORT KVATPRepoFields {
    static constexpr unsigned short START_DATE = 0xFC21;          // UInt32
    static constexpr unsigned short END_DATE_2 = 0xFC3D;          // UInt32
    static constexpr unsigned short COLLATERAL_INST = 0xFCCC;     // String
    static constexpr unsigned short REPO_PROPERTIES = 0xFCCF;     // UInt32
    static constexpr unsigned short REPO_TRADE = 0xFCCA;          // ByteStream
    static constexpr unsigned short REPO = 0xFCD2;                // ByteStream
};

class OMBX_EXPORT KVATPRepoDesc : public KVATPTableInfoType<KVATPRepoDesc, KVATI_BELLAM_REPO_DESC>,
                                  public KVATPRepoFields {
public:
    static constexpr unsigned short RIGHTS_OF_SUBSTITUTION = 0xFC22;  // UInt32
    static constexpr unsigned short ANNOTATION = 0xFC23;              // String
    static constexpr unsigned short DD_REPO_ATTRIBUTES = 0xFC3B;      // UInt32

    KVATPRepoDesc();
    explicit KVATPRepoDesc(KVATI_BELLAM_REPO_DESC& desc);
    KVATPRepoDesc(const KVATPRepoDesc& other);
    ~KVATPRepoDesc() override;

    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint32_t, startDate)
    KVATP_DESC_ACCESSOR(uint32_t, endDate)
    KVATP_DESC_ACCESSOR(uint32_t, rightsOfSubstitution)
    KVATP_DESC_ACCESSOR(const char*, annotation)
};

class OMBX_EXPORT KVATPOMBXRepoTradeDesc
    : public KVATPNestedInfoType<KVATPOMBXRepoTradeDesc, KVATI_OMBX_REPO_TRADE_DESC, KVATPRepoFields::REPO_TRADE,
                                 false>,
      public KVATPRepoFields {
public:
    static constexpr unsigned short ALL_IN_PRICE = 0xFB68;        // Decimal
    static constexpr unsigned short NOTIONAL_AMOUNT = 0xFCCB;     // Decimal
    static constexpr unsigned short COLLATERAL_ID_TYPE = 0xFCCD;  // UInt16
    static constexpr unsigned short COLLATERAL_ID = 0xFCCE;       // String

    KVATPOMBXRepoTradeDesc();
    explicit KVATPOMBXRepoTradeDesc(KVATI_OMBX_REPO_TRADE_DESC& desc);
    KVATPOMBXRepoTradeDesc(const KVATPOMBXRepoTradeDesc& other);
    ~KVATPOMBXRepoTradeDesc() override;

    // In the write order inside REPO_TRADE.
    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint32_t, properties)
    KVATP_DESC_ACCESSOR(double, allInPrice)
    KVATP_DESC_ACCESSOR(uint32_t, startDate)
    KVATP_DESC_ACCESSOR(uint32_t, endDate)
    KVATP_DESC_ACCESSOR(const char*, collateral)
    KVATP_DESC_ACCESSOR(uint16_t, collateralIdType)
    KVATP_DESC_ACCESSOR(const char*, collateralId)
    KVATP_DESC_ACCESSOR(double, notionalAmount)
};

class OMBX_EXPORT KVATPOMBXRepoDesc
    : public KVATPNestedInfoType<KVATPOMBXRepoDesc, KVATI_OMBX_REPO_DESC, KVATPRepoFields::REPO, false>,
      public KVATPRepoFields {
public:
    KVATPOMBXRepoDesc();
    explicit KVATPOMBXRepoDesc(KVATI_OMBX_REPO_DESC& desc);
    KVATPOMBXRepoDesc(const KVATPOMBXRepoDesc& other);
    ~KVATPOMBXRepoDesc() override;

    // In the write order inside REPO.
    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(const char*, collateral)
    KVATP_DESC_ACCESSOR(uint32_t, properties)
    KVATP_DESC_ACCESSOR(uint32_t, startDate)
    KVATP_DESC_ACCESSOR(uint32_t, endDate)
};
