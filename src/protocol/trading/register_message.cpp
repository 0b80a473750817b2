/*
 * Carries two kinds of registration: a trading system's own, and a trader's that runs through a
 * broker. The sending constructors append fields to the message; the getters first make sure that
 * the received fields are decoded and then answer from members. The first message walks its fields
 * itself in GetFieldData, while the broker message supplies DecodeFieldData and leaves the walk to
 * the routable base. FreeFieldData in both resets the members before the base releases its part.
 */
#include "protocol/trading/register_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/enciphered_names.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

// ---------------------------------------------------------------- register

KVATUMessage* KVATPRegisterMessage::CreateInstance(unsigned short type)
{
    // Unlike the broker message below, a wrong type is only recorded here and the message is still
    // built, so callers can't take a non-null result as proof that the type was 9.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPRegisterMessage();
}

KVATPRegisterMessage::KVATPRegisterMessage() { SetType(MESSAGE_TYPE); }

KVATPRegisterMessage::KVATPRegisterMessage(unsigned int tradingSystem, const char* source)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
    // A null source writes no field at all, and the receiver's GetSource then answers null. An
    // empty source is still sent.
    if (source != nullptr)
        *this << KVATPField::String(TS_SOURCE, source);
}

KVATPRegisterMessage::~KVATPRegisterMessage() = default;

unsigned int KVATPRegisterMessage::GetTradingSystem() const
{
    EnsureFieldData();
    return m_tradingSystem;
}

const char* KVATPRegisterMessage::GetSource() const
{
    EnsureFieldData();
    return m_source;
}

void KVATPRegisterMessage::FreeFieldData()
{
    // The source is a pointer into the field data, not a copy, so it has to be dropped along with
    // that data or GetSource would answer a stale address.
    m_tradingSystem = 0;
    m_source = nullptr;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPRegisterMessage::GetFieldData()
{
    // The first callable gets each field and the second closes the walk. Ids other than the two
    // known here go to CheckField, so they are not silently dropped in this function.
    DecodeEachField(
        [this](KVATPField& f) {
            if (f.Id() == TS_ID)
                m_tradingSystem = KVATPReadNumber(f);
            else if (f.Id() == TS_SOURCE)
                m_source = KVATPReadText(f);
            else
                CheckField(f);
        },
        [this] { EndOfData(); });
}

KVATUString KVATPRegisterMessage::Describe(DescribeLevel_e level)
{
    // The members are read directly below, so decoding must come first; otherwise an untouched
    // message would show id 0 and no source.
    EnsureFieldData();
    const char* source = KVATPNameMap::GetPrintString(m_source);
    KVATUString text;
    switch (level) {
    case Level1: text = source; break;
    case Level2:
        // The cast matches the %d in the format, which reads its argument as an int.
        OMBXFormatString(text, "Trading System %d Source %s", static_cast<int>(m_tradingSystem), source);
        break;
    case Level3: break;
    default: text = GetName(false); break;
    }
    return text;
}

// ---------------------------------------------------------------- register broker

KVATUMessage* KVATPRegisterBrokerMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPRegisterBrokerMessage();
}

KVATPRegisterBrokerMessage::KVATPRegisterBrokerMessage() { SetType(MESSAGE_TYPE); }

KVATPRegisterBrokerMessage::KVATPRegisterBrokerMessage(unsigned int cmd, const char* sessionId,
                                                       const KVATPTSSessionId& tsSessionId, unsigned int tradingSystem,
                                                       const KVATPUserInfo& trader, const char* brokerUsername,
                                                       const char* brokerFullName, const KVATPIdentInfo& brokerIdent)
    : KVATPRoutableMessage(sessionId, tsSessionId, tradingSystem, TS_POST, MESSAGE_TYPE, nullptr)
{
    *this << KVATPField::UInt32(CMD, cmd);
    // The user, status and identification records write themselves to a byte stream, not to a
    // message. Their fields are therefore gathered here in sending order and appended in one go at
    // the end.
    KVATUByteStream fields;
    trader.serialise(fields);
    if (brokerUsername != nullptr)
        KVATPField::String(BROKERID, brokerUsername) >> fields;
    // The name is written with the flag that tells the reader it is enciphered. DecodeFieldData
    // takes unflagged bytes as plain text, so writing and reading must change together.
    if (brokerFullName != nullptr)
        KVATPEncipheredNameField(BROKER_FULLNAME, brokerFullName, KVATPNameFlag::Flagged) >> fields;
    brokerIdent.serialiseApplicationIdent(fields);
    KVATPAppendFields(*this, fields);
}

KVATPRegisterBrokerMessage::KVATPRegisterBrokerMessage(unsigned int cmd, const char* sessionId,
                                                       const KVATPTSSessionId& tsSessionId, unsigned int tradingSystem,
                                                       const KVATPStatusInfo& status, const KVATPUserInfo& trader)
    : KVATPRoutableMessage(sessionId, tsSessionId, tradingSystem, TS_NOTIFY, MESSAGE_TYPE, nullptr)
{
    *this << KVATPField::Byte(DESTINATION, USER_LIST);
    *this << KVATPField::UInt32(CMD, cmd);
    // Same gathering as in the request, but with a status in front of the trader and no broker
    // fields. A receiver of this form finds a null broker user name and an empty full name.
    KVATUByteStream fields;
    status.pack(fields);
    trader.serialise(fields);
    KVATPAppendFields(*this, fields);
}

KVATPRegisterBrokerMessage::~KVATPRegisterBrokerMessage() = default;

unsigned int KVATPRegisterBrokerMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATPStatusInfo& KVATPRegisterBrokerMessage::GetCmdStatus()
{
    EnsureFieldData();
    return m_status;
}

const KVATPUserInfo& KVATPRegisterBrokerMessage::GetTraderInfo()
{
    EnsureFieldData();
    return m_trader;
}

const KVATPIdentInfo& KVATPRegisterBrokerMessage::GetIdent()
{
    EnsureFieldData();
    return m_brokerIdent;
}

const char* KVATPRegisterBrokerMessage::GetBrokerUsername()
{
    EnsureFieldData();
    return m_brokerUsername;
}

const char* KVATPRegisterBrokerMessage::GetBrokerFullName()
{
    EnsureFieldData();
    // This points into the message's own string, which FreeFieldData replaces; a caller that needs
    // the name for longer must copy it.
    return m_brokerFullName.c_str();
}

void KVATPRegisterBrokerMessage::FreeFieldData()
{
    // Each decoded member goes back to its starting value, so a field missing from the next
    // decoding can't show what an earlier one left behind. The broker's user name is only a
    // pointer into the field data and is nulled before the base runs.
    m_cmd = 0;
    m_status.clear();
    m_trader = KVATPUserInfo();
    m_brokerFullName = KVATUString();
    m_brokerIdent = KVATPIdentInfo();
    m_brokerUsername = nullptr;
    KVATPRoutableMessage::FreeFieldData();
}

bool KVATPRegisterBrokerMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case BROKERID: m_brokerUsername = KVATPReadText(f); return true;
    // A flagged buffer reaches here deciphered; unflagged bytes are plain.
    case BROKER_FULLNAME: m_brokerFullName = KVATPReadEncipheredName(f, KVATPUnflaggedName::Plain); return true;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    default:
        // The first record that accepts the field ends the search, so the order decides who gets
        // an id that two of them would know. The routing base comes last.
        return m_trader.decode(f) || m_brokerIdent.decode(f) || m_status.decode(f) ||
               KVATPRoutableMessage::DecodeFieldData(f);
    }
}

KVATUString KVATPRegisterBrokerMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // GetCmd is used for its side effect as well: it decodes the message, and the trader and
    // broker members are read directly after it.
    const unsigned int cmd = GetCmd();
    const char* trader = m_trader.getUserName().c_str();
    KVATUString text;
    // The route type tells the two forms apart. A request looks its command up among the user
    // commands and names the broker; any other route uses the system commands and leaves the
    // broker out, as the reply doesn't carry one.
    if (GetRouteType() == TS_POST)
        OMBXFormatString(text, "%s Broker [%s] Trader [%s]", KVATPNameMap::UserCommandToString(cmd),
                         KVATPNameMap::GetPrintString(m_brokerUsername), trader);
    else
        OMBXFormatString(text, "%s Trader [%s]", KVATPNameMap::SystemCommandToString(cmd), trader);
    return text;
}
