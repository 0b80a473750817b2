#pragma once
// KVATPIdentInfo: the identification of a client. The application part
// (company, application, version, platform, operating system, version
// number, component type, build time, status and number) comes from the
// application when it opens its session; the library part (API version and
// build, platform, additional information, host address, the session
// managers and the proxy) the library fills about itself. The application
// part travels in every connect request, the whole record in the ident
// message.
//
// A text setter given a null text stores the record's default text, fixed
// at construction. A plain value, not synchronised: it belongs to one thread
// at a time. fieldIDs may be called from any thread.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <initializer_list>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPIdentInfo : public KVATPFieldIds {
public:
    // How some of its fields travel: IP_ADDRESS: Buffer (or String);
    // CONNECTED_SM: Buffer (or String); PRIMARY_SM: Buffer (or String);
    // SECONDARY_SM: Buffer (or String); PROXY_ADDRESS: Buffer (or String).

    // Every text empty, every number 0; the default text is `defaultText`
    // (empty for null).
    explicit KVATPIdentInfo(const char* defaultText = "");
    KVATPIdentInfo(const KVATPIdentInfo& other) = default;
    KVATPIdentInfo& operator=(const KVATPIdentInfo& other) = default;
    ~KVATPIdentInfo() = default;

    // The twenty identification field ids: IDENT_SDK_VERSION_ID,
    // IDENT_SDK_VERSION, IDENT_BUILD_DATE, IDENT_PLATFORM,
    // IDENT_ADDITIONAL_INFO, IP_ADDRESS, the four addresses 0xFB7D-0xFB80,
    // IDENT_COMPANY, IDENT_APPLICATION, IDENT_VERSION,
    // IDENT_APPLICATION_VERSION_ID, COMPONENT_TYPE, the build time, status and
    // number, USER_PLATFORM, USER_OS. Made once, on first use.
    static const KVTValSlist<int>& fieldIDs();

    // The five texts of the descriptor, in its order, into company,
    // application name, version, platform and operating system; a null text
    // stores the default text.
    void setExternalIdent(const KVATI_IDENTIFICATION_DESC& d);
    // setExternalIdent of the external part, then the version number, the
    // build time (null: the default text), the build status and number. The
    // component type is left as it is.
    void setInternalIdent(const KVATI_INTERNAL_IDENTIFICATION_DESC& d);
    // Clears the descriptor, then points each text at this record's text,
    // null where that is empty. The internal form's build time is always a
    // pointer (to "" when empty). The pointers are valid while this record
    // lives unchanged.
    void fill(KVATI_IDENTIFICATION_DESC& d) const;
    void fill(KVATI_INTERNAL_IDENTIFICATION_DESC& d) const;
    // Every text becomes the default text, every number 0.
    void clear();
    // Every empty text becomes `text` (null: nothing changes); the rest stays.
    void setEmptyStrings(const char* text);

    // Application part.
    const KVATUString& appCompany() const { return m_appCompany; }
    const KVATUString& appNameId() const { return m_appName; }
    const KVATUString& appVersionName() const { return m_appVersionName; }
    const KVATUString& appPlatform() const { return m_appPlatform; }
    const KVATUString& appOS() const { return m_appOS; }
    unsigned int appVersionNumber() const { return m_appVersionNumber; }
    unsigned int appComponentType() const { return m_appComponentType; }
    void appComponentType(unsigned int v) { m_appComponentType = v; }
    const KVATUString& appBuildTime() const { return m_appBuildTime; }
    unsigned int appBuildStatus() const { return m_appBuildStatus; }
    unsigned int appBuildNumber() const { return m_appBuildNumber; }

    // Library part.
    const KVATUString& sdkVersionName() const { return m_sdkVersionName; }
    void sdkVersionName(const KVATUString& v) { m_sdkVersionName = v; }
    void sdkVersionName(const char* v) { m_sdkVersionName = OrDefault(v); }
    const KVATUString& sdkBuildDate() const { return m_sdkBuildDate; }
    void sdkBuildDate(const KVATUString& v) { m_sdkBuildDate = v; }
    void sdkBuildDate(const char* v) { m_sdkBuildDate = OrDefault(v); }
    const KVATUString& sdkPlatform() const { return m_sdkPlatform; }
    void sdkPlatform(const KVATUString& v) { m_sdkPlatform = v; }
    const KVATUString& sdkAdditionalInfo() const { return m_sdkAdditionalInfo; }
    void sdkAdditionalInfo(const KVATUString& v) { m_sdkAdditionalInfo = v; }
    const KVATUString& sdkHostIPAddress() const { return m_sdkHostIPAddress; }
    void sdkHostIPAddress(const KVATUString& v) { m_sdkHostIPAddress = v; }
    const KVATUString& sdkConnectedSM() const { return m_sdkConnectedSM; }
    void sdkConnectedSM(const KVATUString& v) { m_sdkConnectedSM = v; }
    const KVATUString& sdkPrimarySM() const { return m_sdkPrimarySM; }
    void sdkPrimarySM(const KVATUString& v) { m_sdkPrimarySM = v; }
    void sdkPrimarySM(const char* v) { m_sdkPrimarySM = OrDefault(v); }
    const KVATUString& sdkSecondarySM() const { return m_sdkSecondarySM; }
    void sdkSecondarySM(const KVATUString& v) { m_sdkSecondarySM = v; }
    void sdkSecondarySM(const char* v) { m_sdkSecondarySM = OrDefault(v); }
    const KVATUString& sdkProxyAddress() const { return m_sdkProxyAddress; }
    void sdkProxyAddress(const KVATUString& v) { m_sdkProxyAddress = v; }
    unsigned int sdkVersionNumber() const { return m_sdkVersionNumber; }
    void sdkVersionNumber(unsigned int v) { m_sdkVersionNumber = v; }

    // Packs the application part at the stream's position, each field only
    // when its text is not empty or its number not 0, in this order:
    // IDENT_COMPANY, IDENT_APPLICATION, IDENT_VERSION, USER_PLATFORM, USER_OS,
    // IDENT_APPLICATION_VERSION_ID, COMPONENT_TYPE, IDENT_APPLICATION_BUILD_TIME,
    // the build status, APPLICATION_BUILD_NUMBER. Fails only as packing into
    // the stream does (KVATUException 10004).
    void serialiseApplicationIdent(KVATUByteStream& s) const;
    // serialiseApplicationIdent, then with the same rule the library part:
    // IDENT_SDK_VERSION_ID, IDENT_SDK_VERSION, IDENT_BUILD_DATE,
    // IDENT_PLATFORM, IDENT_ADDITIONAL_INFO, then IP_ADDRESS and the four
    // addresses 0xFB7D-0xFB80 as enciphered Buffers of the text and its zero.
    // A text too long for a field throws KVATUException 10004.
    void serialise(KVATUByteStream& s) const;
    // One of the twenty identification fields: its value into its member
    // (texts copied), true; any other id: false, nothing changed. Texts are
    // read from a String or from a Buffer (its bytes up to the first zero
    // byte within its length), numbers from any integer type; a field of
    // another type gives the empty text or 0. An enciphered field is
    // deciphered first.
    bool decode(KVATPField& f);

private:
    KVATUString OrDefault(const char* v) const { return v != nullptr ? KVATUString(v) : m_defaultText; }
    // Calls fn(KVATUString&) for every text member (the default text aside).
    template <class Fn>
    void ForEachText(Fn fn)
    {
        for (KVATUString* t :
             {&m_appCompany, &m_appName, &m_appVersionName, &m_appPlatform, &m_appOS, &m_appBuildTime,
              &m_sdkVersionName, &m_sdkBuildDate, &m_sdkPlatform, &m_sdkAdditionalInfo, &m_sdkHostIPAddress,
              &m_sdkConnectedSM, &m_sdkPrimarySM, &m_sdkSecondarySM, &m_sdkProxyAddress})
            fn(*t);
    }

    KVATUString m_appCompany;
    KVATUString m_appName;
    KVATUString m_appVersionName;
    KVATUString m_appPlatform;
    KVATUString m_appOS;
    uint32_t m_appVersionNumber = 0;
    uint32_t m_appComponentType = 0;
    KVATUString m_appBuildTime;
    uint32_t m_appBuildStatus = 0;
    uint32_t m_appBuildNumber = 0;
    KVATUString m_sdkVersionName;
    KVATUString m_sdkBuildDate;
    KVATUString m_sdkPlatform;
    KVATUString m_sdkAdditionalInfo;
    KVATUString m_sdkHostIPAddress;
    KVATUString m_sdkConnectedSM;
    KVATUString m_sdkPrimarySM;
    KVATUString m_sdkSecondarySM;
    KVATUString m_sdkProxyAddress;
    uint32_t m_sdkVersionNumber = 0;
    KVATUString m_defaultText;
};
