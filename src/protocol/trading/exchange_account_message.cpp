/*
 * Builds, decodes and describes exchange-account requests and answers, and splits a long account
 * list over several answers. Both public constructors let the routable base write the route part
 * and then run PackBody for the command part. Reading goes the other way: a getter calls
 * EnsureFieldData, the fields reach DecodeFieldData one at a time, and the getter returns a member
 * filled there. FreeFieldData empties those same members, so nothing of an earlier decode is left.
 * getMessageList loops over the answer constructor and relies on the continued flag to tell a
 * reader that more messages follow.
 */
#include "protocol/trading/exchange_account_message.h"

#include "platform/console_output.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/command_description.h"
#include "utilities/wire/byte_stream.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Prints the half-open range of accounts one message took: `from` is its first index, `to` the
// index the next message starts at. Five accounts split after three give "[0] to [3]" and then
// "[3] to [5]".
void WriteRange(unsigned int from, unsigned int to)
{
    // With 32-bit numbers the text needs at most 45 characters and its zero, so it is not cut.
    char line[64];
    const int n = std::snprintf(line, sizeof line, "Serialised from [%u] to [%u]\n", from, to);
    // A negative result means formatting failed; cast to size_t it would become a huge length.
    if (n > 0)
        OMBXWriteOutput(OMBX_STANDARD_OUTPUT, line, static_cast<size_t>(n));
}

}  // namespace

KVATUMessage* KVATPExchangeAccountMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    // Running out of memory for the object gives null, not an exception, so the caller has to test
    // the result.
    return new (std::nothrow) KVATPExchangeAccountMessage();
}

KVATPExchangeAccountMessage::KVATPExchangeAccountMessage() { SetType(MESSAGE_TYPE); }

KVATPExchangeAccountMessage::KVATPExchangeAccountMessage(unsigned int command, const char* accountName,
                                                         const char* sessionId, const KVATPTSSessionId& ts,
                                                         unsigned int tsId)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    PackBody(command, accountName, nullptr);
}

KVATPExchangeAccountMessage::KVATPExchangeAccountMessage(unsigned int command, const char* accountName,
                                                         const KVATPStatusInfo& status, const char* sessionId,
                                                         const KVATPTSSessionId& ts, unsigned int tsId)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_NOTIFY, MESSAGE_TYPE, nullptr)
{
    PackBody(command, accountName, &status);
}

void KVATPExchangeAccountMessage::PackBody(unsigned int command, const char* accountName, const KVATPStatusInfo* status)
{
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(CMD, command) >> s;
    KVATPPackOptionalText(s, KVATPExchangeAccount::EXCH_ACCOUNT_NAME, accountName);
    if (status != nullptr)
        status->pack(s);
}

KVATPExchangeAccountMessage::~KVATPExchangeAccountMessage() = default;

// The flag carries no value: the decoder looks at its id alone, so its presence is the whole
// message.
void KVATPExchangeAccountMessage::SetContinuedFlag() { *this << KVATPField(CONTINUED_FLAG); }

bool KVATPExchangeAccountMessage::IsLastMessage()
{
    EnsureFieldData();
    return !m_continued;
}

unsigned int KVATPExchangeAccountMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const char* KVATPExchangeAccountMessage::GetAccountName()
{
    EnsureFieldData();
    return m_accountName;
}

const KVATPStatusInfo* KVATPExchangeAccountMessage::GetStatus()
{
    EnsureFieldData();
    return &m_status;
}

const KVATPExchangeAccountList* KVATPExchangeAccountMessage::GetAccountList()
{
    EnsureFieldData();
    return &m_accounts;
}

// Own fields come first, then the status, then the routable base; false means none of them took
// the field. A repeated command or name replaces the earlier one.
bool KVATPExchangeAccountMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case CONTINUED_FLAG: m_continued = true; return true;
    case KVATPExchangeAccount::EXCH_ACCOUNT_NAME: m_accountName = KVATPReadText(f); return true;
    case KVATPExchangeAccountList::EXCH_ACCOUNT_LIST:
        if (m_accounts.decode(f))
            return true;
        // A list field that the account list refuses is still offered to the status and the base.
        break;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    default: break;
    }
    return m_status.decode(f) || KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPExchangeAccountMessage::FreeFieldData()
{
    m_cmd = 0;
    // The name is borrowed from the message's body, so it is forgotten here, not freed.
    m_accountName = nullptr;
    m_status.clear();
    m_accounts.clear();
    m_continued = false;
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPExchangeAccountMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    return KVATPDescribeCommand(*this, level, m_cmd);
}

// ---------------------------------------------------------------- a list split over answers

KVTPtrSlist<KVATPMessage> KVATPExchangeAccountList::getMessageList(unsigned int command, const char* accountName,
                                                                   const char* sessionId, const KVATPTSSessionId& ts,
                                                                   unsigned int tsId) const
{
    const KVATPStatusInfo accepted;
    KVTPtrSlist<KVATPMessage> messages;
    const unsigned int count = entries();
    unsigned int from = 0;
    // `from` moves to where the last message stopped until `to` reaches the count.
    for (;;) {
        std::unique_ptr<KVATPExchangeAccountMessage> m(
            new KVATPExchangeAccountMessage(command, accountName, accepted, sessionId, ts, tsId));
        m->EndOfData();
        const unsigned int to = serialise(m->GetByteStream(), from);
        WriteRange(from, to);
        const bool last = to == count;
        // This holds just for an empty list, since a later round starts below `count`; the result
        // is then a series with no message at all.
        if (last && to == from)
            break;  // nothing left for this message
        // Set after the accounts are written, because only then is it known whether some remain.
        if (!last)
            m->SetContinuedFlag();
        messages.append(m.get());
        // Released after the append: if append throws, `m` still owns the message and frees it.
        m.release();
        if (last)
            break;
        from = to;
    }
    return messages;
}
