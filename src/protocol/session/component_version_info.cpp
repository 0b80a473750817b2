/*
 * Converts a version record between three forms: its members, one nested ByteStream field, and the
 * interface descriptor. serialise gathers the set members in a stream of their own and wraps that
 * as a single field; decode opens such a field and passes each nested one to decodeField. Unset
 * members are not sent, so the reader relies on the initial values of a fresh record. fill only
 * lends pointers to the record's texts.
 */
#include "protocol/session/component_version_info.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

KVATPComponentVersionInfo::KVATPComponentVersionInfo() = default;
KVATPComponentVersionInfo::KVATPComponentVersionInfo(const KVATPComponentVersionInfo& other) = default;
KVATPComponentVersionInfo& KVATPComponentVersionInfo::operator=(const KVATPComponentVersionInfo& other) = default;
KVATPComponentVersionInfo::~KVATPComponentVersionInfo() = default;

void KVATPComponentVersionInfo::serialise(unsigned short fieldId, KVATUByteStream& stream) const
{
    KVATUByteStream nested;
    KVATPPackTextIfSet(nested, IDENT_APPLICATION, m_ident);
    KVATPPackTextIfSet(nested, VERSION, m_versionInfo);
    // Both versions go out under the same id and are told apart by order alone, so the from
    // version must be packed first. From 5 and to 7 are read back as 5, then 7.
    KVATPPackNumberIfSet(nested, VERSIONINT, m_fromVersion);
    KVATPPackNumberIfSet(nested, VERSIONINT, m_toVersion);
    if (m_daysRemaining != 0)
        KVATPField::UInt16(APP_VERSION_DAYS_LEFT, m_daysRemaining) >> nested;
    KVATPPackTextIfSet(nested, APP_INFO_URL, m_infoURL);
    KVATPPackTextIfSet(nested, SUPPORT_URL, m_supportURL);
    KVATPPackTextIfSet(nested, SUPPORT_TEXT, m_supportText);
    KVATPPackTextIfSet(nested, SUPPORT_SOS_TEXT, m_supportSOSText);
    KVATPPackTextIfSet(nested, REPOSITORY_FILENAME, m_repoFilename);
    KVATPPackTextIfSet(nested, FILENAME, m_clientFilename);
    KVATPPackNumberIfSet(nested, FILETYPE, m_fileType);
    // Sent uncompressed, as decode opens only a plain nested list.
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
    d.ident = KVATPTextOrNull(m_ident);
    d.infoUrl = KVATPTextOrNull(m_infoURL);
    d.supportUrl = KVATPTextOrNull(m_supportURL);
    d.supportText = KVATPTextOrNull(m_supportText);
    d.supportSosText = KVATPTextOrNull(m_supportSOSText);
    d.repositoryFileName = KVATPTextOrNull(m_repoFilename);
    d.clientFileName = KVATPTextOrNull(m_clientFilename);
    d.fileType = m_fileType;
    d.versionText = KVATPTextOrNull(m_versionInfo);
    // From 5 and to 7 give version 7 and previous version 5. A lone to version 7 comes back from
    // the wire as from version 7, yet gives the same result in either form: version 7, previous
    // version 0.
    d.versionNumber = m_toVersion != 0 ? m_toVersion : m_fromVersion;
    d.previousVersionNumber = m_toVersion != 0 ? m_fromVersion : 0;
    d.daysRemaining = m_daysRemaining;
}

void KVATPComponentVersionInfo::release(const KVATI_COMPONENT_VERSION_DESC&) const {}
