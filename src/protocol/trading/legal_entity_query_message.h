#pragma once
// KVATPLEQueryMessage (type 35, "Legal Entity Query Request"): a user's
// request for the legal entities of a trading system, and the trading
// system's answer in one or more messages of the same type, each holding
// part of the list and all but the last carrying CONTINUED_FLAG.
//
// A request carries the requesting user's legal entity and user name; an
// answer adds the command and status, then per legal entity its id and, when
// given, its name and short name as buffers enciphered under the field key
// (that hides them from a casual look at the bytes and protects nothing).
// Received names are read up to their terminating zero or the end of the
// value; an unflagged buffer is taken as it is. A legal entity without a
// name or short name field of its own keeps the one read before it, as
// answers leave out repeated names.
//
// A received message decodes on its first getter or Describe; the user name
// and status text point into its field data and stay valid while the
// message lives and no field is appended.
//
// A message is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPLEQueryMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 35;

    // How some of its fields travel: LE_NAME: Buffer, enciphered;
    // LE_SHORT_NAME: Buffer, enciphered; CONTINUED_FLAG: no value.

    // Name and short name of a legal entity, by its id.
    typedef KVATUPair<KVATUString, KVATUString> Names;
    typedef KVATUIntDictionary<Names> LegalEntityMap;

    // A new empty message for decoding; another type than 35 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1): the route, SESSIONID, TS_ID, ROUTE_TYPE,
    // LE_ID and USERNAME when given; no CMD. A null session id throws
    // KVATUException 20006.
    KVATPLEQueryMessage(unsigned int userLegalEntity, const char* userName, const char* sessionId,
                        const KVATPTSSessionId& tsSessionId, unsigned int tradingSystem);
    // An answer (route type 2): TS_ID, ROUTE_TYPE, DESTINATION 2, the route,
    // CMD, with a status CMDSTATUS and STATUSTEXT (when its text is set),
    // LE_ID and USERNAME when given.
    KVATPLEQueryMessage(unsigned int cmd, unsigned int userLegalEntity, const char* userName,
                        const KVATPTSSessionId& tsSessionId, unsigned int tradingSystem,
                        const KVATI_CMD_STATUS_DESC* status);
    ~KVATPLEQueryMessage() override;

    // Appends one legal entity of an answer when the body can still take it
    // and the continuation marker after it: true. Otherwise appends
    // CONTINUED_FLAG and answers false; the sender adds the legal entity to
    // the next message. A name too long for any message throws 10004.
    bool AddLE(unsigned int legalEntityId, const char* name, const char* shortName);

    // Every legal entity read, by id (a later entry of an id replaces an
    // earlier one), the last one of the message included.
    const LegalEntityMap& GetLegalEntityMap();
    // False when the message carries CONTINUED_FLAG.
    bool IsLastMessage();
    unsigned int GetCmd() override;
    // Code 0 and a null text when absent.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    // The first LE_ID of the message.
    unsigned int GetUserLegalEntity();
    // This message's USERNAME; null when absent.
    const char* GetUsername();

    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // Levels 1 and 2: the command's name (user commands for route type 1,
    // system commands for route type 2; nothing for command 0), " User " and
    // the user name; "Unexpected route type" for any other route type; other
    // levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 35, no body yet).
    KVATPLEQueryMessage();

private:
    // LE_ID, then USERNAME when given.
    void PackUser(unsigned int userLegalEntity, const char* userName);
    // Stores the legal entity being read, when there is one.
    void StoreCurrent();

    uint32_t m_cmd = 0;
    KVATI_CMD_STATUS_DESC m_status{};
    uint32_t m_userLegalEntity = 0;
    bool m_hasUserLegalEntity = false;
    const char* m_userName = nullptr;
    uint32_t m_currentId = 0;
    KVATUString m_currentName;
    KVATUString m_currentShortName;
    LegalEntityMap m_legalEntities;
    bool m_continued = false;
};
