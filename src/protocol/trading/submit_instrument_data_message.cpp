/*
 * Carries instrument data to a trading system, or back from it together with a status. Both public
 * constructors hand over to PackBody, which writes the command, the id, the status if there is
 * one, and the data as one nested field. Getters decode a received message on demand, and
 * DecodeFieldData offers each field to this class, then to the status, then to the routable base.
 * The nested data is read with the help of m_kept, which lives as long as the message.
 */
#include "protocol/trading/submit_instrument_data_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPSubmitInstrumentDataMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPSubmitInstrumentDataMessage();
}

KVATPSubmitInstrumentDataMessage::KVATPSubmitInstrumentDataMessage() { SetType(MESSAGE_TYPE); }

// The posting form: route type TS_POST and no status.
KVATPSubmitInstrumentDataMessage::KVATPSubmitInstrumentDataMessage(unsigned int cmd, unsigned int tradingSystem,
                                                                   const KVATPTSSessionId& ts, const char* sessionId,
                                                                   const char* user, unsigned int id,
                                                                   const KVATPInstrumentDataDesc& data)
    : KVATPRoutableMessage(sessionId, ts, tradingSystem, TS_POST, MESSAGE_TYPE, user)
{
    PackBody(cmd, id, nullptr, data);
}

// The notifying form: route type TS_NOTIFY, with the status packed between the id and the data.
KVATPSubmitInstrumentDataMessage::KVATPSubmitInstrumentDataMessage(unsigned int cmd, const KVATPStatusInfo& status,
                                                                   unsigned int tradingSystem,
                                                                   const KVATPTSSessionId& ts, const char* sessionId,
                                                                   const char* user, unsigned int id,
                                                                   const KVATPInstrumentDataDesc& data)
    : KVATPRoutableMessage(sessionId, ts, tradingSystem, TS_NOTIFY, MESSAGE_TYPE, user)
{
    PackBody(cmd, id, &status, data);
}

KVATPSubmitInstrumentDataMessage::~KVATPSubmitInstrumentDataMessage() = default;

void KVATPSubmitInstrumentDataMessage::PackBody(unsigned int cmd, unsigned int id, const KVATPStatusInfo* status,
                                                const KVATPInstrumentDataDesc& data)
{
    *this << KVATPField::UInt32(CMD, cmd);
    *this << KVATPField::UInt32(ID, id);
    if (status != nullptr) {
        // The status packs itself straight into the byte stream, so EndOfData has to come before
        // GetByteStream is used.
        EndOfData();
        status->pack(GetByteStream());
    }
    // The nested field is written even if the data packs no fields, so INSTRUMENT_DATA is part of
    // every message built here.
    KVATUByteStream nested;
    data.pack(nested);
    *this << KVATPField(INSTRUMENT_DATA, nested, KVATUField::NotCompressed);
}

unsigned int KVATPSubmitInstrumentDataMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATPStatusInfo& KVATPSubmitInstrumentDataMessage::GetCmdStatus()
{
    EnsureFieldData();
    return m_status;
}

unsigned int KVATPSubmitInstrumentDataMessage::GetId()
{
    EnsureFieldData();
    return m_id;
}

// The reference is not const, but changes made through it touch only the decoded copy, not the
// fields in the message, and FreeFieldData discards them.
KVATPInstrumentDataDesc& KVATPSubmitInstrumentDataMessage::GetInstrumentData()
{
    EnsureFieldData();
    return m_data;
}

bool KVATPSubmitInstrumentDataMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    // The kept bytes are a member, not a local, so that what m_data takes from the list may
    // outlast this call.
    case INSTRUMENT_DATA: try { KVATPForEachListField(f, m_kept, [this](const KVATPField& g) { m_data.decode(g); });
        } catch (const KVATUException&) {
            // Broken inside: the fields before the break stand (the error is
            // on record), and decoding goes on with the next field.
        }
        return true;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    case ID: m_id = KVATPReadNumber(f); return true;
    default: break;
    }
    if (m_status.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPSubmitInstrumentDataMessage::FreeFieldData()
{
    // The data goes before m_kept, so it never refers to kept bytes that are already gone.
    m_data.clear();
    m_status.clear();
    m_cmd = 0;
    m_id = 0;
    m_kept.clear();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPSubmitInstrumentDataMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    const RouteType rt = GetRouteType();
    // The two public constructors set only these route types; for any other, the fixed text
    // replaces the command.
    if (rt != TS_POST && rt != TS_NOTIFY)
        return KVATUString(" [Unexpected route type]");
    KVATUString text(KVATPNameMap::SystemCommandToString(m_cmd));
    // Level 2 adds the status text and then the id between spaces, so id 7 ends the text with " 7
    // ".
    if (level == Level2) {
        text += m_status.asString();
        KVATUString id;
        OMBXFormatString(id, " %d ", static_cast<int>(m_id));
        text += id;
    }
    return text;
}
