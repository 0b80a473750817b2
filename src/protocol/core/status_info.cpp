/*
 * Carries a status code and its text between the command descriptor, the wire fields and printed
 * output. Null text becomes empty on the way in, pack and decode mirror each other field by field,
 * and the three stream operators all print what asString builds.
 */
#include "protocol/core/status_info.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "utilities/logs/error_log.h"
#include "utilities/logs/trans_log.h"
#include "utilities/wire/byte_stream.h"

#include <ostream>

KVATPStatusInfo::KVATPStatusInfo(int code, const char* text) : m_code(code), m_text(text ? text : "") {}

KVATPStatusInfo::KVATPStatusInfo(int code, const KVATUString& text) : m_code(code), m_text(text) {}

KVATPStatusInfo::KVATPStatusInfo(const KVATI_CMD_STATUS_DESC& d) : KVATPStatusInfo(d.status, d.text) {}

KVATPStatusInfo::KVATPStatusInfo(const KVATI_CMD_STATUS_DESC* d)
    : KVATPStatusInfo(d ? d->status : 0, d ? d->text : nullptr)
{
}

void KVATPStatusInfo::clear()
{
    m_code = 0;
    m_text = "";
}

void KVATPStatusInfo::setText(const char* text) { m_text = text ? text : ""; }

void KVATPStatusInfo::fill(KVATI_CMD_STATUS_DESC& d) const
{
    d.status = m_code;
    d.text = m_text.c_str();
}

bool KVATPStatusInfo::decode(const KVATPField& f)
{
    // Code and text arrive as separate fields, so the caller offers them one at a time. As pack
    // omits an empty text, a reused object keeps its old text unless clear() runs first.
    switch (f.Id()) {
    case CMDSTATUS: m_code = f.ValueInt32Safe(); return true;
    case STATUSTEXT: m_text = f.ValueStringSafe(); return true;
    default: return false;
    }
}

void KVATPStatusInfo::pack(KVATUByteStream& s) const
{
    KVATPField(CMDSTATUS, static_cast<int>(m_code), KVATUField::Int32) >> s;
    if (hasText())
        KVATPField(STATUSTEXT, m_text.c_str(), KVATUField::String) >> s;
}

KVATUString KVATPStatusInfo::asString() const
{
    // The separator is added even when the text is empty, so the result then ends in ": ".
    KVATUString text(KVATPNameMap::StatusToString(m_code));
    text += ": ";
    text += m_text;
    return text;
}

std::ostream& operator<<(std::ostream& os, const KVATPStatusInfo& s) { return os << s.asString().c_str(); }

KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPStatusInfo& s) { return log << s.asString().c_str(); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPStatusInfo& s) { return log << s.asString().c_str(); }
