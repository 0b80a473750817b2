// The post message's decoding: the working record a pass fills field by
// field, and the payload that the message's kind takes from it at the end.

#include "protocol/trading/post_message.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/query_types.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/extended_properties_desc_info.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/order_info_type.h"
#include "protocol/trading/post_message_parts.h"
#include "utilities/errors/errors.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------- decoding

KVATPPostMessage::Decoded& KVATPPostMessage::Blocks()
{
    // The record is made on first use, so the call after FreeFieldData starts from a fresh, empty
    // one. The nothrow allocation turns a shortage of memory into a KVATUException instead of
    // std::bad_alloc.
    if (!m_decodedBlocks)
        m_decodedBlocks.reset(new (std::nothrow) Decoded());
    if (!m_decodedBlocks)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate the decoded post message");
    return *m_decodedBlocks;
}

// Forgets everything a pass produced. The payload's pointers and the blocks they lead into go in
// the same call, so a getter cannot hand out a pointer into a freed block.
void KVATPPostMessage::FreeFieldData()
{
    m_sessionId = nullptr;
    m_tsSessionId = KVATPTSSessionId();
    m_tsId = 0;
    m_cmd = 0;
    m_cmdPref = 0;
    m_payloadKind = NO_PAYLOAD;
    // Clears the whole union, not one member, so it reads as zeros and nulls whichever payload was
    // filled last.
    std::memset(&m_payload, 0, sizeof m_payload);
    m_highGear = KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC();
    m_decodedBlocks.reset();
    KVATPNamedMessage::FreeFieldData();
}

// Decoding takes two steps: TakeField collects values without looking at the payload kind, and
// FillPayload picks from them at the end. MSGTYPE may therefore stand before or after the
// payload's fields.
void KVATPPostMessage::GetFieldData()
{
    DecodeEachField([this](KVATPField& f) { TakeField(f); }, [this] { FillPayload(); });
}

// The switch handles fields that need more than a plain member store. The rest go to the member
// tables, and what nobody takes is kept as a generic descriptor.
void KVATPPostMessage::TakeField(KVATPField& f)
{
    Decoded& d = Blocks();
    switch (f.Id()) {
    case SESSIONID: m_sessionId = KVATPReadText(f); return;
    case TS_ID: m_tsId = KVATPReadNumber(f); return;
    case CMD: m_cmd = KVATPReadNumber(f); return;
    case CMDPREF: m_cmdPref = KVATPReadNumber(f); return;
    // The byte is not checked against the enum: a 9, for example, is stored as it is and
    // FillPayload then leaves the payload zero.
    case MSGTYPE: m_payloadKind = static_cast<PayloadKind>(static_cast<uint8_t>(KVATPReadByte(f))); return;
    // Either word may be missing, since a zero word is not sent, so both wait in the record until
    // FillPayload joins them.
    case KVATPTSSessionId::TS_SESSIONID: d.legacyWord = KVATPReadNumber(f); return;
    case KVATPTSSessionId::EXT_TS_SESSIONID: d.idWord = KVATPReadNumber(f); return;
    case HIGHGEAR_USER: m_highGear.userName = KVATPReadText(f); return;
    case QUERYINST: {
        KVATI_INSTRUMENT_DESC entry = {};
        entry.instrument = KVATPReadText(f);
        d.instruments.add(entry);
        return;
    }
    case QUERYUSERNAME:
        // A name without text is skipped, so the array a query receives holds no null entries.
        if (const char* name = KVATPReadText(f))
            d.userNames.add(name);
        return;
    case QUERYTYPE: d.queryType = static_cast<uint8_t>(KVATPReadByte(f)); return;
    case QUERYINSTTYPE: d.queryInstrumentType = static_cast<uint16_t>(KVATPReadNumber(f)); return;
    case QUERYSTARTTIME: d.queryStart = static_cast<int32_t>(KVATPReadNumber(f)); return;
    case QUERYENDTIME: d.queryEnd = static_cast<int32_t>(KVATPReadNumber(f)); return;
    case QUERYTRADEID: d.order.tradeId = KVATPReadText(f); return;
    case CALCULATION_ID: d.calculationId = KVATPReadNumber(f); return;
    // Starts the property list anew; the number in the field is not read.
    case KVATPOrderDescInfo::NUM_PREFERENCES: d.properties.clear(); return;
    // The value opens a new entry, and the id and type that follow complete the last one. An id or
    // type that arrives before any value has no entry to go to and is dropped.
    case KVATPOrderDescInfo::PREFERENCE_VALUE: {
        KVATI_EXT_PROPERTY_DESC e = {};
        e.propertyType = KVATPReadPlainValue(f, d.kept, e.value);
        d.properties.add(e);
        return;
    }
    case KVATPOrderDescInfo::PREFERENCE_ID:
        if (KVATI_EXT_PROPERTY_DESC* e = d.properties.last())
            e->propertyId = KVATPReadNumber(f);
        return;
    case KVATPOrderDescInfo::PREFERENCE_TYPE:
        // The type stays the one the value came in, so a value is never read as another.
        if (KVATI_EXT_PROPERTY_DESC* e = d.properties.last())
            e->propertyType = KVATPExtendedPropertiesDescInfo::ReceivedEntryType(KVATPReadNumber(f),
                                                                                 static_cast<uint8_t>(e->propertyType));
        return;
    case KVATPOrderDescInfo::ORDER_INFO_TYPE:
        // The first type fixes the order information; later ones are dropped.
        if (d.infoType == 0) {
            d.infoType = KVATPReadNumber(f);
            try {
                d.info.reset(KVATPOrderInfoType::create(d.infoType));
            } catch (const std::bad_alloc&) {
                // The order information is left out; decoding goes on.
            }
        }
        return;
    case KVATPTradeSettings::TRADE_SETTINGS: {
        // Settings that fail to decode leave those taken from an earlier field, and the flag, as
        // they were.
        KVATPTradeSettings settings;
        if (settings.decode(f)) {
            d.tradeSettings = settings.settings();
            d.hasTradeSettings = true;
        }
        return;
    }
    case KVATPOrderDescInfo::USERDATA:
    case KVATPOrderDescInfo::APPUSERDATA: {
        // The kind is not consulted here, so the market and the order record both get the same
        // pointer and length.
        const KVATUDataBuf bytes = KVATPReadBuffer(f);
        const bool user = f.Id() == KVATPOrderDescInfo::USERDATA;
        (user ? d.market.userData : d.market.appUserData) = bytes.data;
        (user ? d.order.userData : d.order.appUserData) = bytes.data;
        (user ? d.market.userDataLength : d.market.appUserDataLength) = bytes.len;
        (user ? d.order.userDataLength : d.order.appUserDataLength) = bytes.len;
        return;
    }
    default: break;
    }
    bool taken = KVATPDecodeMember(f, &d.market, MarketTable());
    // The decode call stands left of the || on purpose: with the operands swapped, a field the
    // market took would skip the order table, and an order payload would lack members the two
    // share.
    taken = KVATPDecodeMember(f, &d.order, OrderTable()) || taken;
    taken = taken || KVATPDecodeMember(f, &d.block, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_BLOCK_TRADE)) ||
            KVATPDecodeMember(f, &d.salesman, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_SALESMAN_ORDER)) ||
            KVATPDecodeMember(f, &d.tswap, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_TREASURY_SWAP));
    // Fields of the order information reach it only after ORDER_INFO_TYPE has created it; until
    // then d.info is null and they pass on.
    taken = taken || (d.info && d.info->decode(f)) || CheckField(f);
    if (taken)
        return;
    // Leftover fields become the field list of an instrument or calculation query.
    KVATI_FIELD_DESC kept = {};
    kept.id = f.Id();
    kept.type = KVATPReadPlainValue(f, d.kept, kept.value);
    d.fields.add(kept);
}

// Copies the collected values into the union member that the kind selects. The result points into
// the blocks, so they must live as long as the payload.
void KVATPPostMessage::FillPayload()
{
    Decoded& d = Blocks();
    m_tsSessionId.Reset(d.idWord, d.legacyWord);
    KVATI_TRADE_SETTINGS_DESC* settings = d.hasTradeSettings ? &d.tradeSettings : nullptr;
    switch (m_payloadKind) {
    case MARKET_PAYLOAD: {
        KVATI_MARKET_DESC& m = m_payload.market;
        m = d.market;
        // Set after the struct copy, which would otherwise overwrite it.
        m.preferences = m_cmdPref;
        m.tradeSettings = settings;
        m.marketInfoType = d.infoType;
        m.marketInfo = d.marketInfo();
        break;
    }
    case ORDER_PAYLOAD: {
        KVATI_ORDER_DESC& o = m_payload.order;
        o = d.order;
        o.preferences = m_cmdPref;
        // One decoded price serves both members.
        o.toPrice = o.altPrice1;
        o.tradeSettings = settings;
        o.orderInfoType = d.infoType;
        o.orderInfo = d.orderInfo();
        break;
    }
    case QUERY_PAYLOAD: {
        KVATI_QUERY_DESC& q = m_payload.query;
        KVATI_QUERY_PARAMS& p = q.params;
        q.queryType = d.queryType;
        // The array addresses are taken only after the last entry was added, so growth cannot
        // leave them stale.
        KVATI_FIELD_DESC* fields = d.fields.data();
        const char** names = d.userNames.data();
        switch (d.queryType) {
        case KVATPQueryType::INSTRUMENT:
            p.instrument = {d.queryInstrumentType, static_cast<int32_t>(d.fields.size()), fields};
            break;
        case KVATPQueryType::TRADE:
        case KVATPQueryType::TRADE_LE:
            // With start 100, end 200 and two QUERYUSERNAME fields, the query gets 100, 200, the
            // trade id, a count of 2 and the names.
            p.trade = {d.queryStart, d.queryEnd, d.order.tradeId, d.userNames.size(), names};
            break;
        case KVATPQueryType::SUBSCRIBE_SNAPSHOT:
            d.snapshot.instrument = d.order.instrument;
            q.typeData = &d.snapshot;
            break;
        case KVATPQueryType::CALCULATION:
            p.calculation = {d.calculationId, d.order.requestId, static_cast<int32_t>(d.fields.size()), fields};
            break;
        case KVATPQueryType::TRADE_BROKER:
            // The same values as for a trade query, but placed in a block of the record and
            // reached through typeData.
            d.tradeBroker = {d.queryStart, d.queryEnd, d.order.tradeId, static_cast<int32_t>(d.userNames.size()),
                             names};
            q.typeData = &d.tradeBroker;
            break;
        default: break;
        }
        break;
    }
    // The name arrives through the order's member table, so it is read from the order record.
    case INSTRUMENT_PAYLOAD: m_payload.instrument = d.order.instrument; break;
    case INSTRUMENT_LIST_PAYLOAD:
        m_payload.list.count = d.instruments.size();
        m_payload.list.instruments = d.instruments.data();
        break;
    // No payload or an unknown kind leaves the union all zero.
    default: break;
    }
    // Appending starts at the end of the fields, wherever decoding stopped.
    EndOfData();
}
