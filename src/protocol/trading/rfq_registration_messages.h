#pragma once
// Registration with a trading system's RFQ service, before a user takes part
// in direct dealing:
//   KVATPRegisterRFQMessage       type 25 ("Register RFQ"), the registration
//                                 or deregistration (commands 28 and 29),
//                                 routed to the trading system; the user's
//                                 names travel enciphered under the field key
//                                 as plain Buffers (without the flag);
//   KVATPRegisterRFQReplyMessage  type 34 ("Register RFQ Reply"), the trading
//                                 system's answer: a status, the RFQ server's
//                                 features, the minimum size, the valid WEXA
//                                 spread, the fewest legal entities of an
//                                 anonymous callout and the timeout rules of
//                                 requests and of quotes;
//   KVATPDDDetailsDesc            one set of timeout rules and its nested
//                                 wire form.
// The field order the constructors write is the wire contract. A received
// message decodes on its first getter or Describe.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPDDDetailsDesc : public KVATPFieldIds {
public:
    KVATPDDDetailsDesc() = default;  // all 0
    KVATPDDDetailsDesc(uint32_t maxTimeout, uint32_t minTimeout, uint32_t timeoutIncrement);

    void clear() { m_rules = KVATI_DD_DETAILS_DESC(); }
    uint32_t maxTimeout() const { return m_rules.maxTimeout; }
    uint32_t minTimeout() const { return m_rules.minTimeout; }
    uint32_t timeoutIncrement() const { return m_rules.timeoutIncrement; }
    KVATI_DD_DETAILS_DESC getAsStruct() const { return m_rules; }

    // MIN_TIMEOUT, MAX_TIMEOUT and TIMEOUT_INCREMENT, each when not 0, in
    // this order.
    void pack(KVATUByteStream& s) const;
    // The rules a nested list holds (other inner fields, and rules that hold
    // no number, are ignored); true. False, the rules unchanged, for a field
    // that is not a nested list. A malformed list keeps the rules read before
    // the fault.
    bool decode(const KVATPField& f);

    // In write order.
    static KVATPMemberTable Table();

private:
    KVATI_DD_DETAILS_DESC m_rules{};
};

class OMBX_EXPORT KVATPRegisterRFQMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 25;

    // How some of its fields travel: RFQ_PERMISSIONS: sent as UInt32; LE_NAME:
    // Buffer, enciphered without the flag; LE_SHORT_NAME: Buffer, enciphered
    // without the flag; FULL_USERNAME: Buffer, enciphered without the flag.

    // A new empty message for decoding; another type than 25 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The routing fields (route type 1), then CMD, LE_ID, RFQ_PERMISSIONS,
    // RFQ_USER_TIER_ID, USERNAME (when given), FULL_USERNAME, LE_NAME and
    // LE_SHORT_NAME (each when given, enciphered), IDENT_SDK_VERSION_ID. A
    // null session id throws KVATUException 20006.
    KVATPRegisterRFQMessage(unsigned int command, unsigned int legalEntityId, unsigned int rfqPermissions,
                            unsigned short rfqUserTierId, const char* fullUsername, const char* legalEntityName,
                            const char* legalEntityShortName, const char* sessionId,
                            const KVATPTSSessionId& tsSessionId, unsigned int tsId, const char* username,
                            unsigned int apiVersionId);
    ~KVATPRegisterRFQMessage() override;

    KVATPRegisterRFQMessage(const KVATPRegisterRFQMessage&) = delete;
    KVATPRegisterRFQMessage& operator=(const KVATPRegisterRFQMessage&) = delete;

    unsigned int GetCmd() override;
    // USERNAME of the registration; null when absent.
    const char* GetUsername();
    unsigned int GetLegalEntityId();
    unsigned int GetRFQPermissions();
    unsigned short GetRFQUserTierId();
    unsigned int GetAPIVersionId();
    // The deciphered names; "" when absent.
    const char* GetLegalEntityName();
    const char* GetLEShortName();
    const char* GetFullUsername();

    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 and 2 the command's text; other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 25, no body yet).
    KVATPRegisterRFQMessage();

private:
    uint32_t m_cmd = 0;
    const char* m_username = nullptr;
    uint32_t m_legalEntityId = 0;
    uint32_t m_rfqPermissions = 0;
    uint16_t m_rfqUserTierId = 0;
    uint32_t m_apiVersionId = 0;
    KVATUString m_legalEntityName;
    KVATUString m_legalEntityShortName;
    KVATUString m_fullUsername;
};

class OMBX_EXPORT KVATPRegisterRFQReplyMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 34;

    // What a decoded reply gives where no field says otherwise.
    static constexpr uint32_t DEFAULT_ANONYMOUS_CALLOUT_LE = 2;
    static KVATPDDDetailsDesc DefaultRFQDetails();    // 18, 15, 5
    static KVATPDDDetailsDesc DefaultQuoteDetails();  // 180, 5, 5

    // A new empty message for decoding; another type than 34 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2, DESTINATION 2, then CMD, CMDSTATUS, STATUSTEXT
    // (when the status has a text), RFQ_SERVER_FEATURES and the minimum size
    // (0xFBF6). A missing status throws KVATUException 20006 "Bad parameters
    // for register RFQ reply message"; a NaN minimum size 10019.
    KVATPRegisterRFQReplyMessage(unsigned int command, unsigned int rfqServerFeatures, unsigned int tsId,
                                 const KVATI_CMD_STATUS_DESC* status, double minimumSize);
    ~KVATPRegisterRFQReplyMessage() override;

    KVATPRegisterRFQReplyMessage(const KVATPRegisterRFQReplyMessage&) = delete;
    KVATPRegisterRFQReplyMessage& operator=(const KVATPRegisterRFQReplyMessage&) = delete;

    // The valid WEXA spread (0xFB6C, always; a NaN throws 10019).
    void PackWEXAInfoFields(double validWexaSpread);
    // MIN_ANONYMOUS_CALLOUT_LE when the count is not 0.
    void PackAnonymousCalloutLE(unsigned int count);
    // The rules as one nested DD_RFQ_DETAILS / DD_QUOTE_DETAILS, when at
    // least one of them is not 0.
    void PackRFQDetails(const KVATPDDDetailsDesc& details);
    void PackQuoteDetails(const KVATPDDDetailsDesc& details);

    unsigned int GetCmd() override;
    // Never null; the text points into the message (null when none came).
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    unsigned int GetServerFeatures();
    double GetValidWEXASpread();
    double GetMinimumSize();
    unsigned int GetAnonymousCalloutLE();
    const KVATPDDDetailsDesc& GetRFQDetails();
    const KVATPDDDetailsDesc& GetQuoteDetails();

    bool DecodeFieldData(KVATPField& f) override;
    // Puts the members back to the defaults a decoding starts from.
    void FreeFieldData() override;
    // 1 the command's text; 2 that text, the features, the valid WEXA spread,
    // the fewest anonymous-callout legal entities and the minimum size; other
    // levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 34, no body yet).
    KVATPRegisterRFQReplyMessage();

private:
    void ResetToDefaults();
    void PackDetails(unsigned short id, const KVATPDDDetailsDesc& details);

    uint32_t m_cmd = 0;
    KVATI_CMD_STATUS_DESC m_status{};
    uint32_t m_serverFeatures = 0;
    double m_validWexaSpread = 0.0;
    double m_minimumSize = 0.0;
    uint32_t m_anonymousCalloutLE = DEFAULT_ANONYMOUS_CALLOUT_LE;
    KVATPDDDetailsDesc m_rfqDetails;
    KVATPDDDetailsDesc m_quoteDetails;
};
