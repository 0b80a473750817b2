/*
 * Packs a whole identification into the message body and reads one back by offering each received
 * field to an identification record. The constructor that takes an identification writes fields
 * only. The decoded members are filled by GetFieldData, which the getters and Describe reach
 * through EnsureFieldData, and the stream operator through GetIdentInfo.
 */
#include "protocol/session/ident_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/wire/byte_stream.h"

#include <new>
#include <ostream>

KVATUMessage* KVATPIdentMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPIdentMessage();
}

KVATPIdentMessage::KVATPIdentMessage() { SetType(MESSAGE_TYPE); }

KVATPIdentMessage::KVATPIdentMessage(const KVATPIdentInfo& ident) : KVATPNamedMessage(MESSAGE_TYPE)
{
    // The fields are packed into a separate stream first, so a text too long for a field throws
    // from serialise before this message has received any of them.
    KVATUByteStream packed;
    ident.serialise(packed);
    KVATPAppendFields(*this, packed);
}

KVATPIdentMessage::~KVATPIdentMessage() = default;

const KVATPIdentInfo& KVATPIdentMessage::GetIdentInfo() const
{
    EnsureFieldData();
    return m_ident;
}

unsigned int KVATPIdentMessage::GetRequestId() const
{
    EnsureFieldData();
    return m_requestId;
}

void KVATPIdentMessage::FreeFieldData()
{
    m_ident.clear();
    m_requestId = 0;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPIdentMessage::GetFieldData()
{
    // The order of the tests matters: an id that the identification accepts never reaches
    // CheckField, and the warning is logged only when both decline the field.
    DecodeEachField([&](KVATPField& f) {
        if (f.Id() == IDENT_REQUEST_ID)
            m_requestId = KVATPNumberOfField(f);
        else if (!m_ident.decode(f) && !CheckField(f))
            KVATPProtocol::LogUnexpectedFieldWarning("Ident Message: ", f.Id());
    });
}

KVATUString KVATPIdentMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1: text = m_ident.appNameId(); break;
    case Level2:
        OMBXFormatString(text, "Company %s Application %s (%s) API Version %s", m_ident.appCompany().c_str(),
                         m_ident.appNameId().c_str(), m_ident.appVersionName().c_str(),
                         m_ident.sdkVersionName().c_str());
        break;
    case Level3: break;
    default: text = GetName(false); break;
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, KVATPIdentMessage& m)
{
    const KVATPIdentInfo& i = m.GetIdentInfo();
    os << "\tApplication   " << i.appNameId() << "\n";
    os << "\tCompany       " << i.appCompany() << "\n";
    // Hexadecimal is written without a prefix, so version number 26 appears as (1a). Switching
    // back to decimal keeps the base from leaking into what the caller writes next.
    os << "\tVersion       " << i.appVersionName() << "(" << std::hex << i.appVersionNumber() << std::dec << ")\n";
    os << "\tPlatform      " << i.appPlatform() << "\n";
    os << "\tOS            " << i.appOS() << "\n";
    os << "\tAPI Version   " << i.sdkVersionName() << "(" << std::hex << i.sdkVersionNumber() << std::dec << ")\n";
    os << "\tAPI BuildDate " << i.sdkBuildDate() << "\n";
    os << "\tAPI Platform  " << i.sdkPlatform() << "\n";
    if (!i.sdkAdditionalInfo().empty())
        os << "\tAPI Other Info  " << i.sdkAdditionalInfo() << "\n";
    return os;
}
