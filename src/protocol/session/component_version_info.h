#pragma once
// KVATPComponentVersionInfo: one version of a component as the release
// service describes it (identity, version text and numbers, days the version
// remains usable, and its links, texts and files). It travels as one nested
// ByteStream field whose id the carrier chooses, and converts to the
// interface descriptor KVATI_COMPONENT_VERSION_DESC.
//
// A plain value, not synchronised. A filled descriptor points into the
// record's texts and is valid while the record lives unchanged.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPComponentVersionInfo : public KVATPFieldIds {
public:
    // Empty texts, zero numbers.
    KVATPComponentVersionInfo();
    KVATPComponentVersionInfo(const KVATPComponentVersionInfo& other);
    KVATPComponentVersionInfo& operator=(const KVATPComponentVersionInfo& other);
    ~KVATPComponentVersionInfo();

    const KVATUString& getIdent() const { return m_ident; }
    const KVATUString& getVersionInfo() const { return m_versionInfo; }
    unsigned int getFromVersion() const { return m_fromVersion; }
    unsigned int getToVersion() const { return m_toVersion; }
    unsigned short getDaysRemaining() const { return m_daysRemaining; }
    const KVATUString& getInfoURL() const { return m_infoURL; }
    const KVATUString& getSupportURL() const { return m_supportURL; }
    const KVATUString& getSupportText() const { return m_supportText; }
    const KVATUString& getSupportSOSText() const { return m_supportSOSText; }
    const KVATUString& getRepoFilename() const { return m_repoFilename; }
    const KVATUString& getClientFilename() const { return m_clientFilename; }
    unsigned int getFileType() const { return m_fileType; }

    void setIdent(const KVATUString& v) { m_ident = v; }
    void SetVersionInfo(const KVATUString& v) { m_versionInfo = v; }
    void setFromVersion(unsigned int v) { m_fromVersion = v; }
    void setToVersion(unsigned int v) { m_toVersion = v; }
    void setDaysRemaining(unsigned short v) { m_daysRemaining = v; }
    void setInfoURL(const KVATUString& v) { m_infoURL = v; }
    void setSupportURL(const KVATUString& v) { m_supportURL = v; }
    void setSupportText(const KVATUString& v) { m_supportText = v; }
    void setSupportSOSText(const KVATUString& v) { m_supportSOSText = v; }
    void setRepoFilename(const KVATUString& v) { m_repoFilename = v; }
    void setClientFilename(const KVATUString& v) { m_clientFilename = v; }
    void setFileType(unsigned int v) { m_fileType = v; }

    // Writes the record as one ByteStream field with the id: each text that
    // is not empty and each number that is not 0, in member order. An empty
    // record still writes the (empty) field. No room throws KVATUException 10004.
    void serialise(unsigned short fieldId, KVATUByteStream& stream) const;
    // Reads a ByteStream field's nested fields into the record (the id is not
    // checked); a field of any other type is ignored. A nested list that
    // cannot be read throws KVATUException.
    void decode(const KVATPField& field);

    // The descriptor in its order; empty texts give null pointers. The version
    // number is the to version when it is set, else the from version; the
    // previous version number is the from version when a to version is set.
    void fill(KVATI_COMPONENT_VERSION_DESC& desc) const;
    // Nothing to free: the descriptor's texts belong to the record.
    void release(const KVATI_COMPONENT_VERSION_DESC& desc) const;

private:
    // One nested field into its member; false for an id that is not the record's.
    bool decodeField(const KVATPField& field);

    KVATUString m_ident;
    KVATUString m_versionInfo;
    uint32_t m_fromVersion = 0;
    uint32_t m_toVersion = 0;
    uint16_t m_daysRemaining = 0;
    KVATUString m_infoURL;
    KVATUString m_supportURL;
    KVATUString m_supportText;
    KVATUString m_supportSOSText;
    KVATUString m_repoFilename;
    KVATUString m_clientFilename;
    uint32_t m_fileType = 0;
};
