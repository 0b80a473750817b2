// The members of two trading values that write into or keep a notify
// message: the instrument's updates and copies into a notify, and the trade
// confirmation's own clone of the notify that carried it (made here, with
// how the confirmation copies, reads and deletes it). They are defined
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
    other.forEachValue(
        [&](const KVATPFieldValue& v) { changed = (m_fullImage ? update(v) : update(v, m)) || changed; });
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

void KVATPTradeConfirmInfo::cloneNotifyMessage(const KVATPNotifyMessage& m)
{
    static const NotifyHandling handling{
        [](const KVATPNotifyMessage& original) -> KVATPNotifyMessage* {
            KVATPMessage* clone = original.Clone();
            KVATPNotifyMessage* notify = dynamic_cast<KVATPNotifyMessage*>(clone);
            if (notify == nullptr)
                delete clone;
            return notify;
        },
        [](KVATPNotifyMessage& notify) { return notify.GetOrder(false); },
        [](KVATPNotifyMessage* notify) { delete notify; },
    };
    m_notifyMessage.reset();
    m_notifyMessage = {handling.clone(m), NotifyDeleter{&handling}};
}
