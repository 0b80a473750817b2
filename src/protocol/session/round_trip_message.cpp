/*
 * Builds and decodes a timing probe made of a send time and its milliseconds. The sending
 * constructor stores both values in members and also appends them as fields, then sets the flags
 * that ask for an echoing acknowledgement. On a received probe the getters and Describe call
 * EnsureFieldData first, so the fields are decoded when first needed.
 */
#include "protocol/session/round_trip_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"

#include <new>

KVATUMessage* KVATPRoundTripMessage::CreateInstance(unsigned short type)
{
    // A wrong type does not stop the build, and it is not passed on: the constructor sets
    // MESSAGE_TYPE itself.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPRoundTripMessage();
}

KVATPRoundTripMessage::KVATPRoundTripMessage() { SetType(MESSAGE_TYPE); }

KVATPRoundTripMessage::KVATPRoundTripMessage(int32_t sendTime, unsigned short milliSeconds)
    : KVATPNamedMessage(MESSAGE_TYPE), m_sendTime(sendTime), m_milliSeconds(milliSeconds)
{
    *this << KVATPField::DateTime(SENDTIME, static_cast<long>(sendTime));
    *this << KVATPField::UInt16(MILLISECS, milliSeconds);
    // OR keeps header flags that are already set.
    SetFlags(static_cast<unsigned char>(GetFlags() | ACK_REQUESTED | ACK_ECHOES_DATA));
}

KVATPRoundTripMessage::~KVATPRoundTripMessage() = default;

int32_t KVATPRoundTripMessage::GetSendTime() const
{
    EnsureFieldData();
    return m_sendTime;
}

unsigned int KVATPRoundTripMessage::GetMilliSeconds() const
{
    EnsureFieldData();
    return m_milliSeconds;
}

void KVATPRoundTripMessage::FreeFieldData()
{
    // Zeroed so that a field absent from the next decode reads as 0, not as the earlier value.
    m_sendTime = 0;
    m_milliSeconds = 0;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPRoundTripMessage::GetFieldData()
{
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case SENDTIME: m_sendTime = static_cast<int32_t>(KVATPNumberOfField(f)); break;
            // Keeps the low 16 bits, the width the constructor writes: 65,541 would become 5.
            case MILLISECS: m_milliSeconds = KVATPNumberOfField(f) & 0xFFFFu; break;
            default:
                if (!CheckField(f))
                    KVATPProtocol::LogUnexpectedFieldWarning("KVATPRoundTripMessage::GetFieldData", f.Id());
                break;
            }
        },
        nullptr, FieldRestore::AsReceived);
}

KVATUString KVATPRoundTripMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1: text = "Ping"; break;
    case Level2:
        OMBXFormatString(text, "Send Time %d.%-4d", static_cast<int>(m_sendTime), static_cast<int>(m_milliSeconds));
        break;
    case Level3: break;
    default: text = GetName(false); break;
    }
    return text;
}
