/*
 * Moves a trading session's dates, times and state between a plain struct and flat fields, and
 * prints them as text. One member table drives both decode and pack, so the two directions agree
 * on ids and types. For text, the stream operator does the formatting, asString captures its
 * output, and both log operators go through asString.
 */
#include "protocol/trading-data/trading_session_info.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/logs/error_log.h"
#include "utilities/logs/trans_log.h"

#include <ostream>
#include <sstream>

namespace {

#define SESSION(member, id) KVATP_MEMBER(KVATI_TRADING_SESSION_INFO_DESC, member, id, UInt32, U32, Always)

// Row order is the order on the wire. tradingSystemId has no row, so decode leaves it as the
// setter left it.
const KVATPMemberField kRows[] = {
    SESSION(businessDate, KVATPTradingSessionInfo::BUSINESS_DATE),
    SESSION(nextBusinessDate, KVATPTradingSessionInfo::NEXT_BUSINESS_DATE),
    SESSION(nextBusinessDate2, KVATPTradingSessionInfo::NEXT_BUSINESS_DATE_2),
    SESSION(sessionStartDate, KVATPTradingSessionInfo::SESSION_START_DATE),
    SESSION(sessionStartTime, KVATPTradingSessionInfo::SESSION_START_TIME),
    SESSION(sessionEndDate, KVATPTradingSessionInfo::SESSION_END_DATE),
    SESSION(sessionEndTime, KVATPTradingSessionInfo::SESSION_END_TIME),
    SESSION(sessionState, KVATPTradingSessionInfo::TRADING_SESSION_STATE),
};

void Line(std::ostream& os, const char* label, unsigned int value) { os << ' ' << label << "\t[" << value << "]\n"; }

}  // namespace

bool KVATPTradingSessionInfo::decode(const KVATPField& f) { return KVATPDecodeMember(f, &m_info, KVATPTableOf(kRows)); }

void KVATPTradingSessionInfo::pack(KVATUByteStream& s) const { KVATPPackMembers(s, &m_info, KVATPTableOf(kRows)); }

// Relies on the stream operator below, which therefore must not call asString itself, or the two
// would recurse without end.
KVATUString KVATPTradingSessionInfo::asString() const
{
    std::ostringstream os;
    os << *this;
    return KVATUString(os.str());
}

std::ostream& operator<<(std::ostream& os, const KVATPTradingSessionInfo& info)
{
    Line(os, "Trading System Id", info.getTradingSystemId());
    // A business date of 0 counts as not given, while the session values are printed even at 0. A
    // cleared object thus prints six lines: system id, the four session dates and times, and the
    // state.
    if (info.getBusinessDate() != 0)
        Line(os, "Business Date", info.getBusinessDate());
    if (info.getNextBusinessDate() != 0)
        Line(os, "Next Business Date", info.getNextBusinessDate());
    if (info.getNextBusinessDate2() != 0)
        Line(os, "Next Business Date 2", info.getNextBusinessDate2());
    Line(os, "Session Start Date", info.getSessionStartDate());
    Line(os, "Session Start Time", info.getSessionStartTime());
    Line(os, "Session End Date", info.getSessionEndDate());
    Line(os, "Session End Time", info.getSessionEndTime());
    os << " Session State\t[" << KVATPNameMap::TradingSessionStateToString(info.getSessionState()) << "]\n";
    return os;
}

KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPTradingSessionInfo& info)
{
    // The temporary string lives until the end of the full expression, so its text is valid while
    // the log takes it.
    return log << info.asString().c_str();
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPTradingSessionInfo& info)
{
    return log << info.asString().c_str();
}
