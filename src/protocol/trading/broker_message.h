#pragma once
// KVATPBrokerMessage (type 33, "Broker Message"): a trading system tells a
// broker's full connection about one legal entity and its users: the
// entity's id, names, code and list properties, then per user (each opened
// by its USERNAME) the full name, status, managed user type, number and
// code. An answer in several messages marks its last one with
// QUERY_COMPLETE.
//
// A received message decodes on its first getter or Describe into a
// KVATI_LE_INFO_DESC whose user array the message owns and whose texts point
// into its field data: valid while the message lives and no field is
// appended.
//
// A message is used by one thread at a time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"

#include <cstdint>
#include <memory>
#include <vector>

class OMBX_EXPORT KVATPBrokerMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 33;

    // How some of its fields travel: LE_NAME: sent as String; LE_SHORT_NAME:
    // sent as String; QUERY_COMPLETE: sent as Byte.

    // A new empty message for decoding; another type than 33 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2, DESTINATION 2, CMD; LE_ID, then LE_NAME,
    // LE_SHORT_NAME and LE_CODE when set and LE_LIST_PROPERTIES when not 0;
    // then every user of the array that has a name, as Add writes it (a null
    // array counts as empty).
    KVATPBrokerMessage(unsigned int cmd, const KVATI_LE_INFO_DESC& legalEntity, unsigned int tradingSystem);
    // The same for a legal entity of these values and no users.
    KVATPBrokerMessage(unsigned int cmd, unsigned int legalEntityId, const char* name, const char* shortName,
                       const char* code, unsigned int tradingSystem, unsigned int listProperties);
    ~KVATPBrokerMessage() override;

    // USERNAME, then FULL_USERNAME and USER_CODE when set and USER_STATUS,
    // MANAGED_USER_TYPE and USER_NUMBER when not 0. A null user, or one
    // without a name (which could not be decoded), writes nothing.
    void Add(const KVATI_USER_INFO_DESC* user);
    // QUERY_COMPLETE as a Byte of the value.
    void SetIsLastMessage(unsigned char last);

    unsigned char GetIsLastMessage();
    // Null for a body without fields.
    const KVATI_LE_INFO_DESC* GetLEInfo();
    unsigned int GetCmd() override;

    // The legal entity is made on the first field (10003 "Could not allocate
    // memory for KVATI_LE_INFO_DESC" when that fails). USERNAME opens a user
    // (10003 "... KVATI_USER_INFO_DESC" when the array cannot grow); the
    // other user fields go to the last user opened, and are dropped before
    // the first. USER_STATUS is taken from a Byte or the low 8 bits of a
    // UInt32; QUERY_COMPLETE from the low 8 bits of any integer.
    bool DecodeFieldData(KVATPField& f) override;
    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the command's name; 2 "<command> <id> <name> numUsers=<n>
    // <properties>", or "<command> (missing LE Info) " without a legal
    // entity; other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 33, no body yet).
    KVATPBrokerMessage();

private:
    KVATI_USER_INFO_DESC* OpenUser();

    uint32_t m_cmd = 0;
    std::unique_ptr<KVATI_LE_INFO_DESC> m_legalEntity;
    // Grows from capacity c to 2c + 1 entries as users arrive.
    std::vector<KVATI_USER_INFO_DESC> m_users;
    uint8_t m_last = 0;
};
