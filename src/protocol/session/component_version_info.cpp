#include "protocol/session/component_version_info.h"

#include "protocol/core/protocol_field.h"
#include "protocol/session/nested_fields.h"
#include "utilities/byte_stream.h"

namespace {

const char* TextOrNull(const KVATUString& s)
{
    return s.empty() ? nullptr : s.c_str();
}

void PackText(KVATUByteStream& s, unsigned short id, const KVATUString& text)
{
    if (!text.empty())
        KVATPField::String(id, text.c_str()) >> s;
}

void PackNumber(KVATUByteStream& s, unsigned short id, uint32_t value)
{
    if (value != 0)
        KVATPField::UInt32(id, value) >> s;
}

} // namespace

KVATPComponentVersionInfo::KVATPComponentVersionInfo() = default;
KVATPComponentVersionInfo::KVATPComponentVersionInfo(const KVATPComponentVersionInfo& other) = default;
KVATPComponentVersionInfo& KVATPComponentVersionInfo::operator=(const KVATPComponentVersionInfo& other) = default;
KVATPComponentVersionInfo::~KVATPComponentVersionInfo() = default;

void KVATPComponentVersionInfo::serialise(unsigned short fieldId, KVATUByteStream& stream) const
{
    KVATUByteStream nested;
    PackText(nested, IDENT_APPLICATION, m_ident);
    PackText(nested, VERSION, m_versionInfo);
    PackNumber(nested, VERSIONINT, m_fromVersion);
    PackNumber(nested, VERSIONINT, m_toVersion);
    if (m_daysRemaining != 0)
        KVATPField::UInt16(APP_VERSION_DAYS_LEFT, m_daysRemaining) >> nested;
    PackText(nested, APP_INFO_URL, m_infoURL);
    PackText(nested, SUPPORT_URL, m_supportURL);
    PackText(nested, SUPPORT_TEXT, m_supportText);
    PackText(nested, SUPPORT_SOS_TEXT, m_supportSOSText);
    PackText(nested, REPOSITORY_FILENAME, m_repoFilename);
    PackText(nested, FILENAME, m_clientFilename);
    PackNumber(nested, FILETYPE, m_fileType);
    KVATPField::DataBuffer(fieldId, nested, KVATUField::NotCompressed) >> stream;
}

void KVATPComponentVersionInfo::decode(const KVATPField& field)
{
    // Only a plain nested list is opened; the carrier undoes cipher and
    // compression before it hands the field on.
    KVATPForEachNestedField(field, [this](KVATPField& f) { decodeField(f); });
}

bool KVATPComponentVersionInfo::decodeField(const KVATPField& f)
{
    switch (f.Id()) {
    case IDENT_APPLICATION: m_ident = f.ValueStringSafe(); return true;
    case VERSION: m_versionInfo = f.ValueStringSafe(); return true;
    case VERSIONINT:
        // A record without from version carries its to version alone, which
        // is then read as the from version.
        if (m_fromVersion == 0)
            m_fromVersion = f.ValueUInt32Safe();
        else
            m_toVersion = f.ValueUInt32Safe();
        return true;
    case APP_VERSION_DAYS_LEFT: m_daysRemaining = f.ValueUInt16Safe(); return true;
    case APP_INFO_URL: m_infoURL = f.ValueStringSafe(); return true;
    case SUPPORT_URL: m_supportURL = f.ValueStringSafe(); return true;
    case SUPPORT_TEXT: m_supportText = f.ValueStringSafe(); return true;
    case SUPPORT_SOS_TEXT: m_supportSOSText = f.ValueStringSafe(); return true;
    case REPOSITORY_FILENAME: m_repoFilename = f.ValueStringSafe(); return true;
    case FILENAME: m_clientFilename = f.ValueStringSafe(); return true;
    case FILETYPE: m_fileType = f.ValueUInt32Safe(); return true;
    default: return false;
    }
}

void KVATPComponentVersionInfo::fill(KVATI_COMPONENT_VERSION_DESC& d) const
{
    d.ident = TextOrNull(m_ident);
    d.infoUrl = TextOrNull(m_infoURL);
    d.supportUrl = TextOrNull(m_supportURL);
    d.supportText = TextOrNull(m_supportText);
    d.supportSosText = TextOrNull(m_supportSOSText);
    d.repositoryFileName = TextOrNull(m_repoFilename);
    d.clientFileName = TextOrNull(m_clientFilename);
    d.fileType = m_fileType;
    d.versionText = TextOrNull(m_versionInfo);
    d.versionNumber = m_toVersion != 0 ? m_toVersion : m_fromVersion;
    d.previousVersionNumber = m_toVersion != 0 ? m_fromVersion : 0;
    d.daysRemaining = m_daysRemaining;
}

void KVATPComponentVersionInfo::release(const KVATI_COMPONENT_VERSION_DESC&) const {}
