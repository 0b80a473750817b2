#pragma once
// KVATPAppReleaseMessage (type 41, "Application Release"): the release
// service's word to one user's application about its versions (an upgrade
// offer, an expiry reminder, a forced upgrade), and the application's answer.
// A routable message: the routing fields, then CMD, REQUEST_ID, the optional
// command status and the fields of each release record added.
//
// Received messages decode on the first getter; the status text is a copy
// owned by the message. A message is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/app_release_info.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPAppReleaseMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 41;

    // A new empty message for decoding; another type than 41 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The routable header (USERNAME and SESSIONID when given, ROUTE_TYPE),
    // then CMD, REQUEST_ID and, with a status, CMDSTATUS and (when its text is
    // not null) STATUSTEXT. Neither user nor session id throws 20006.
    KVATPAppReleaseMessage(const char* userName, const char* sessionId, unsigned int command, unsigned int requestId,
                           const KVATI_CMD_STATUS_DESC* status, RouteType routeType);
    ~KVATPAppReleaseMessage() override;

    // Appends the record's fields.
    void AddReleaseInfo(const KVATPAppReleaseInfo& info);

    unsigned int GetCmd() override;
    unsigned int GetRequestId();
    // Code 0 and a null text when the message carries no status.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    const KVATPAppReleaseInfo& GetReleaseInfo();

    // 1: the command's text and the routing description; 3: the routing
    // description; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;

protected:
    // The decoding form (type 41, no body yet).
    KVATPAppReleaseMessage();

private:
    void PackCommonFields(unsigned int command, unsigned int requestId, const KVATI_CMD_STATUS_DESC* status);

    uint32_t m_cmd = 0;
    uint32_t m_requestId = 0;
    KVATI_CMD_STATUS_DESC m_status{0, nullptr};
    KVATUString m_statusText;  // what m_status.text points at, when set
    KVATPAppReleaseInfo m_releaseInfo;
};
