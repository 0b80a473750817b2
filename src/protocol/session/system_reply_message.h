#pragma once
// KVATPSystemReplyMessage (type 2, "System Reply"): the session manager's
// answer to the session-level requests of a user, and its channel for status
// notices. It carries a system command (the outcome: login accepted, logout
// rejected, status and so on) and a command status; a login reply adds what
// the client learns about the user: the identity block, the legal entity,
// the trading systems the user may use (one TS_ID, TS_DESC, TS_SOURCE and
// FEATURE_SET group each), trading sub-systems, a broker's trader list, the
// session-manager address and version, flags and the broker name. The
// builders for the server side are part of the class; the engine also builds
// replies itself for what never reached the server.
//
// A received message decodes on the first getter. Decoded texts are owned
// copies or point into the message's data (or a deciphered copy it keeps);
// they stay valid while the message lives and no field is appended.
// Appending a field after decoding decodes the whole message again, from
// empty lists. A message is used by one thread at a time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/session/user_records.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <vector>

class OMBX_EXPORT KVATPSystemReplyMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 2;

    // How some of its fields travel: PASSWORD: enciphered Buffer; SUBSYSTEM:
    // UInt32, one field per id; LE_NAME: enciphered Buffer, or String;
    // LE_SHORT_NAME: enciphered Buffer, or String; SM_IP_ADDRESS: enciphered
    // Buffer; TRADER_LIST: ByteStream of USERNAME Strings; BROKERID: String,
    // the broker name; INTERNAL_PERMISSIONING: sent as UInt16.

    // System commands the descriptions treat apart.
    enum Command {
        LOGIN_ACCEPTED = KVATPSystemCommand::LOGIN_ACCEPTED,
        LOGIN_REJECTED = KVATPSystemCommand::LOGIN_REJECTED,
        LOGIN_TERMINATED = KVATPSystemCommand::LOGIN_TERMINATED,
        STATUS = KVATPSystemCommand::STATUS
    };

    // A new empty message for decoding. Another type than 2 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // CMD; SESSIONID when given; the status (CMDSTATUS always, STATUSTEXT
    // when not empty; null: code 0); then an identity block of the user name,
    // major region and last login time (null texts taken as empty).
    KVATPSystemReplyMessage(unsigned int command, const KVATI_CMD_STATUS_DESC* status, const char* username,
                            const char* sessionId, const char* majorRegion, int32_t lastLoginTime);
    // CMD; SESSIONID when given; the status; the identity block.
    KVATPSystemReplyMessage(unsigned int command, const KVATPStatusInfo& status, const KVATPUserIdInfo& identity,
                            const char* sessionId);
    // CMD, the status, then TS_ID with `tradingSystem` (always).
    KVATPSystemReplyMessage(unsigned int command, const KVATPStatusInfo& status, unsigned int tradingSystem);
    ~KVATPSystemReplyMessage() override;

    // Builders; each appends its fields at the end. None refuses its
    // arguments: null or empty ones write fewer fields. A text too long for
    // a field throws KVATUException 10004.
    // PASSWORD as an enciphered Buffer of the text and its zero; nothing
    // when null or empty.
    void SetPassword(const char* password);
    // LE_ID; LE_NAME and LE_SHORT_NAME (enciphered Buffers) when not null;
    // nothing for a null descriptor.
    void SetLegalEntity(const KVATI_LEGAL_ENTITY_DESC* legalEntity);
    // SM_IP_ADDRESS as an enciphered Buffer; nothing when empty.
    void SetSMIPAddress(const KVATUString& address);
    // TS_ID; TS_DESC when the description is not empty; TS_SOURCE always
    // (empty when the source is); then one FEATURE_SET field per feature with
    // information.
    void AddTradingSystem(const KVATPTradingSystemDetails& details);
    void AddTradingSubSystem(unsigned int subSystem);
    // One TRADER_LIST field holding one USERNAME per trader, in list order.
    void AddTraderList(const KVTValSlist<KVATUString>& traders);
    // One field each, whatever the value.
    void SetPrivateLabelFlag(unsigned int flag);
    void SetInternalPermissioning(unsigned short permissioning);
    void SetSessionManagerVersion(unsigned int version);
    // BROKERID; nothing when null.
    void SetBrokerName(const char* broker);

    unsigned int GetCmd() override;
    // Null when absent.
    const char* GetSessionId() const;
    const KVATPStatusInfo& GetStatusInfo() const;
    // The status code and its text ("" when none).
    const KVATI_CMD_STATUS_DESC* GetCmdStatus() const;
    const KVATPUserIdInfo& GetUserIdInfo() const;
    // The identity's texts, null when empty.
    const char* GetUsername() const;
    const char* GetFullUsername() const;
    const char* GetMajorRegion() const;
    unsigned int GetUserType() const;
    int32_t GetLastLoginTime() const;
    // The id and the names (null when absent).
    const KVATI_LEGAL_ENTITY_DESC* GetLegalEntity() const;
    // Null when empty.
    const char* GetPassword() const;
    const KVTValSlist<KVATUString>& GetTraderList() const;
    // One record per TS_ID, in body order; the TS_DESC, TS_SOURCE and
    // FEATURE_SET fields after a TS_ID fill its record (those before the
    // first TS_ID belong to no trading system and are ignored). The list
    // owns its records.
    KVTPtrSlist<KVATPTradingSystemDetails>& GetTradingSystems();
    unsigned int GetNumTradingSystems() const;
    unsigned int GetNumTradingSubSystems() const;
    // 0 for an index below 0 or not below the count.
    unsigned int GetTradingSubSystem(int index) const;
    unsigned int GetPrivateLabelFlag() const;
    unsigned short GetInternalPermissioning() const;
    const KVATUString& GetSMIPAddress() const;
    // "" when absent.
    const KVATUString& GetBrokerName() const;
    unsigned int GetSessionManagerVersion() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the command's name; 2 the command with the user or session (login
    // commands) or the status (command 29); 3 the user or session, or for
    // command 29 "TS:<id>" of a reply naming exactly one trading system; any
    // other level the registered name. No password, hint or legal-entity
    // name is ever shown.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 2, no body yet).
    KVATPSystemReplyMessage();

private:
    // CMD, SESSIONID when given, then the status.
    void PackHead(unsigned int command, const KVATPStatusInfo& status, const char* sessionId);
    void PackIdentity(const KVATPUserIdInfo& identity);
    // The user name of the identity, else the session id, else "Not Specified".
    const char* Whom() const;

    uint32_t m_command = 0;
    const char* m_sessionId = nullptr;
    KVATPStatusInfo m_status;
    KVATI_CMD_STATUS_DESC m_cmdStatus{0, nullptr};
    KVATPUserIdInfo m_userIdInfo;
    KVATUString m_smAddress;
    KVATUString m_legalEntityName;
    KVATUString m_legalEntityShortName;
    KVATI_LEGAL_ENTITY_DESC m_legalEntity{0, nullptr, nullptr};
    KVATUString m_brokerName;
    KVTPtrSlist<KVATPTradingSystemDetails> m_tradingSystems;
    std::vector<uint32_t> m_subSystems;
    uint32_t m_privateLabelFlag = 0;
    uint16_t m_internalPermissioning = 0;
    uint32_t m_smVersion = 0;
    KVTValSlist<KVATUString> m_traderList;
    KVATUString m_password;
};
