/*
 * Holds the identification of an application and of the SDK under it, and converts it between
 * descriptor structs and protocol fields. The setters take a descriptor in and the fill methods
 * give one back; serialise packs the members as fields, and decode takes one received field at a
 * time. clear and setEmptyStrings treat the text members alike through ForEachText. The same 20
 * ids stand in fieldIDs, in the two serialise methods and in decode, so a new field has to be
 * added to all of these places.
 */
#include "protocol/session/ident_info.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>

// A null default counts as an empty text. The default is just stored here; clear is what writes it
// into the text members.
KVATPIdentInfo::KVATPIdentInfo(const char* defaultText) : m_defaultText(defaultText != nullptr ? defaultText : "") {}

const KVTValSlist<int>& KVATPIdentInfo::fieldIDs()
{
    // Built once, before any caller sees it; never changed afterwards.
    static const KVTValSlist<int> ids = [] {
        // The language runs this initialiser once even when several threads arrive together, so
        // the shared list can be returned by reference without a lock.
        KVTValSlist<int> l;
        for (int id : {IDENT_SDK_VERSION_ID,
                       IDENT_SDK_VERSION,
                       IDENT_BUILD_DATE,
                       IDENT_PLATFORM,
                       IDENT_ADDITIONAL_INFO,
                       IP_ADDRESS,
                       CONNECTED_SM,
                       PRIMARY_SM,
                       SECONDARY_SM,
                       PROXY_ADDRESS,
                       IDENT_COMPANY,
                       IDENT_APPLICATION,
                       IDENT_VERSION,
                       IDENT_APPLICATION_VERSION_ID,
                       COMPONENT_TYPE,
                       IDENT_APPLICATION_BUILD_TIME,
                       IDENT_APPLICATION_BUILD_STATUS,
                       APPLICATION_BUILD_NUMBER,
                       USER_PLATFORM,
                       USER_OS})
            l.append(id);
        return l;
    }();
    return ids;
}

// Replaces these five application texts alone; the version number, build details, component type
// and SDK members keep what they held.
void KVATPIdentInfo::setExternalIdent(const KVATI_IDENTIFICATION_DESC& d)
{
    m_appCompany = OrDefault(d.company);
    m_appName = OrDefault(d.applicationName);
    m_appVersionName = OrDefault(d.applicationVersion);
    m_appPlatform = OrDefault(d.platform);
    m_appOS = OrDefault(d.operatingSystem);
}

void KVATPIdentInfo::setInternalIdent(const KVATI_INTERNAL_IDENTIFICATION_DESC& d)
{
    // The external part is nested in the internal descriptor, so the same code takes it. Neither
    // setter touches m_appComponentType, which changes through decode and clear.
    setExternalIdent(d.identification);
    m_appVersionNumber = d.applicationVersionNumber;
    m_appBuildTime = OrDefault(d.buildTime);
    m_appBuildStatus = d.buildStatus;
    m_appBuildNumber = d.buildNumber;
}

void KVATPIdentInfo::fill(KVATI_IDENTIFICATION_DESC& d) const
{
    // Gives zero or null to whatever is not assigned below. It works on raw bytes, so the
    // descriptor must stay a plain struct.
    std::memset(&d, 0, sizeof d);
    d.company = KVATPTextOrNull(m_appCompany);
    d.applicationName = KVATPTextOrNull(m_appName);
    d.applicationVersion = KVATPTextOrNull(m_appVersionName);
    d.platform = KVATPTextOrNull(m_appPlatform);
    d.operatingSystem = KVATPTextOrNull(m_appOS);
}

void KVATPIdentInfo::fill(KVATI_INTERNAL_IDENTIFICATION_DESC& d) const
{
    // Must come before the nested fill: afterwards it would wipe the five texts just written.
    std::memset(&d, 0, sizeof d);
    fill(d.identification);
    d.applicationVersionNumber = m_appVersionNumber;
    // Points into m_appBuildTime, so the descriptor is good only while this object lives and that
    // text is unchanged. An empty build time comes out as "", never as null.
    d.buildTime = m_appBuildTime.c_str();
    d.buildStatus = m_appBuildStatus;
    d.buildNumber = m_appBuildNumber;
}

void KVATPIdentInfo::clear()
{
    // The lambda assigns from this local copy, so the value stays the same however ForEachText
    // walks the members.
    const KVATUString dflt = m_defaultText;
    // Texts go back to the default, not to empty. After a clear with a default such as "n/a",
    // setEmptyStrings finds nothing to fill.
    ForEachText([&](KVATUString& t) { t = dflt; });
    m_appVersionNumber = 0;
    m_appComponentType = 0;
    m_appBuildStatus = 0;
    m_appBuildNumber = 0;
    m_sdkVersionNumber = 0;
}

void KVATPIdentInfo::setEmptyStrings(const char* text)
{
    if (text == nullptr)
        return;
    // Fills gaps only: a text that is already set, the default included, is kept.
    ForEachText([&](KVATUString& t) {
        if (t.empty())
            t = text;
    });
}

// Kept apart from serialise so that the application's part can be packed without the SDK's.
void KVATPIdentInfo::serialiseApplicationIdent(KVATUByteStream& s) const
{
    KVATPPackTextIfSet(s, IDENT_COMPANY, m_appCompany);
    KVATPPackTextIfSet(s, IDENT_APPLICATION, m_appName);
    KVATPPackTextIfSet(s, IDENT_VERSION, m_appVersionName);
    KVATPPackTextIfSet(s, USER_PLATFORM, m_appPlatform);
    KVATPPackTextIfSet(s, USER_OS, m_appOS);
    KVATPPackNumberIfSet(s, IDENT_APPLICATION_VERSION_ID, m_appVersionNumber);
    KVATPPackNumberIfSet(s, COMPONENT_TYPE, m_appComponentType);
    KVATPPackTextIfSet(s, IDENT_APPLICATION_BUILD_TIME, m_appBuildTime);
    KVATPPackNumberIfSet(s, IDENT_APPLICATION_BUILD_STATUS, m_appBuildStatus);
    KVATPPackNumberIfSet(s, APPLICATION_BUILD_NUMBER, m_appBuildNumber);
}

void KVATPIdentInfo::serialise(KVATUByteStream& s) const
{
    // The application's fields come first, then the SDK's.
    serialiseApplicationIdent(s);
    KVATPPackNumberIfSet(s, IDENT_SDK_VERSION_ID, m_sdkVersionNumber);
    KVATPPackTextIfSet(s, IDENT_SDK_VERSION, m_sdkVersionName);
    KVATPPackTextIfSet(s, IDENT_BUILD_DATE, m_sdkBuildDate);
    KVATPPackTextIfSet(s, IDENT_PLATFORM, m_sdkPlatform);
    KVATPPackTextIfSet(s, IDENT_ADDITIONAL_INFO, m_sdkAdditionalInfo);
    // These five texts, the host, session manager and proxy addresses, are packed enciphered,
    // unlike the ones above; decode undoes this with its Decrypt call.
    KVATPPackEncipheredTextIfSet(s, IP_ADDRESS, m_sdkHostIPAddress);
    KVATPPackEncipheredTextIfSet(s, CONNECTED_SM, m_sdkConnectedSM);
    KVATPPackEncipheredTextIfSet(s, PRIMARY_SM, m_sdkPrimarySM);
    KVATPPackEncipheredTextIfSet(s, SECONDARY_SM, m_sdkSecondarySM);
    KVATPPackEncipheredTextIfSet(s, PROXY_ADDRESS, m_sdkProxyAddress);
}

// Writes just the member that belongs to this field. A member whose field never arrives keeps its
// old value, so an object used again needs a clear first.
bool KVATPIdentInfo::decode(KVATPField& f)
{
    // Each case below sets exactly one of these two pointers. A new case must do so too, because a
    // null `number` is taken to mean that `text` is set.
    KVATUString* text = nullptr;
    uint32_t* number = nullptr;
    switch (f.Id()) {
    case IDENT_COMPANY: text = &m_appCompany; break;
    case IDENT_APPLICATION: text = &m_appName; break;
    case IDENT_VERSION: text = &m_appVersionName; break;
    case USER_PLATFORM: text = &m_appPlatform; break;
    case USER_OS: text = &m_appOS; break;
    case IDENT_APPLICATION_VERSION_ID: number = &m_appVersionNumber; break;
    case COMPONENT_TYPE: number = &m_appComponentType; break;
    case IDENT_APPLICATION_BUILD_TIME: text = &m_appBuildTime; break;
    case IDENT_APPLICATION_BUILD_STATUS: number = &m_appBuildStatus; break;
    case APPLICATION_BUILD_NUMBER: number = &m_appBuildNumber; break;
    case IDENT_SDK_VERSION: text = &m_sdkVersionName; break;
    case IDENT_BUILD_DATE: text = &m_sdkBuildDate; break;
    case IDENT_PLATFORM: text = &m_sdkPlatform; break;
    case IDENT_ADDITIONAL_INFO: text = &m_sdkAdditionalInfo; break;
    case IDENT_SDK_VERSION_ID: number = &m_sdkVersionNumber; break;
    case IP_ADDRESS: text = &m_sdkHostIPAddress; break;
    case CONNECTED_SM: text = &m_sdkConnectedSM; break;
    case PRIMARY_SM: text = &m_sdkPrimarySM; break;
    case SECONDARY_SM: text = &m_sdkSecondarySM; break;
    case PROXY_ADDRESS: text = &m_sdkProxyAddress; break;
    // Leaves before Decrypt, so a field that is not ours is still untouched when the caller gets
    // it back.
    default: return false;
    }
    // Reading enciphered bytes as text would give garbage; a plain field is left alone.
    f.Decrypt();
    // The pointer chosen above selects the conversion: COMPONENT_TYPE is read as a number,
    // IDENT_COMPANY as text.
    if (number != nullptr)
        *number = KVATPNumberOfField(f);
    else
        *text = KVATPTextOfField(f);
    return true;
}
