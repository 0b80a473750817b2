#include "protocol/session/ident_info.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"

KVATPIdentInfo::KVATPIdentInfo(const char* defaultText) : m_defaultText(defaultText != nullptr ? defaultText : "") {}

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

bool KVATPIdentInfo::decode(KVATPField& f)
{
    KVATUString* text = nullptr;
    uint32_t* number = nullptr;
    bool bufferText = false;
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
    case IP_ADDRESS: text = &m_sdkHostIPAddress; bufferText = true; break;
    case CONNECTED_SM: text = &m_sdkConnectedSM; bufferText = true; break;
    case PRIMARY_SM: text = &m_sdkPrimarySM; bufferText = true; break;
    case SECONDARY_SM: text = &m_sdkSecondarySM; bufferText = true; break;
    case PROXY_ADDRESS: text = &m_sdkProxyAddress; bufferText = true; break;
    default: return false;
    }
    // Reading enciphered bytes as text would give garbage; a plain field is left alone.
    f.Decrypt();
    if (number != nullptr)
        *number = f.ValueUInt32Safe();
    else if (bufferText)
        *text = KVATPTextOfField(f);
    else
        *text = f.ValueStringSafe();
    return true;
}
