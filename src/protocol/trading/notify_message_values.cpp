// The members of two trading values that write into or keep a notify
// message: the instrument's updates and copies into a notify, and the trade
// confirmation's own clone of the notify that carried it. They are defined
// beside the message, so that the values include no message; they are
// declared, and their behaviour described, in the values' own headers.

#include "protocol/trading/notify_message.h"

#include "protocol/core/field_value.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/instrument.h"
#include "protocol/trading-data/trade_confirm_info.h"

// ---------------------------------------------------------------- the instrument's fields in a notify

bool KVATPInstrument::update(const KVATI_FIELD_DESC& d, KVATPNotifyMessage& m)
{
    if (!update(d))
        return false;
    if (KVATPIsPackableValue(d.type, d.value))
        m << KVATPField(d);
    return true;
}

bool KVATPInstrument::update(const KVATPFieldValue& v, KVATPNotifyMessage& m) { return update(v.field(), m); }

bool KVATPInstrument::update(const KVATPInstrument& other, KVATPNotifyMessage& m)
{
    appendName(m, m_name);
    bool changed = false;
    other.forEachValue([&](const KVATPFieldValue& v) { changed = (m_fullImage ? update(v) : update(v, m)) || changed; });
    if (!m_fullImage)
        return changed;
    populateAllFields(m);
    return true;
}

bool KVATPInstrument::update(const KVATI_INSTRUMENT_DATA_DESC& d, KVATPNotifyMessage& m)
{
    appendName(m, m_name);
    bool changed = false;
    if (d.fields != nullptr)
        for (uint32_t i = 0; i < d.numFields; ++i)
            changed = update(d.fields[i], m) || changed;
    if (!m_fullImage)
        return changed;
    populateAllFields(m);
    return true;
}

void KVATPInstrument::appendTo(KVATPNotifyMessage& m, const KVATPFieldValue& v) { m << KVATPField(v.field()); }

void KVATPInstrument::appendName(KVATPNotifyMessage& m, const KVATUString& name)
{
    m << KVATPField::String(INSTNAME, name.c_str());
}

void KVATPInstrument::populateAllFields(KVATPNotifyMessage& m) const
{
    forEachValue([&](const KVATPFieldValue& v) { appendTo(m, v); });
}

void KVATPInstrument::populate(KVATPNotifyMessage& m) const
{
    appendName(m, m_name);
    populateAllFields(m);
}

// ---------------------------------------------------------------- the notify a trade confirmation keeps

void KVATPTradeConfirmInfo::NotifyDeleter::operator()(KVATPNotifyMessage* m) const { delete m; }

void KVATPTradeConfirmInfo::copyValues(const KVATPTradeConfirmInfo& other)
{
    m_order = other.m_order;
    m_accountNumber = other.m_accountNumber;
    m_roomId = other.m_roomId;
    m_legalEntityId = other.m_legalEntityId;
    m_legalEntityName = other.m_legalEntityName;
    m_tradeStatus = other.m_tradeStatus;
    m_clearanceState = other.m_clearanceState;
    m_recordVersion = other.m_recordVersion;
    m_sizeMultiplier = other.m_sizeMultiplier;
    m_tradeReference = other.m_tradeReference;
    m_tradeGroupReference = other.m_tradeGroupReference;
    m_kvid = other.m_kvid;
    m_priceType = other.m_priceType;
    m_settlePriceType = other.m_settlePriceType;
    m_hvyParentRef = other.m_hvyParentRef;
    m_hvyChildRef = other.m_hvyChildRef;
    if (!other.m_notifyMessage)
        return;
    cloneNotifyMessage(*other.m_notifyMessage);
    if (!m_notifyMessage)
        return;
    // The source's order belongs to the source's message: the copy reads its
    // own clone's, with the two members this class changes carried over.
    KVATI_ORDER_DESC* own = m_notifyMessage->GetOrder(false);
    if (other.m_order != nullptr) {
        own->altPrice1 = other.m_order->altPrice1;
        own->clientCheckoutFlags = other.m_order->clientCheckoutFlags;
    }
    m_order = own;
}

void KVATPTradeConfirmInfo::cloneNotifyMessage(const KVATPNotifyMessage& m)
{
    m_notifyMessage.reset();
    KVATPMessage* clone = m.Clone();
    KVATPNotifyMessage* notify = dynamic_cast<KVATPNotifyMessage*>(clone);
    if (notify == nullptr)
        delete clone;
    m_notifyMessage.reset(notify);
}
