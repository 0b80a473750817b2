#pragma once
// KVATPTradingSessionInfo: the calendar state of a trading system's trading
// session over KVATI_TRADING_SESSION_INFO_DESC: business dates, session start
// and end, session state. Packed as eight flat UInt32 fields, always; the
// trading-system id never travels (the message carrying the info sets it).
//
// A plain value, used by one thread at a time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>

class KVATPField;
class KVATUByteStream;
class KVATUErrLog;
class KVATUTransLog;

class OMBX_EXPORT KVATPTradingSessionInfo : public KVATPFieldIds {
public:
    KVATPTradingSessionInfo() : m_info() {}  // all 0
    KVATPTradingSessionInfo(const KVATPTradingSessionInfo& other) = default;
    KVATPTradingSessionInfo& operator=(const KVATPTradingSessionInfo& other) = default;

    void clear() { m_info = KVATI_TRADING_SESSION_INFO_DESC(); }

    unsigned int getTradingSystemId() const { return m_info.tradingSystemId; }
    void setTradingSystemId(unsigned int v) { m_info.tradingSystemId = v; }
    unsigned int getBusinessDate() const { return m_info.businessDate; }
    void setBusinessDate(unsigned int v) { m_info.businessDate = v; }
    unsigned int getNextBusinessDate() const { return m_info.nextBusinessDate; }
    void setNextBusinessDate(unsigned int v) { m_info.nextBusinessDate = v; }
    unsigned int getNextBusinessDate2() const { return m_info.nextBusinessDate2; }
    void setNextBusinessDate2(unsigned int v) { m_info.nextBusinessDate2 = v; }
    unsigned int getSessionStartDate() const { return m_info.sessionStartDate; }
    void setSessionStartDate(unsigned int v) { m_info.sessionStartDate = v; }
    unsigned int getSessionStartTime() const { return m_info.sessionStartTime; }
    void setSessionStartTime(unsigned int v) { m_info.sessionStartTime = v; }
    unsigned int getSessionEndDate() const { return m_info.sessionEndDate; }
    void setSessionEndDate(unsigned int v) { m_info.sessionEndDate = v; }
    unsigned int getSessionEndTime() const { return m_info.sessionEndTime; }
    void setSessionEndTime(unsigned int v) { m_info.sessionEndTime = v; }
    unsigned int getSessionState() const { return m_info.sessionState; }
    void setSessionState(unsigned int v) { m_info.sessionState = v; }

    void fill(KVATI_TRADING_SESSION_INFO_DESC& out) const { out = m_info; }
    // One of the eight fields sets its value (true); anything else false.
    bool decode(const KVATPField& f);
    // BUSINESS_DATE, NEXT_BUSINESS_DATE, NEXT_BUSINESS_DATE_2,
    // SESSION_START_DATE, SESSION_START_TIME, SESSION_END_DATE,
    // SESSION_END_TIME, TRADING_SESSION_STATE: always, in this order.
    void pack(KVATUByteStream& s) const;
    // One line per value: " ", the label, a tab, "[value]" and a newline; the
    // three business dates only when not 0, the state by its display name.
    KVATUString asString() const;

private:
    KVATI_TRADING_SESSION_INFO_DESC m_info;
};

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPTradingSessionInfo& info);
OMBX_EXPORT KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPTradingSessionInfo& info);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPTradingSessionInfo& info);
