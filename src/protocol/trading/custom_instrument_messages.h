#pragma once
// The custom-instrument messages, both trading-system routable messages with
// a command and a status:
//   KVATPCustomInstMessage (type 70, "Custom Instrument"): a request to
//     create one instrument from a set of attributes, and its answer;
//   KVATPCustomInstDescMessage (type 67, "Custom Instrument Description"):
//     a trading system's definitions of the custom-instrument types (type,
//     name and the attribute ids each takes).
//
// A received message decodes on its first getter. The structs point into the
// message and into arrays and bytes it owns, valid while the message lives
// and no field is appended. Arrays hold what the received lists actually
// carry, never more than a list declares. A message is used by one thread at
// a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/core/typed_field_reads.h"

#include <cstdint>
#include <vector>

class OMBX_EXPORT KVATPCustomInstMessage : public KVATPTSRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 70;
    // How some of its fields travel: INSTRUMENT_ATTRIBUTES: ByteStream of id
    // and value pairs; ATTRIBUTE_VALUE: the attribute's own wire type.

    // A new empty message for decoding (null when memory runs out); another
    // type than 70 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1): routing, USERNAME when given, CMD.
    KVATPCustomInstMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts, const char* user,
                           unsigned int tradingSystem);
    // The answer (route type 2): routing, DESTINATION 2, CMD, the status fields.
    KVATPCustomInstMessage(unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                           const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem);
    ~KVATPCustomInstMessage() override;

    // CUSTOM_INST_TYPE, ID, INSTNAME when the name is set, then, when there
    // are attributes, one INSTRUMENT_ATTRIBUTES list of ATTRIBUTE_ID and
    // ATTRIBUTE_VALUE pairs (an attribute whose value cannot be written, of
    // an unknown type or with bytes behind a null pointer, is left out; a
    // null text goes as ""). Nothing for null; a NaN decimal throws 10019.
    void PackCustomInstrumentDesc(const KVATI_CUSTOM_INSTRUMENT_DESC* desc);

    // Decodes first when needed.
    const KVATI_CUSTOM_INSTRUMENT_DESC* GetCustomInstrumentDesc();

    // CUSTOM_INST_TYPE, ID, INSTNAME and INSTRUMENT_ATTRIBUTES; then the
    // command, status and routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // As a trading-system routable message; level 2 adds " Type [<type>]
    // Attributes [<count>]" to a request and " Type [<type>] Instrument
    // [<name>]" to an answer.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 70, no body yet).
    KVATPCustomInstMessage();

private:
    // Replaces the attributes by those of an INSTRUMENT_ATTRIBUTES list.
    void TakeAttributes(const KVATPField& f);

    KVATI_CUSTOM_INSTRUMENT_DESC m_desc{};
    std::vector<KVATI_CUSTOM_INST_ATTRIBUTE_DESC> m_attributes;
    // Deciphered or inflated bytes that attribute values point into.
    KVATPKeptBytes m_kept;
};

class OMBX_EXPORT KVATPCustomInstDescMessage : public KVATPTSRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 67;
    // How some of its fields travel: CUSTOM_INST_ATTR_LIST: ByteStream of
    // CUSTOM_INST_ATTR; CUSTOM_INST_ATTR: ByteStream, one definition.

    // A new empty message for decoding (null when memory runs out); another
    // type than 67 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    KVATPCustomInstDescMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts, const char* user,
                               unsigned int tradingSystem);
    KVATPCustomInstDescMessage(unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                               const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem);
    ~KVATPCustomInstDescMessage() override;

    // One CUSTOM_INST_ATTR_LIST, also for no definitions (a null array
    // counts as none): per definition a CUSTOM_INST_ATTR list of
    // CUSTOM_INST_TYPE, CUSTOM_INST_NAME when the name is set, and one
    // ATTRIBUTE_ID per id (none for a null array).
    void PackCustomInstrumentList(const KVATI_CUSTOM_INST_DEFINITION_DESC* definitions, uint32_t count);

    // Both decode first when needed. The definition at `index`; null when
    // index is not below the count.
    unsigned int GetNumCustomInstruments();
    const KVATI_CUSTOM_INST_DEFINITION_DESC* GetCustomInstrument(unsigned int index);

    // CUSTOM_INST_ATTR_LIST; then the command, status and routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // As a trading-system routable message; level 2 of an answer adds
    // "Descriptions [<count>]".
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 67, no body yet).
    KVATPCustomInstDescMessage();

private:
    // Replaces the definitions by those of a CUSTOM_INST_ATTR_LIST.
    void TakeDefinitions(const KVATPField& f);
    // Points every definition at its ids.
    void LinkDefinitions();

    std::vector<KVATI_CUSTOM_INST_DEFINITION_DESC> m_definitions;
    std::vector<std::vector<uint32_t>> m_attributeIds;  // one array per definition
    KVATPKeptBytes m_kept;
};
