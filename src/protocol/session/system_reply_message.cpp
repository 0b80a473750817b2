#include "protocol/session/system_reply_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/errors/errors.h"

#include <new>

KVATUMessage* KVATPSystemReplyMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPSystemReplyMessage();
}

KVATPSystemReplyMessage::KVATPSystemReplyMessage() { SetType(MESSAGE_TYPE); }

KVATPSystemReplyMessage::KVATPSystemReplyMessage(unsigned int command, const KVATPStatusInfo& status,
                                                 unsigned int tradingSystem)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::UInt32(CMD, command);
    KVATUByteStream packed;
    status.pack(packed);
    KVATPAppendFields(*this, packed);
    *this << KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, tradingSystem);
}

KVATPSystemReplyMessage::~KVATPSystemReplyMessage() = default;

void KVATPSystemReplyMessage::AddTradingSystem(const KVATPTradingSystemDetails& details)
{
    *this << KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, details.tradingSystemId);
    if (!details.description.empty())
        *this << KVATPField::String(KVATPTradingSystemDetails::TS_DESC, details.description.c_str());
    *this << KVATPField::String(KVATPTradingSystemDetails::TS_SOURCE, details.source.c_str());
    KVATUByteStream features;
    details.featureSetInfo.serialise(features, KVATPFeatureInfo::FEATURE_SET);
    KVATPAppendFields(*this, features);
}

unsigned int KVATPSystemReplyMessage::GetCmd()
{
    EnsureFieldData();
    return m_command;
}

const KVATPStatusInfo& KVATPSystemReplyMessage::GetStatusInfo() const
{
    EnsureFieldData();
    return m_status;
}

KVTPtrSlist<KVATPTradingSystemDetails>& KVATPSystemReplyMessage::GetTradingSystems()
{
    EnsureFieldData();
    return m_tradingSystems;
}

unsigned int KVATPSystemReplyMessage::GetNumTradingSystems() const
{
    EnsureFieldData();
    return m_tradingSystems.count;
}

void KVATPSystemReplyMessage::FreeFieldData()
{
    m_command = 0;
    m_status.clear();
    m_tradingSystems.clearAndDestroy();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPSystemReplyMessage::GetFieldData()
{
    // Every decoding starts from the initial values, so no record is held twice.
    DecodeEachField([&](KVATPField& f) {
        KVATPTradingSystemDetails* last = m_tradingSystems.tail ? m_tradingSystems.tail->value : nullptr;
        switch (f.Id()) {
        case CMD: m_command = f.ValueUInt32Safe(); return;
        case KVATPTradingSystemDetails::TS_ID: {
            KVATPTradingSystemDetails* details = new KVATPTradingSystemDetails();
            details->tradingSystemId = f.ValueUInt32Safe();
            try {
                m_tradingSystems.append(details);
            } catch (...) {
                delete details;
                throw;
            }
            return;
        }
        case KVATPTradingSystemDetails::TS_DESC:
            if (last != nullptr) {
                last->description = f.ValueStringSafe();
                return;
            }
            break;
        case KVATPTradingSystemDetails::TS_SOURCE:
            if (last != nullptr) {
                last->source = f.ValueStringSafe();
                return;
            }
            break;
        case KVATPFeatureInfo::FEATURE_SET:
            if (last != nullptr) {
                last->featureSetInfo.decode(f);
                return;
            }
            break;
        default:
            if (m_status.decode(f))
                return;
            break;
        }
        // Not taken, or a trading system's field before any TS_ID.
        if (!CheckField(f))
            KVATPProtocol::LogUnexpectedFieldWarning("KVATPSystemReplyMessage::GetFieldData", f.Id());
    });
}
