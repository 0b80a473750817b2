/*
 * Builds the reply to a connect request and decodes it on the other side. The constructor packs
 * the fields that each reply carries, and the setters append optional ones to the body without
 * touching the members. Getters call EnsureFieldData first; GetFieldData then spreads the fields
 * over plain members, small descriptors made on demand, and two lists read from nested fields. The
 * descriptors and lists belong to the message, and the default instrument descriptor points into
 * the market data list, so both have to be refreshed and released together. FreeFieldData returns
 * all of this to its initial state.
 */
#include "protocol/session/connect_reply_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

const char* const kBadParameters = "Bad parameters for connect reply message";
// Stored as a bare pointer in the instrument descriptor. Being a literal, it outlives every
// message and must not be freed.
const char* const kDefaultInstrumentName = "Default";
constexpr unsigned int kStatusCommand = KVATPSystemCommand::STATUS;

}  // namespace

KVATUMessage* KVATPConnectReplyMessage::CreateInstance(unsigned short type)
{
    // The type is checked but not passed on; the constructor sets MESSAGE_TYPE itself. The result
    // is null when memory runs out.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPConnectReplyMessage();
}

KVATPConnectReplyMessage::KVATPConnectReplyMessage() { SetType(MESSAGE_TYPE); }

KVATPConnectReplyMessage::KVATPConnectReplyMessage(unsigned int command, KVATI_CMD_STATUS_DESC* const status,
                                                   const char* sessionId, const KVATPTSSessionId& tsSessionId,
                                                   unsigned int tsId, const char* username,
                                                   unsigned int tradeControlFlags)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // Tested before the first append, so a refused call packs nothing. Status and user name may be
    // null: a null status is sent as CMDSTATUS 0 without a STATUSTEXT.
    if (sessionId == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    *this << KVATPField::UInt32(CMD, command);
    *this << KVATPField::Int32(CMDSTATUS, status != nullptr ? status->status : 0);
    if (status != nullptr && status->text != nullptr)
        *this << KVATPField::String(STATUSTEXT, status->text);
    // The trading session id writes its own fields into this message. GetFieldData gathers the id
    // again from EXT_TS_SESSIONID and TS_SESSIONID.
    tsSessionId.Serialise(*this);
    *this << KVATPField::String(SESSIONID, sessionId);
    *this << KVATPField::UInt32(TS_ID, tsId);
    *this << KVATPField::UInt32(TRADE_CONTROL_FLAGS, tradeControlFlags);
    // Without this field the receiver's user name stays null, and Describe falls back to the
    // session id.
    if (username != nullptr)
        *this << KVATPField::String(USERNAME, username);
}

KVATPConnectReplyMessage::~KVATPConnectReplyMessage() = default;

// ---------------------------------------------------------------- setters

void KVATPConnectReplyMessage::SetInternalTradingProperties(unsigned int p)
{
    // Zero is left out because the receiver's member starts at 0 anyway. It also means that a call
    // with 0 does not take back an earlier non-zero value: that field is already in the body.
    if (p != 0)
        *this << KVATPField::UInt32(TS_INTERNAL_PROPERTIES, p);
}

void KVATPConnectReplyMessage::SetExternalTradingProperties(unsigned int p)
{
    if (p != 0)
        *this << KVATPField::UInt32(TS_PROPERTIES, p);
}

// Sent even when 0, unlike the properties above.
void KVATPConnectReplyMessage::SetTradingPref(unsigned int p) { *this << KVATPField::UInt32(TRADE_PREF, p); }

void KVATPConnectReplyMessage::SetTradingPref2(unsigned int p) { *this << KVATPField::UInt32(TRADE_PREF2, p); }

void KVATPConnectReplyMessage::SetExchangeInfo(const KVATI_EXCHANGE_INFO_DESC& info)
{
    // The two halves are independent. With exchange id 5 and permissions 0 only EXCHANGE_ID is
    // sent, and the receiver gets a descriptor holding 5 and 0; with both 0 nothing is sent and
    // GetExchangeInfo answers null.
    if (info.exchangeId != 0)
        *this << KVATPField::UInt32(EXCHANGE_ID, info.exchangeId);
    if (info.exchangePermissions != 0)
        *this << KVATPField::UInt32(EXCHANGE_PERMISSIONS, info.exchangePermissions);
}

void KVATPConnectReplyMessage::SetCheckoutBusinessInfo(const KVATI_CHECKOUT_BUSINESS_INFO_DESC& info)
{
    // Both names are sent or neither. Empty texts do pass here, whereas the overload taking
    // KVATUString treats an empty name as missing.
    if (info.businessName == nullptr || info.businessShortName == nullptr)
        return;
    *this << KVATPField::String(BUSINESS_NAME, info.businessName);
    *this << KVATPField::String(BUSINESS_SHORTNAME, info.businessShortName);
}

void KVATPConnectReplyMessage::SetCheckoutBusinessInfo(const KVATUString& name, const KVATUString& shortName)
{
    // A KVATUString cannot be null, so emptiness marks a missing name here.
    if (name.empty() || shortName.empty())
        return;
    *this << KVATPField::String(BUSINESS_NAME, name.c_str());
    *this << KVATPField::String(BUSINESS_SHORTNAME, shortName.c_str());
}

void KVATPConnectReplyMessage::SetDefaultMarketData(const KVTValSlist<KVATPField>& fields)
{
    // The fields are written to a stream of their own in list order and travel as one field. An
    // empty list still sends INSTRUMENT_DATA, but the receiver makes no descriptor from it. The
    // list must stay uncompressed, since GetFieldData unpacks only a plain nested list.
    KVATUByteStream nested;
    for (const KVSListNode<KVATPField>* n = fields.head; n != nullptr; n = n->next)
        n->value >> nested;
    *this << KVATPField(INSTRUMENT_DATA, nested, KVATUField::NotCompressed);
}

void KVATPConnectReplyMessage::SetTradeSettings(const KVATPTradeSettings& settings)
{
    KVATUByteStream packed;
    settings.serialise(packed);
    KVATPAppendFields(*this, packed);
}

// One field for each call. The receiver collects them in order, with duplicates and zeros kept.
void KVATPConnectReplyMessage::AddInstType(unsigned int type) { *this << KVATPField::UInt32(TS_INST_TYPE, type); }

void KVATPConnectReplyMessage::SetDisconnectFlags(unsigned int flags)
{
    if (flags != 0)
        *this << KVATPField::UInt32(DISCONNECT_FLAGS, flags);
}

void KVATPConnectReplyMessage::SetDominantCCYList(const KVTValSlist<KVATUString>& currencies)
{
    // Same packing as the market data, but a second call has another effect: the receiver replaces
    // the earlier currencies instead of adding to them.
    KVATUByteStream nested;
    for (const KVSListNode<KVATUString>* n = currencies.head; n != nullptr; n = n->next)
        KVATPField::String(CURRENCY, n->value.c_str()) >> nested;
    *this << KVATPField(DOMINANT_CCY_LIST, nested, KVATUField::NotCompressed);
}

void KVATPConnectReplyMessage::SetMinOutrightTime(unsigned int t)
{
    if (t != 0)
        *this << KVATPField::UInt32(MIN_OUTRIGHT_TIME, t);
}

void KVATPConnectReplyMessage::SetTickerGroup(const char* group)
{
    // Null leaves the field out; an empty group is sent.
    if (group != nullptr)
        *this << KVATPField::String(TICKER_GROUP, group);
}

void KVATPConnectReplyMessage::SetTradeModifyFlags(unsigned int flags)
{
    if (flags != 0)
        *this << KVATPField::UInt32(TRADE_MODIFY_FLAGS, flags);
}

// ---------------------------------------------------------------- getters

unsigned int KVATPConnectReplyMessage::GetCmd()
{
    EnsureFieldData();
    return m_command;
}

const KVATI_CMD_STATUS_DESC* KVATPConnectReplyMessage::GetCmdStatus() const
{
    // The address of a member, so never null. Its text is null when no STATUSTEXT was decoded.
    EnsureFieldData();
    return &m_cmdStatus;
}

const char* KVATPConnectReplyMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

const KVATPTSSessionId& KVATPConnectReplyMessage::GetTradingSessionId() const
{
    EnsureFieldData();
    return m_tsSessionId;
}

unsigned int KVATPConnectReplyMessage::GetTradingSystem() const
{
    EnsureFieldData();
    return m_tsId;
}

const char* KVATPConnectReplyMessage::GetUsername() const
{
    EnsureFieldData();
    return m_username;
}

unsigned int KVATPConnectReplyMessage::GetTradeFlags() const
{
    EnsureFieldData();
    return m_tradeControlFlags;
}

unsigned int KVATPConnectReplyMessage::GetInternalTradingProperties() const
{
    EnsureFieldData();
    return m_internalProperties;
}

unsigned int KVATPConnectReplyMessage::GetExternalTradingProperties() const
{
    EnsureFieldData();
    return m_externalProperties;
}

unsigned int KVATPConnectReplyMessage::GetDisconnectFlags() const
{
    EnsureFieldData();
    return m_disconnectFlags;
}

unsigned int KVATPConnectReplyMessage::GetTradingPref() const
{
    EnsureFieldData();
    return m_tradePref;
}

unsigned int KVATPConnectReplyMessage::GetTradingPref2() const
{
    EnsureFieldData();
    return m_tradePref2;
}

unsigned int KVATPConnectReplyMessage::GetMinOutrightTime() const
{
    EnsureFieldData();
    return m_minOutrightTime;
}

const char* KVATPConnectReplyMessage::GetTickerGroup() const
{
    EnsureFieldData();
    return m_tickerGroup;
}

unsigned int KVATPConnectReplyMessage::GetTradeModifyFlags() const
{
    EnsureFieldData();
    return m_tradeModifyFlags;
}

const KVATPTradeSettings& KVATPConnectReplyMessage::GetTradeSettings() const
{
    EnsureFieldData();
    return m_tradeSettings;
}

const KVTValSlist<KVATUString>& KVATPConnectReplyMessage::GetDominantCCYList() const
{
    EnsureFieldData();
    return m_currencies;
}

const KVATI_EXCHANGE_INFO_DESC* KVATPConnectReplyMessage::GetExchangeInfo() const
{
    // Null unless EXCHANGE_ID or EXCHANGE_PERMISSIONS was decoded. The message keeps ownership:
    // the caller must not delete the descriptor, nor use it after FreeFieldData.
    EnsureFieldData();
    return m_exchangeInfo.get();
}

const KVATI_CHECKOUT_BUSINESS_INFO_DESC* KVATPConnectReplyMessage::GetCheckoutBusinessInfo() const
{
    EnsureFieldData();
    return m_checkoutInfo.get();
}

const KVATI_INSTRUMENT_DATA_DESC* KVATPConnectReplyMessage::GetDefaultInstrumentData() const
{
    // Null when no nested market data field was read. The descriptor's field array belongs to
    // m_defaultMarketData, so the pointer and all it leads to end with FreeFieldData or a new
    // decoding.
    EnsureFieldData();
    return m_defaultInstrumentData.get();
}

int KVATPConnectReplyMessage::GetNumTSInstTypes() const
{
    EnsureFieldData();
    return static_cast<int>(m_instTypes.size());
}

const unsigned int* KVATPConnectReplyMessage::GetTSInstTypes() const
{
    EnsureFieldData();
    // Null is answered explicitly because data() of an empty vector need not be null. Read the
    // array together with GetNumTSInstTypes, which gives its length.
    return m_instTypes.empty() ? nullptr : m_instTypes.data();
}

unsigned int KVATPConnectReplyMessage::GetTSInstType(int index) const
{
    EnsureFieldData();
    // An index out of range answers 0, which a peer may also have sent as a type; compare the
    // index with GetNumTSInstTypes to tell the two apart.
    if (index < 0 || static_cast<size_t>(index) >= m_instTypes.size())
        return 0;
    return m_instTypes[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- decoding

void KVATPConnectReplyMessage::FreeFieldData()
{
    m_command = 0;
    m_cmdStatus = KVATI_CMD_STATUS_DESC{0, nullptr};
    m_sessionId = nullptr;
    m_tsSessionId = KVATPTSSessionId();
    m_tsId = 0;
    m_username = nullptr;
    m_tradeControlFlags = 0;
    m_internalProperties = 0;
    m_externalProperties = 0;
    m_disconnectFlags = 0;
    m_tradePref = 0;
    m_tradePref2 = 0;
    // This vector grows by push_back during decoding, so without clearing it a second decoding
    // would list each type twice.
    m_instTypes.clear();
    m_exchangeInfo.reset();
    m_tradeSettings = KVATPTradeSettings();
    m_checkoutInfo.reset();
    // Goes before the market data list below, because its field pointer leads into that list's
    // array.
    m_defaultInstrumentData.reset();
    m_currencies.clear();
    m_minOutrightTime = 0;
    m_tickerGroup = nullptr;
    m_tradeModifyFlags = 0;
    m_defaultMarketData.reset();
    // Comes last: the text pointers above may lead into data that the base releases, and they are
    // null by now.
    KVATPNamedMessage::FreeFieldData();
}

void KVATPConnectReplyMessage::DecodeInstrumentData(const KVATPField& f)
{
    // A second INSTRUMENT_DATA adds to the same list. Appending may move the
    // list's array, so the descriptor is aimed at it again also when a
    // malformed nested field ends the walk.
    try {
        KVATPForEachNestedField(f, [&](KVATPField& g) { m_defaultMarketData.append(g); });
    } catch (...) {
        ExportInstrumentData();
        throw;
    }
    ExportInstrumentData();
}

void KVATPConnectReplyMessage::ExportInstrumentData()
{
    // With nothing appended no descriptor is made, so GetDefaultInstrumentData keeps answering
    // null for an empty list.
    if (m_defaultMarketData.numFields() == 0)
        return;
    // Made once and then reused, so a second INSTRUMENT_DATA updates the descriptor in place. The
    // count and array pointer are taken anew each time, since both may have changed with the
    // appends.
    if (!m_defaultInstrumentData)
        m_defaultInstrumentData.reset(new KVATI_INSTRUMENT_DATA_DESC{});
    unsigned int count = 0;
    KVATI_FIELD_DESC* fields = m_defaultMarketData.exportList(count, false, false);
    m_defaultInstrumentData->name = kDefaultInstrumentName;
    // The trading system as far as decoded: 0 when TS_ID comes later in the body.
    m_defaultInstrumentData->tradingSystemId = m_tsId;
    m_defaultInstrumentData->numFields = static_cast<uint16_t>(count);
    m_defaultInstrumentData->fields = fields;
}

void KVATPConnectReplyMessage::DecodeCurrencies(const KVATPField& f)
{
    // A later list replaces an earlier one. If a malformed nested field ends the walk with an
    // exception, the currencies read up to there stay in the list.
    m_currencies.clear();
    KVATPForEachNestedField(f, [&](KVATPField& g) {
        // Other ids, other wire types and null texts are passed over without an error. A list of
        // CURRENCY "EUR", a CURRENCY sent as a number and CURRENCY "USD" gives EUR and USD. Each
        // text is copied into a string of its own.
        if (g.Id() == CURRENCY && g.Type() == KVATUField::String && g.Data().str != nullptr)
            m_currencies.append(KVATUString(g.Data().str));
    });
}

void KVATPConnectReplyMessage::GetFieldData()
{
    // Every decoding starts from the initial values, so nothing is held twice.
    unsigned int idWord = 0;
    // The two session id words can arrive in either order, or only one of them. They are held in
    // locals starting at 0 and joined by the second function given to DecodeEachField, outside the
    // cases for single fields.
    unsigned int legacyWord = 0;
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case CMD: m_command = f.ValueUInt32Safe(); break;
            // Read as signed, matching the Int32 that the constructor packs, so a negative status
            // keeps its sign.
            case CMDSTATUS: m_cmdStatus.status = f.ValueInt32Safe(); break;
            case TS_ID: m_tsId = f.ValueUInt32Safe(); break;
            case TRADE_CONTROL_FLAGS: m_tradeControlFlags = f.ValueUInt32Safe(); break;
            case TS_INTERNAL_PROPERTIES: m_internalProperties = f.ValueUInt32Safe(); break;
            case TS_PROPERTIES: m_externalProperties = f.ValueUInt32Safe(); break;
            case DISCONNECT_FLAGS: m_disconnectFlags = f.ValueUInt32Safe(); break;
            case TRADE_PREF: m_tradePref = f.ValueUInt32Safe(); break;
            case TRADE_PREF2: m_tradePref2 = f.ValueUInt32Safe(); break;
            case MIN_OUTRIGHT_TIME: m_minOutrightTime = f.ValueUInt32Safe(); break;
            // By the wire type: Int16 sign-extended, UInt16 zero-extended, the
            // 32-bit types as they are, anything else 0.
            case TRADE_MODIFY_FLAGS: m_tradeModifyFlags = f.ValueUInt32Safe(); break;
            case STATUSTEXT: m_cmdStatus.text = f.ValueStringSafe(); break;
            case SESSIONID: m_sessionId = f.ValueStringSafe(); break;
            case USERNAME: m_username = f.ValueStringSafe(); break;
            case TICKER_GROUP: m_tickerGroup = f.ValueStringSafe(); break;
            case KVATPTSSessionId::EXT_TS_SESSIONID: idWord = f.ValueUInt32Safe(); break;
            case KVATPTSSessionId::TS_SESSIONID: legacyWord = f.ValueUInt32Safe(); break;
            // Repeats add up here, whereas a repeated scalar field such as TS_ID simply overwrites
            // the earlier value.
            case TS_INST_TYPE: m_instTypes.push_back(f.ValueUInt32Safe()); break;
            case EXCHANGE_ID:
            case EXCHANGE_PERMISSIONS:
                // Whichever of the two ids comes first makes the descriptor, zeroed by the braces,
                // and the other then fills its half. A value that never arrives therefore reads as
                // 0.
                if (!m_exchangeInfo)
                    m_exchangeInfo.reset(new KVATI_EXCHANGE_INFO_DESC{});
                if (f.Id() == EXCHANGE_ID)
                    m_exchangeInfo->exchangeId = f.ValueUInt32Safe();
                else
                    m_exchangeInfo->exchangePermissions = f.ValueUInt32Safe();
                break;
            case BUSINESS_NAME:
            case BUSINESS_SHORTNAME:
                // Our setters send both names, but a body with only one is accepted. The other
                // name then stays null, so a caller has to test each.
                if (!m_checkoutInfo)
                    m_checkoutInfo.reset(new KVATI_CHECKOUT_BUSINESS_INFO_DESC{});
                if (f.Id() == BUSINESS_NAME)
                    m_checkoutInfo->businessName = f.ValueStringSafe();
                else
                    m_checkoutInfo->businessShortName = f.ValueStringSafe();
                break;
            case KVATPTradeSettings::TRADE_SETTINGS:
                if (!m_tradeSettings.decode(f))
                    CheckField(f);
                break;
            // Only a plain nested list holds fields; anything else is skipped.
            case INSTRUMENT_DATA:
                if (KVATPIsNestedList(f))
                    DecodeInstrumentData(f);
                else
                    CheckField(f);
                break;
            case DOMINANT_CCY_LIST:
                if (KVATPIsNestedList(f))
                    DecodeCurrencies(f);
                else
                    CheckField(f);
                break;
            // Ids not known here change no member.
            default: CheckField(f); break;
            }
        },
        [&] { m_tsSessionId.Reset(idWord, legacyWord); });
}

KVATUString KVATPConnectReplyMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1: text = KVATPNameMap::SystemCommandToString(m_command); break;
    case Level2: {
        if (m_command == kStatusCommand)
            OMBXFormatString(text, "Status : %s", KVATPNameMap::StatusToString(kStatusCommand));
        else
            text = KVATPNameMap::SystemCommandToString(m_command);
        KVATUString part;
        if (m_username != nullptr)
            OMBXFormatString(part, " User %s", KVATPNameMap::GetPrintString(m_username));
        else if (m_sessionId != nullptr)
            OMBXFormatString(part, " Session %s", KVATPNameMap::GetPrintString(m_sessionId));
        // The user name takes precedence over the session id; with neither, the part is empty and
        // adds nothing. For user "u1" and trading system 7 the text goes on with " User u1 TS 7 "
        // and the trade control flags.
        text += part;
        if (m_tsId != 0) {
            OMBXFormatString(part, " TS %u", m_tsId);
            text += part;
        }
        text += " ";
        text += KVATPNameMap::TradeControlFlagsToString(m_tradeControlFlags, false);
        // A zero status adds nothing, not even a STATUSTEXT that was received.
        if (m_cmdStatus.status != 0) {
            const char* statusText = KVATPNameMap::StatusToString(m_cmdStatus.status);
            // A status without a known name is skipped, but its text is still printed: with
            // "refused" as the text, the line then ends in " :refused".
            if (statusText != nullptr && statusText[0] != '\0') {
                text += " ";
                text += statusText;
            }
            if (m_cmdStatus.text != nullptr) {
                text += " :";
                text += m_cmdStatus.text;
            }
        }
        break;
    }
    case Level3: OMBXFormatString(text, "%s TS:%u", KVATPNameMap::GetPrintString(m_sessionId), m_tsId); break;
    default: text = GetName(false); break;
    }
    return text;
}
