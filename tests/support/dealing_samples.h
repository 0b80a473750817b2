#pragma once
// One direct-dealing quote and one request for quote with every member set,
// for the tests of the quote, RFQ and registration messages and for the fuzz
// seeds. The structs point into arrays of the same object, so an object stays
// where it was made (no copies).
//
// Sample values that the tests rely on:
//   quote    id 31, request id 32, "UST10Y", preferences 0x208 (voice, with
//            requestor and originator), size 5, ask 100.25, bid 99.5, time
//            limit 30, remaining 20, action 15 (2-way), RFQ 33, owner "Ann
//            Smith" of "Bank A" ("BKA"), spread 0.75, classification 4, user
//            "ann", requestor "req", originator "orig", treasury swap
//            {1.5, 2.5, 3.5, 4.5}, created 1700000000, allocation "alloc"
//   request  id 51, request id 52, "UST10Y", preferences 0x208, size 10, min
//            size 2, ask 101, bid 99, reserves 102 / 98, min prices 3, time
//            limit 60, remaining 45, action 16 (2-way WEXA), WEXA spread 0.5,
//            class "GOVT", counterparties 41, 42, 43, owner "Bob Jones" of
//            "Bank B" ("BKB"), classification 6, user "bob", requestor "req",
//            originator "orig", Bellam repo {20240102, 20240202, 1, "note",
//            6}, created 1700000100, allocation "alloc"; no text notification
//   text     severity 2, sent 1700000200, lines "line one", "line two",
//            sender "desk"
//   status   7 "done"

#include "api/ombx_api.h"

struct KVDealingSamples {
    KVDealingSamples()
    {
        quote.quoteId = 31;
        quote.requestId = 32;
        quote.instrument = "UST10Y";
        quote.preferences = DD_VOICE | DD_WITH_REQUESTOR_AND_ORIGINATOR;
        quote.size = 5.0;
        quote.askPrice = 100.25;
        quote.bidPrice = 99.5;
        quote.timeLimit = 30;
        quote.timeRemaining = 20;
        quote.actionType = KVATI_ACTION_DD_2WAY;
        quote.rfqId = 33;
        quote.owner = "Ann Smith";
        quote.legalEntity = "Bank A";
        quote.legalEntityShortName = "BKA";
        quote.spread = 0.75;
        quote.instrumentClassification = 4;
        quote.userName = "ann";
        quote.requestorName = "req";
        quote.originatorName = "orig";
        quote.orderInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
        quote.orderInfo = &tswap;
        quote.creationTime = 1700000000;
        quote.allocationInfo = "alloc";

        request.id = 51;
        request.requestId = 52;
        request.instrument = "UST10Y";
        request.preferences = DD_VOICE | DD_WITH_REQUESTOR_AND_ORIGINATOR;
        request.size = 10.0;
        request.minSize = 2.0;
        request.askPrice = 101.0;
        request.bidPrice = 99.0;
        request.askReservePrice = 102.0;
        request.bidReservePrice = 98.0;
        request.minPrices = 3;
        request.timeLimit = 60;
        request.timeRemaining = 45;
        request.actionType = KVATI_ACTION_DD_2WAY_WEXA;
        request.wexaSpread = 0.5;
        request.classification = "GOVT";
        request.numCounterparties = 3;
        request.counterparties = counterparties;
        request.owner = "Bob Jones";
        request.legalEntity = "Bank B";
        request.legalEntityShortName = "BKB";
        request.instrumentClassification = 6;
        request.userName = "bob";
        request.requestorName = "req";
        request.originatorName = "orig";
        request.orderInfoType = KVATI_ORDER_INFO_BELLAM_REPO;
        request.orderInfo = &repo;
        request.creationTime = 1700000100;
        request.allocationInfo = "alloc";

        text.severity = 2;
        text.sendTime = 1700000200;
        text.messages = lines;
        text.messageCount = 2;
        text.sender = "desk";
    }
    KVDealingSamples(const KVDealingSamples&) = delete;
    KVDealingSamples& operator=(const KVDealingSamples&) = delete;

    KVATI_TSWAP_DESC tswap = {1.5, 2.5, 3.5, 4.5};
    KVATI_BELLAM_REPO_DESC repo = {20240102, 20240202, 1, "note", 6};
    uint32_t counterparties[3] = {41, 42, 43};
    const char* lines[2] = {"line one", "line two"};
    KVATI_TEXTNOTIFY_DESC text{};
    KVATI_CMD_STATUS_DESC status{7, "done"};
    KVATI_DD_QUOTE_DESC quote{};
    KVATI_DD_REQUEST_DESC request{};
};
