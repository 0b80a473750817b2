#pragma once
// One sample of each query result and list that a notify message carries,
// for the notify tests and the fuzz seeds. The descriptors point into arrays
// of the same object, so an object stays where it was made (no copies).
//
// Sample values that the tests rely on:
//   instruments  query type 1, instrument type 5, one criterion (200 "*");
//                records {"A", "first", display properties 3, sort rule 2}
//                and one without a name (component id "C")
//   trades       two orders A/T1 and B/T2 (price 100.5, size 5, done 2,
//                indicator 4, trade version 3)
//   users        "ann", null, "bob" (count 3)
//   tradesLE     query type 4 from 100 to 200, trade id "T", the users
//   userList     query type 3, the users
//   table        query type 5 (commission type 2) with two entries
//   customers    query type 6: {17 "retail"} and {18, no description}
//   swaps        query type 7: {"IRS" "swap"} and {"OIS", no description}
//   snapshot     query type 8 of "UST10Y", one field 300 = 9 (UInt32)
//   calculation  query type 9, ids 11 and 12, input 400 = 2.0, result 401 = 4.0
//   broker       query type 14 from 100 to 200, "T1", trader "tom", the trades
//   data         instrument data of "UST10Y" (ts 7): 100 = 1.25, 101 = "bid"
//   list         instruments "A", a nameless one, "C" (ts 7)

#include "api/ombx_api.h"
#include "utilities/wire/wire_field.h"

struct KVNotifySamples {
    KVNotifySamples()
    {
        criteria[0].id = 200;
        criteria[0].type = KVATUField::String;
        criteria[0].value.str = "*";
        found[0].instrument = "A";
        found[0].description = "first";
        found[0].extraValue = 3;
        found[0].sortRule = 2;
        found[1].componentId = "C";
        instruments.query.queryType = 1;
        instruments.query.params.instrument = {5, 1, criteria};
        instruments.count = 2;
        instruments.results = found;

        trades[0] = Trade("A", "T1");
        trades[1] = Trade("B", "T2");
        tradesLE.query.queryType = 4;
        tradesLE.query.params.trade = {100, 200, "T", 3, users};
        tradesLE.count = 2;
        tradesLE.results = trades;
        userList.query.queryType = 3;
        userList.count = 3;
        userList.results = users;

        table.query.queryType = 5;
        table.count = 2;
        table.entryCount = 2;
        table.entries = entries;
        customerTypes.query.queryType = 6;
        customerTypes.typeData = &customerList;
        swapTypes.query.queryType = 7;
        swapTypes.typeData = &swapList;

        snapshotField.id = 300;
        snapshotField.type = KVATUField::UInt32;
        snapshotField.value.u32 = 9;
        snapshot.query.queryType = 8;
        snapshot.query.typeData = &snapshotQuery;
        snapshot.typeData = &snapshotData;

        io[0].id = 400;
        io[0].type = KVATUField::Decimal;
        io[0].value.d = 2.0;
        io[1].id = 401;
        io[1].type = KVATUField::Decimal;
        io[1].value.d = 4.0;
        calculation.query.queryType = 9;
        calculation.query.params.calculation = {11, 12, 1, &io[0]};
        calculation.count = 1;
        calculation.results = &io[1];

        broker.query.queryType = 14;
        broker.query.typeData = &brokerQuery;
        broker.typeData = &brokerOrders;

        dataFields[0].id = 100;
        dataFields[0].type = KVATUField::Decimal;
        dataFields[0].value.d = 1.25;
        dataFields[1].id = 101;
        dataFields[1].type = KVATUField::String;
        dataFields[1].value.str = "bid";
        listed[0].instrument = "A";
        listed[2].instrument = "C";
    }
    KVNotifySamples(const KVNotifySamples&) = delete;
    KVNotifySamples& operator=(const KVNotifySamples&) = delete;

    static KVATI_ORDER_DESC Trade(const char* instrument, const char* tradeId)
    {
        KVATI_ORDER_DESC o{};
        o.instrument = instrument;
        o.tradeId = tradeId;
        o.price = 100.5;
        o.size = 5.0;
        o.tradeSize = 2.0;
        o.indicator = 4;
        o.tradeVersion = 3;
        o.tradeConfirmOperation = 1;
        return o;
    }

    KVATI_FIELD_DESC criteria[1] = {};
    KVATI_INSTRUMENT_DESC found[2] = {};
    KVATI_QUERY_RESULT_DESC instruments{};

    KVATI_ORDER_DESC trades[2] = {};
    const char* users[3] = {"ann", nullptr, "bob"};
    KVATI_QUERY_RESULT_DESC tradesLE{};
    KVATI_QUERY_RESULT_DESC userList{};

    KVATI_COMMISSION_TABLE_ENTRY_DESC entries[2] = {{2, 1.5, 10.0, 0.25}, {1, 2.5, 20.0, 0.5}};
    KVATI_QUERY_RESULT_DESC table{};
    KVATI_CUSTOMER_TYPE_DESC customers[2] = {{17, "retail"}, {18, nullptr}};
    KVATI_CUSTOMER_TYPE_LIST_DESC customerList{2, customers};
    KVATI_QUERY_RESULT_DESC customerTypes{};
    KVATI_SWAP_INST_TYPE_DESC swaps[2] = {{"IRS", "swap"}, {"OIS", nullptr}};
    KVATI_SWAP_INST_TYPE_LIST_DESC swapList{2, swaps};
    KVATI_QUERY_RESULT_DESC swapTypes{};

    KVATI_SNAPSHOT_QUERY_DESC snapshotQuery{"UST10Y"};
    KVATI_FIELD_DESC snapshotField{};
    KVATI_INSTRUMENT_DATA_DESC snapshotData{"UST10Y", 7, 1, &snapshotField};
    KVATI_QUERY_RESULT_DESC snapshot{};

    KVATI_FIELD_DESC io[2] = {};
    KVATI_QUERY_RESULT_DESC calculation{};

    const char* traders[1] = {"tom"};
    KVATI_TRADE_BROKER_QUERY_DESC brokerQuery{100, 200, "T1", 1, traders};
    KVATI_TRADE_LIST_DESC brokerOrders{2, trades};
    KVATI_QUERY_RESULT_DESC broker{};

    KVATI_FIELD_DESC dataFields[2] = {};
    KVATI_INSTRUMENT_DATA_DESC data{"UST10Y", 7, 2, dataFields};
    KVATI_INSTRUMENT_DESC listed[3] = {};
    KVATI_INSTRUMENT_LIST_DESC list{7, 3, listed};
};
