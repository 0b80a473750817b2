/* Compiled as C99 with -pedantic (not run): the public header must stay
 * usable from C, so each family of descriptors is filled here as a C
 * application fills it. */
#include "api/ombx_api.h"

#include <stddef.h>
#include <string.h>

/* Compiling is the check: each assignment needs a member of that name whose type C accepts. The
   result adds values read back from several descriptors, 1 + 3 + 1 + 0 = 5 here. Some descriptors
   point to automatic variables, such as the group to the order, so only the number may leave the
   function. */
static int fill_orders(void)
{
    /* The values go to members by position. Swapping two members of the same type in the header
       would still compile here but put the numbers in different members. */
    static KVATI_PI_BENEFIT_DESC benefit = {0.25, 0.5, 1.0};
    static KVATI_TRADE_SETTINGS_DESC settings = {3, 2};
    static KVATI_FIELD_DESC fields[2];
    static KVATI_INSTRUMENT_DATA_DESC data;
    static KVATI_BLOCK_TRADE_DESC block;
    KVATI_ORDER_DESC order;
    KVATI_ORDER_GROUP_DESC group;
    KVATI_MARKET_DESC market;
    KVATI_2WAY_ORDER_DESC two_way;
    KVATI_CLASSIFICATION_DESC classification = {0xFFFF, 0};
    KVATI_DECODE_DATA_DESC decode;
    KVATI_MARKET_AVAILABILITY_DESC availability;

    fields[0].id = 0x12;
    fields[0].type = 9;
    /* The length counts the three letters and leaves out the terminating zero. Type 9 goes with
       the buffer member of the value, type 10 below with the double. */
    fields[0].value.buffer.len = 3;
    fields[0].value.buffer.data = "abc";
    fields[1].id = 0x13;
    fields[1].type = 10;
    fields[1].value.d = 1.5;
    data.name = "UST 10Y";
    data.tradingSystemId = 7;
    data.numFields = 2;
    data.fields = fields;
    block.executionTime = 86400;
    block.buyShortCode = "B";

    /* Automatic variables start with indeterminate contents, so the many members not set below
       must be cleared first. The static descriptors above start out zeroed and need no such call. */
    memset(&order, 0, sizeof order);
    order.instrument = "UST 10Y";
    order.price = 101.5;
    order.indicator = 4;
    /* This code tells a reader which structure the pointer on the next line leads to, so the two
       must change together. */
    order.orderInfoType = KVATI_ORDER_INFO_BLOCK_TRADE;
    order.orderInfo = &block;
    order.instrumentData = &data;
    order.piBenefit = &benefit;
    order.tradeSettings = &settings;
    group.numOrders = 1;
    group.orders = &order;

    memset(&market, 0, sizeof market);
    market.side = 1;
    market.tradeSettings = &settings;

    memset(&two_way, 0, sizeof two_way);
    two_way.instrument = "GILT";
    two_way.propagation = 3;

    decode.field = &fields[0];
    decode.instrumentName = "UST 10Y";
    decode.classification = &classification;
    decode.numReferenceFields = 0;
    decode.referenceFields = NULL;

    memset(&availability, 0, sizeof availability);
    availability.bidTiers[4].strikeCount = 2;
    availability.changed[3] = 1;
    return (int)group.numOrders + (int)two_way.propagation + availability.changed[3] + (int)decode.numReferenceFields;
}

/* Covers the details that hang off an order. In ASCII the sum is 1 + 3 + 2 + 4 + 1 + 77 = 88,
   since the character 'M' counts as an integer. */
static int fill_order_info(void)
{
    static KVATI_EXT_PROPERTY_DESC properties[1];
    /* The element type has to suit the header's pointer member, because C does not convert between
       pointers to integers of different widths without a diagnostic. */
    static uint16_t counterparties[2] = {5, 9};
    KVATI_EXT_PROPERTY_ORDERINFO_DESC ext;
    KVATI_CREDIT_REJECT_DETAILS_DESC reject;
    KVATI_FX_OPTION_TRADE_DESC option;
    const KVATI_FX_TRADE_DESC* fx;
    KVATI_IRD_TRADE_DESC ird;
    KVATI_UST_COMMISSION_ENTRY_DESC rule = {1, 100.0, 0.5};
    KVATI_COMMISSION_DESC commission;
    KVATI_CDS_TRADE_DESC cds;

    properties[0].propertyId = 1;
    properties[0].propertyType = 8;
    properties[0].value.str = "LIMIT";
    ext.numProperties = 1;
    ext.properties = properties;
    reject.counterpartyIds = counterparties;
    reject.counterpartyCount = 2;
    reject.creditBand = 3;

    memset(&option, 0, sizeof option);
    option.fxTrade.productType = 2;
    option.strikePrice = 1.1;
    /* No copy is made: the pointer leads into the option, so the product type 2 set above is what
       the return statement reads. */
    fx = &option.fxTrade;

    memset(&ird, 0, sizeof ird);
    ird.productType = 4;
    ird.product.swaption.strikePrice = 0.03;
    ird.product.swaption.exerciseLocation = "LDN";

    commission.commissionStructure = 1;
    commission.ustCommission.numEntries = 1;
    commission.ustCommission.entries = &rule;

    memset(&cds, 0, sizeof cds);
    cds.paymentFrequencyUnit = 'M';
    return ext.numProperties + (int)reject.creditBand + (int)fx->productType + ird.productType +
           (int)commission.ustCommission.numEntries + cds.paymentFrequencyUnit;
}

/* Shows tagged pointers, arrays with separate counts and a nested query. The result is 2 + 11 + 1
   = 14. */
static int fill_dealing(void)
{
    static const char* lines[2] = {"hello", "world"};
    static KVATI_TSWAP_DESC tswap = {1.5, 99.25, 1.25, 99.5};
    static KVATI_DD_QUOTE_RANK_DESC ranks[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    static KVATI_LTI_QUERY_DESC lti;
    static KVATI_CUSTOM_INST_ATTRIBUTE_DESC attributes[1];
    KVATI_TEXTNOTIFY_DESC text;
    KVATI_DD_REQUEST_DESC request;
    KVATI_DD_QUOTE_DESC quote;
    KVATI_DD_RANK_DESC rank;
    KVATI_QUERY_DESC query;
    KVATI_QUERY_RESULT_DESC result;
    KVATI_CUSTOM_INSTRUMENT_DESC custom;
    KVATI_WATERFALL_DESC waterfall;

    memset(&text, 0, sizeof text);
    text.messages = lines;
    text.messageCount = 2;

    memset(&request, 0, sizeof request);
    request.instrument = "UST 2Y";
    request.preferences = DD_ACCEPT_VOICE | DD_WITH_REQUESTOR_AND_ORIGINATOR;
    request.actionType = KVATI_ACTION_DD_BID;
    request.textNotify = &text;
    request.orderInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    request.orderInfo = &tswap;

    memset(&quote, 0, sizeof quote);
    quote.instrument = "UST 2Y";
    quote.rfqId = 11;

    rank.instrumentName = "UST 2Y";
    rank.numRanks = 2;
    rank.ranks = ranks;

    memset(&query, 0, sizeof query);
    query.queryType = 2;
    query.params.trade.startTime = 0;
    query.params.trade.tradeId = "T1";
    lti.auctionSymbol = "AUC";
    /* The same descriptor is filled in two ways. Type 2 goes with the embedded trade parameters,
       while type 11 goes with the separate structure behind typeData. The second type replaces the
       first, but the trade parameters stay filled. */
    query.queryType = 11;
    query.typeData = &lti;

    memset(&result, 0, sizeof result);
    /* The query is copied by value, so it must be complete by now; later changes to it would not
       reach the result. The copy is shallow, and both typeData pointers lead to the same
       structure. */
    result.query = query;
    result.count = 0;

    attributes[0].attributeId = 1;
    attributes[0].valueType = 6;
    attributes[0].value.u32 = 20260131;
    custom.id = 42;
    custom.type = 1;
    /* This descriptor is not cleared beforehand, so the absent instrument has to be written as
       null explicitly. */
    custom.instrument = NULL;
    custom.numAttributes = 1;
    custom.attributes = attributes;

    memset(&waterfall, 0, sizeof waterfall);
    waterfall.participants = NULL;
    return (int)rank.numRanks + (int)result.query.queryType + (int)custom.numAttributes;
}

static int fill_session(void)
{
    static KVATI_TRADING_SYS_DESC system = {7, "Bonds"};
    /* A null pointer closes the list, and no count is stored beside it in the login record. The
       entry it follows must be static, because C accepts only constant addresses in a static
       initialiser. */
    static KVATI_TRADING_SYS_DESC* systems[2] = {&system, NULL};
    static KVATI_LOGIN_LEGAL_ENTITY_DESC entity = {12, "Bank"};
    static KVATI_USER_INFO_DESC users[1];
    static KVATI_SERVICE_DESC services[1] = {{1, 1, "up"}};
    static KVATI_EXCHANGE_ACCOUNT_DESC accounts[1];
    KVATI_INTERNAL_IDENTIFICATION_DESC ident;
    KVATI_PRIVATE_LOGIN_INFO_DESC login;
    KVATI_INTERNAL_CONNECT_INFO connect;
    KVATI_LE_INFO_DESC legal_entity;
    KVATI_PARTICIPANT_DESC participant;
    KVATI_FTX_REQUEST_DESC download = {"report.csv", NULL, NULL};
    KVATI_SERVICE_LIST_DESC service_list;
    KVATI_EXCHANGE_ACCOUNT_LIST_DESC account_list;
    KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC market_properties = {"trader"};

    memset(&ident, 0, sizeof ident);
    ident.identification.company = "ACME";
    ident.buildNumber = 5;

    memset(&login, 0, sizeof login);
    login.tradingSystems = systems;
    login.passwordDaysToExpiry = 30;
    login.passwordStatus = 1;
    login.legalEntity = &entity;

    memset(&connect, 0, sizeof connect);
    /* The settings are embedded here and written in place, whereas an order or market holds a
       pointer to them. */
    connect.tradeSettings.retainRule = 3;
    connect.checkoutBusiness.businessName = "Desk";

    users[0].userName = "alice";
    legal_entity.numUsers = 1;
    legal_entity.users = users;

    memset(&participant, 0, sizeof participant);
    participant.size = 5.0;
    participant.extInfo = NULL;

    service_list.tradingSystemId = 7;
    service_list.services = services;
    service_list.numServices = 1;

    accounts[0].name = "ACC1";
    accounts[0].numProperties = 0;
    accounts[0].properties = NULL;
    account_list.count = 1;
    account_list.accounts = accounts;
    return (int)login.passwordStatus + (int)connect.tradeSettings.retainRule + (int)legal_entity.numUsers +
           (int)service_list.numServices + (int)account_list.count + (download.localFileName == NULL) +
           (market_properties.userName != NULL);
}

/* Calling the four static functions keeps them in use, so the compiler has no unused function to
   warn about. Only the members that are read afterwards are set in the two local descriptors. */
int ombx_api_c_check(void)
{
    KVATI_FIELD_DESC field;
    KVATI_CMD_STATUS_DESC status;
    field.id = 1;
    status.status = 0;
    return (int)field.id + (int)status.status + fill_orders() + fill_order_info() + fill_dealing() + fill_session();
}
