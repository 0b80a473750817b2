#pragma once
// KVATPAppReleaseInfo: what the release service says about an application's
// versions: the upgrade method, the version status, support links and texts,
// and two component version records (the installed and the required
// version). Its fields stand directly in the body of an application release
// message, and it converts to the interface descriptor
// KVATI_APP_RELEASE_INFO_DESC.
//
// A plain value, not synchronised. A filled descriptor points into the
// record's texts and is valid while the record lives unchanged.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/session/component_version_info.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPAppReleaseInfo : public KVATPFieldIds {
public:
    // Both codes 0, empty texts and version records.
    KVATPAppReleaseInfo();
    KVATPAppReleaseInfo(const KVATPAppReleaseInfo& other);
    KVATPAppReleaseInfo& operator=(const KVATPAppReleaseInfo& other);
    ~KVATPAppReleaseInfo();

    unsigned short getVersionStatus() const { return m_versionStatus; }
    unsigned short getUpgradeMethod() const { return m_upgradeMethod; }
    const KVATUString& getSupportURL() const { return m_supportURL; }
    const KVATUString& getSupportText() const { return m_supportText; }
    const KVATUString& getSupportSOSText() const { return m_supportSOSText; }
    const KVATPComponentVersionInfo& getCurrentVersion() const { return m_currentVersion; }
    const KVATPComponentVersionInfo& getRequiredVersion() const { return m_requiredVersion; }

    void setVersionStatus(unsigned short v) { m_versionStatus = v; }
    void setUpgradeMethod(unsigned short v) { m_upgradeMethod = v; }
    void setSupportURL(const KVATUString& v) { m_supportURL = v; }
    void setSupportText(const KVATUString& v) { m_supportText = v; }
    void setSupportSOSText(const KVATUString& v) { m_supportSOSText = v; }
    void setCurrentVersionInfo(const KVATPComponentVersionInfo& v) { m_currentVersion = v; }
    void setRequiredVersionInfo(const KVATPComponentVersionInfo& v) { m_requiredVersion = v; }

    // Writes UPGRADE_METHOD, VERSION_STATUS, the texts that are not empty and
    // both version records into the stream. No room throws KVATUException 10004.
    void serialise(KVATUByteStream& stream) const;
    // Stores one field of the record; false for a field that is not the record's.
    bool decodeField(const KVATPField& field);

    // Everything but the request id (the descriptor's first word), which is
    // the caller's; empty texts give null pointers.
    void fill(KVATI_APP_RELEASE_INFO_DESC& desc) const;
    // Nothing to free: the descriptor's texts belong to the record.
    void release(const KVATI_APP_RELEASE_INFO_DESC& desc) const;

private:
    uint16_t m_versionStatus = 0;
    uint16_t m_upgradeMethod = 0;
    KVATUString m_supportURL;
    KVATUString m_supportText;
    KVATUString m_supportSOSText;
    KVATPComponentVersionInfo m_currentVersion;
    KVATPComponentVersionInfo m_requiredVersion;
};
