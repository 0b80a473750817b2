#pragma once
// The orders of the tests:
//
// OrderSample(), the order that tests post, notify and decode: a buy
// (indicator 4) of 10 "GB 5Y" at 99.25, every other member zero. A test sets
// the members its case needs after taking it; the texts it points to are
// literals, so the copy a test holds stays valid.
//
// KVFullOrderSample, an order with every member set to a value of its own
// (all but the instrument data), for the tests that
// print, write or read back a whole order: a block trade as its order
// information, a price-improvement benefit, trade settings, user data and
// application user data. Its order points into the sample, so keep the
// sample while a copy of the order is used.

#include "api/ombx_api.h"

#include <cstring>

inline KVATI_ORDER_DESC OrderSample()
{
    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = "GB 5Y";
    order.price = 99.25;
    order.size = 10;
    order.indicator = 4;
    return order;
}

struct KVFullOrderSample {
    KVFullOrderSample()
    {
        KVATI_ORDER_DESC& o = order;
        o.instrument = "UST 10Y";
        o.price = 101.5;
        o.size = 5;
        o.indicator = 4;
        o.preferences = 0x1000;
        o.preferences2 = 0x2;
        o.tradeId = "T-1";
        o.tradeSize = 2.5;
        o.tradeTime = 1772701503;  // 2026-03-05 09:05:03 UTC
        o.tradeSide = 'P';
        o.tradePrice = 101.25;
        o.tradeSettlement = 1772784000;
        o.settlementDate = 20260307;
        o.tradeReference = "REF";
        o.tradeConfirmOperation = 2;
        o.legId = 1;
        o.legCount = 2;
        o.tradeVersion = 3;
        o.id = 77;
        o.subsystem = 9;
        o.userData = userData;
        o.userDataLength = 2;
        o.appUserData = appUserData;
        o.appUserDataLength = 1;
        o.userName = "alice";
        o.shortCode = "SC";
        o.toPrice = 99.5;
        o.altPrice1 = 98;
        o.altPrice2 = 97;
        o.requestId = 12;
        o.repoEndDate = 86400;
        o.endDate = 172800;
        o.instrumentIdType = 1;
        o.instrumentId = "912828XX";
        o.tradeComments = "cmt";
        o.tradeInfoType = 1;
        o.tradeInfo = "info";
        o.settlementType = 2;
        o.orderInfoType = KVATI_ORDER_INFO_BLOCK_TRADE;
        o.orderInfo = &block;
        o.counterpartyName = "bob";
        o.counterpartyId = 5;
        o.contactName = "carol";
        o.contactTelNo = "555";
        o.rejectionId = 6;
        o.tradingSystemId = 7;
        o.settlementMethod = "DVP";
        o.brokerage = 0.125;
        o.paymentDate = 1772870400;
        o.instProperties = 0x1;
        o.tradeProperties = 0x1;
        o.priceImprovement = 2;
        o.clientCheckoutFlags = 0x3;
        o.traderId = "not printed";
        o.basketId = 8;
        o.basketActions = 1;
        o.clearerTradeId = "not printed";
        o.requestorName = "req";
        o.originatorName = "orig";
        o.piBenefit = &benefit;
        o.creationTime = 1772701500;
        o.allocationInfo = "alloc";
        o.dealStructure = 1;
        o.tradeType = 1;
        o.pricingMethod = 1;
        o.executionPrice = 101.375;
        o.goodUntilTimeOffset = 60;
        o.tradeSettings = &settings;
        o.assetSwapLevel = 1.5;
        o.reserveMinSize = 1;
        o.reserveMaxSize = 10;
        o.reserveInitialSize = 3;
        o.yield = 4.25;
        o.bicCode = "BIC";
        o.contraTradeReference = "CTR";
        o.firstPayerDtccId = "F1";
        o.buyerDtccId = "B1";
        o.sellerDtccId = "S1";
        o.brokerDtccId = "K1";
    }
    KVFullOrderSample(const KVFullOrderSample&) = delete;
    KVFullOrderSample& operator=(const KVFullOrderSample&) = delete;

    KVATI_PI_BENEFIT_DESC benefit{0.25, 0.5, 1.75};
    KVATI_BLOCK_TRADE_DESC block{86400, "BSC", "BCM", "BCTI", "SSC", "SCN", "SCTI"};
    KVATI_TRADE_SETTINGS_DESC settings{3, 4};
    const char userData[2] = {0x01, static_cast<char>(0xAB)};
    const char appUserData[1] = {0x7f};
    KVATI_ORDER_DESC order{};
};
