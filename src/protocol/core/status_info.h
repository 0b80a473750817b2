#pragma once
// KVATPStatusInfo: the status of a command as replies and notifications carry
// it, a signed status code and a free text. It converts to and from the
// interface's KVATI_CMD_STATUS_DESC, packs itself as the fields CMDSTATUS and
// STATUSTEXT and decodes itself from them. It is a plain value, used by one
// thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>

class KVATPField;
class KVATUByteStream;
class KVATUErrLog;
class KVATUTransLog;

class OMBX_EXPORT KVATPStatusInfo : public KVATPFieldIds {
public:
    KVATPStatusInfo() = default;  // code 0, empty text
    // A null text gives the empty text.
    KVATPStatusInfo(int code, const char* text);
    KVATPStatusInfo(int code, const KVATUString& text);
    explicit KVATPStatusInfo(const KVATI_CMD_STATUS_DESC& d);
    // A null descriptor gives code 0 and the empty text.
    explicit KVATPStatusInfo(const KVATI_CMD_STATUS_DESC* d);
    KVATPStatusInfo(const KVATPStatusInfo&) = default;
    KVATPStatusInfo& operator=(const KVATPStatusInfo&) = default;
    ~KVATPStatusInfo() = default;

    void clear();
    // The code (signed on the wire, answered unsigned as the callers expect).
    unsigned int getState() const { return static_cast<unsigned int>(m_code); }
    void setState(int code) { m_code = code; }
    const KVATUString& getText() const { return m_text; }
    void setText(const char* text);  // null means empty
    void setText(const KVATUString& text) { m_text = text; }
    bool hasText() const { return m_text.length() != 0; }

    // Writes the code and a pointer to this object's text (never null) into
    // `d`; the pointer stays valid while this object lives unchanged.
    void fill(KVATI_CMD_STATUS_DESC& d) const;
    // CMDSTATUS sets the code and STATUSTEXT copies the text (true); any other
    // field changes nothing (false).
    bool decode(const KVATPField& f);
    // Packs CMDSTATUS, then STATUSTEXT when the text is not empty.
    void pack(KVATUByteStream& s) const;
    // The code's display name, ": ", then the text.
    KVATUString asString() const;

private:
    int32_t m_code = 0;
    KVATUString m_text;
};

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPStatusInfo& s);
OMBX_EXPORT KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPStatusInfo& s);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPStatusInfo& s);
