#pragma once
// KVATPLTIQueryMessage (type 47): an auction (LTI) query to a trading system
// and its answers, which carry the query again, a command status and one
// result list. A large result travels in several answers
// (KVATPLTIQueryResult::getMessageList); every answer but the last carries
// the continuation marker.
//
// Type 47 is not registered: a received message of the type is built as a
// plain routable message. This class serves the components that create it
// themselves (CreateInstance or the constructors) and decodes their bodies.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/lti_query.h"

#include <cstdint>
#include <memory>

class OMBX_EXPORT KVATPLTIQueryMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 47;
    // How some of its fields travel: CONTINUED_FLAG: no value (Empty).

    // The user command every request carries ("Query").
    static constexpr unsigned int QUERY_COMMAND = KVATPUserCommand::QUERY;

    // A new empty message for decoding (null when memory runs out); another
    // type than 47 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1): the route list with `ts`, SESSIONID, TS_ID,
    // ROUTE_TYPE, then CMD 5 and the query's fields. A null session id throws
    // KVATUException 20006.
    KVATPLTIQueryMessage(const KVATPLTIQuery& query, const char* sessionId, const KVATPTSSessionId& ts,
                         unsigned int tradingSystem);
    // An answer: TS_ID, ROUTE_TYPE 2, DESTINATION 2, the route list with
    // `ts`, CMD, the status fields and the query's fields. The session id is
    // not written.
    KVATPLTIQueryMessage(unsigned int cmd, const KVATPLTIQuery& query, const KVATPStatusInfo& status,
                         const char* sessionId, const KVATPTSSessionId& ts, unsigned int tradingSystem);
    ~KVATPLTIQueryMessage() override;

    // The byte budget by which result lists are split over answers.
    static unsigned int GetMaxRecommendedSize() { return KVATP_LTI_RESULT_LIST_LIMIT; }

    // Appends CONTINUED_FLAG: another answer follows.
    void SetContinuedFlag();

    // True when no CONTINUED_FLAG was read.
    bool IsLastMessage();
    unsigned int GetCmd() override;
    const KVATPStatusInfo* GetStatus();
    // The query read back; its type is 0, since the type does not travel.
    const KVATPLTIQuery* GetQuery();
    // The result list of the first readable list field; null when none came.
    const KVATPLTIQueryResult* GetResult();
    uint8_t GetQueryType();

    // CONTINUED_FLAG, the first result list, CMD; the rest to the status,
    // the query and the routing fields, in this order.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 the command's name ("Unexpected route type" for a route type other
    // than 1 and 2); 2 the query type's name, the command's name and
    // " Session <session id>"; other levels as routable.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 47, no body yet).
    KVATPLTIQueryMessage();

private:
    // CMD, then the status fields when given, then the query's fields.
    void PackBody(unsigned int cmd, const KVATPStatusInfo* status, const KVATPLTIQuery& query);
    // The result of the kind of list field `f`, kept when `f` is a readable
    // list: the first such list fixes the kind.
    void TakeFirstList(const KVATPField& f);
    // The command's name as the route type reads it; null for another route type.
    const char* CommandName();

    uint32_t m_cmd = 0;
    KVATPStatusInfo m_status;
    KVATPLTIQuery m_query{0};
    std::unique_ptr<KVATPLTIQueryResult> m_result;
    bool m_continued = false;
};
