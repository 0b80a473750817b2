/*
 * Moves a release record between its members, wire fields and the interface descriptor. Fields are
 * written in a fixed order but taken back one at a time in any order, so they can stand in a body
 * among fields of other kinds.
 */
#include "protocol/session/app_release_info.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

KVATPAppReleaseInfo::KVATPAppReleaseInfo() = default;
KVATPAppReleaseInfo::KVATPAppReleaseInfo(const KVATPAppReleaseInfo& other) = default;
KVATPAppReleaseInfo& KVATPAppReleaseInfo::operator=(const KVATPAppReleaseInfo& other) = default;
KVATPAppReleaseInfo::~KVATPAppReleaseInfo() = default;

void KVATPAppReleaseInfo::serialise(KVATUByteStream& stream) const
{
    // Both codes are written even when 0, whereas empty texts are left out. A missing field leaves
    // the member untouched on decoding, so decode into a fresh record or old texts remain.
    KVATPField::UInt16(UPGRADE_METHOD, m_upgradeMethod) >> stream;
    KVATPField::UInt16(VERSION_STATUS, m_versionStatus) >> stream;
    KVATPPackTextIfSet(stream, SUPPORT_URL, m_supportURL);
    KVATPPackTextIfSet(stream, SUPPORT_TEXT, m_supportText);
    KVATPPackTextIfSet(stream, SUPPORT_SOS_TEXT, m_supportSOSText);
    // Both versions share one layout; only the field id tells the current from the required one.
    m_currentVersion.serialise(APP_CURRENT_VERSION_INFO, stream);
    m_requiredVersion.serialise(APP_REQUIRED_VERSION_INFO, stream);
}

bool KVATPAppReleaseInfo::decodeField(const KVATPField& f)
{
    // A repeated text or code replaces the earlier one. False lets the calling message offer the
    // field elsewhere.
    switch (f.Id()) {
    case UPGRADE_METHOD: m_upgradeMethod = f.ValueUInt16Safe(); return true;
    case VERSION_STATUS: m_versionStatus = f.ValueUInt16Safe(); return true;
    case SUPPORT_URL: m_supportURL = f.ValueStringSafe(); return true;
    case SUPPORT_TEXT: m_supportText = f.ValueStringSafe(); return true;
    case SUPPORT_SOS_TEXT: m_supportSOSText = f.ValueStringSafe(); return true;
    case APP_CURRENT_VERSION_INFO: m_currentVersion.decode(f); return true;
    case APP_REQUIRED_VERSION_INFO: m_requiredVersion.decode(f); return true;
    default: return false;
    }
}

void KVATPAppReleaseInfo::fill(KVATI_APP_RELEASE_INFO_DESC& d) const
{
    m_currentVersion.fill(d.currentVersion);
    m_requiredVersion.fill(d.requiredVersion);
    d.upgradeMethod = m_upgradeMethod;
    d.versionStatus = m_versionStatus;
    d.supportUrl = KVATPTextOrNull(m_supportURL);
    d.supportText = KVATPTextOrNull(m_supportText);
    d.supportSosText = KVATPTextOrNull(m_supportSOSText);
}

void KVATPAppReleaseInfo::release(const KVATI_APP_RELEASE_INFO_DESC&) const {}
