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
#include "protocol/core/field_ids.h"
#include "protocol/trading-data/order_info_type.h"

// The repo wrappers' field ids under a name of their own, for the code that
// names them from outside a wrapper; the wrappers have them through their
// order-information base.
struct OMBX_EXPORT KVATPRepoFields : public KVATPFieldIds {};

class OMBX_EXPORT KVATPRepoDesc : public KVATPTableInfoType<KVATPRepoDesc, KVATI_BELLAM_REPO_DESC> {
public:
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
                                 false> {
public:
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
    : public KVATPNestedInfoType<KVATPOMBXRepoDesc, KVATI_OMBX_REPO_DESC, KVATPRepoFields::REPO, false> {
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
