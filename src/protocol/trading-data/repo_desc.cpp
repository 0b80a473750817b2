/*
 * Ties the members of three repo descriptors to wire fields by tables instead of by code. A row
 * names the descriptor member, its field id, its wire and member types, and whether it is written
 * when unset; Table() hands out a wrapper's rows. The constructors add only the order-information
 * type code and, where given, the caller's descriptor, and leave the rest to the base templates.
 */
#include "protocol/trading-data/repo_desc.h"

namespace {

// Short names through which the rows reach the field ids the wrappers inherit.
typedef KVATPRepoDesc Bellam;
typedef KVATPOMBXRepoTradeDesc Trade;

// Without an annotation four fields go out, with one five; a date of 0 is still sent. START_DATE
// and END_DATE_2 stand in all three tables, so a bare date field does not show by its id which
// wrapper it belongs to.
const KVATPMemberField kBellamRows[] = {
    KVATP_MEMBER(KVATI_BELLAM_REPO_DESC, startDate, KVATPRepoFields::START_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_BELLAM_REPO_DESC, endDate, KVATPRepoFields::END_DATE_2, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_BELLAM_REPO_DESC, rightsOfSubstitution, Bellam::RIGHTS_OF_SUBSTITUTION, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_BELLAM_REPO_DESC, annotation, Bellam::ANNOTATION, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_BELLAM_REPO_DESC, attributes, Bellam::DD_REPO_ATTRIBUTES, UInt32, U32, Always),
};

// Moving a row changes the order of the bytes sent; the accessors in the header stand in a
// different order and have no say in it.
const KVATPMemberField kTradeRows[] = {
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, collateral, KVATPRepoFields::COLLATERAL_INST, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, collateralIdType, Trade::COLLATERAL_ID_TYPE, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, collateralId, Trade::COLLATERAL_ID, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, startDate, KVATPRepoFields::START_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, endDate, KVATPRepoFields::END_DATE_2, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, properties, KVATPRepoFields::REPO_PROPERTIES, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, allInPrice, Trade::ALL_IN_PRICE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_OMBX_REPO_TRADE_DESC, notionalAmount, Trade::NOTIONAL_AMOUNT, Decimal, Double, Always),
};

// The ids and relative order match those in kTradeRows, but each row is bound to its descriptor
// type, so the two tables cannot share rows.
const KVATPMemberField kRepoRows[] = {
    KVATP_MEMBER(KVATI_OMBX_REPO_DESC, collateral, KVATPRepoFields::COLLATERAL_INST, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_OMBX_REPO_DESC, startDate, KVATPRepoFields::START_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_OMBX_REPO_DESC, endDate, KVATPRepoFields::END_DATE_2, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_OMBX_REPO_DESC, properties, KVATPRepoFields::REPO_PROPERTIES, UInt32, U32, Always),
};

}  // namespace

KVATPRepoDesc::KVATPRepoDesc() : KVATPTableInfoType(KVATI_ORDER_INFO_BELLAM_REPO) {}
// The template arguments do not carry the type code, so both constructors must pass the same one.
KVATPRepoDesc::KVATPRepoDesc(KVATI_BELLAM_REPO_DESC& desc) : KVATPTableInfoType(KVATI_ORDER_INFO_BELLAM_REPO, desc) {}
// Copies the base only: a data member added to the wrapper would have to be copied here by hand.
KVATPRepoDesc::KVATPRepoDesc(const KVATPRepoDesc& other) : KVATPTableInfoType(other) {}
KVATPRepoDesc::~KVATPRepoDesc() = default;
KVATPMemberTable KVATPRepoDesc::Table() { return KVATPTableOf(kBellamRows); }

// The enclosing field id, REPO_TRADE, comes from the template arguments in the header; the type
// code given here is a separate value.
KVATPOMBXRepoTradeDesc::KVATPOMBXRepoTradeDesc() : KVATPNestedInfoType(KVATI_ORDER_INFO_REPO_TRADE) {}
KVATPOMBXRepoTradeDesc::KVATPOMBXRepoTradeDesc(KVATI_OMBX_REPO_TRADE_DESC& desc)
    : KVATPNestedInfoType(KVATI_ORDER_INFO_REPO_TRADE, desc)
{
}
KVATPOMBXRepoTradeDesc::KVATPOMBXRepoTradeDesc(const KVATPOMBXRepoTradeDesc& other) : KVATPNestedInfoType(other) {}
KVATPOMBXRepoTradeDesc::~KVATPOMBXRepoTradeDesc() = default;
KVATPMemberTable KVATPOMBXRepoTradeDesc::Table() { return KVATPTableOf(kTradeRows); }

KVATPOMBXRepoDesc::KVATPOMBXRepoDesc() : KVATPNestedInfoType(KVATI_ORDER_INFO_REPO) {}
KVATPOMBXRepoDesc::KVATPOMBXRepoDesc(KVATI_OMBX_REPO_DESC& desc) : KVATPNestedInfoType(KVATI_ORDER_INFO_REPO, desc) {}
KVATPOMBXRepoDesc::KVATPOMBXRepoDesc(const KVATPOMBXRepoDesc& other) : KVATPNestedInfoType(other) {}
KVATPOMBXRepoDesc::~KVATPOMBXRepoDesc() = default;
KVATPMemberTable KVATPOMBXRepoDesc::Table() { return KVATPTableOf(kRepoRows); }
