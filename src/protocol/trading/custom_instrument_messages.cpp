/*
 * Packs and decodes two messages built on the same routable base: one carries a single instrument
 * with its attributes, the other a list of instrument type definitions. Packing builds nested
 * lists in local streams and appends them to the message at the end. Decoding fills vectors owned
 * by the message and then points the plain structs handed to callers into them, so structs and
 * vectors must be changed and cleared together. A damaged list keeps the entries completed before
 * the damage, and the rest of the message is still decoded.
 */
#include "protocol/trading/custom_instrument_messages.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// The text a decoded name points at: the field's, or "" for a field of another type.
const char* TextOrEmpty(const KVATPField& f)
{
    const char* text = KVATPReadText(f);
    return text != nullptr ? text : "";
}

// Calls take(field) for each field of a received list. A list broken inside
// keeps what was taken before the break (the error is on record), and
// decoding goes on with the message's next field.
template <class Take>
void ForEachListFieldKept(const KVATPField& list, KVATPKeptBytes& keep, Take take)
{
    // Only KVATUException stops here. Another exception, such as std::bad_alloc from a vector
    // growing inside take, passes through to the caller of the decode.
    try {
        KVATPForEachListField(list, keep, take);
    } catch (const KVATUException&) {
    }
}

}  // namespace

// ---------------------------------------------------------------- custom instrument

KVATUMessage* KVATPCustomInstMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPCustomInstMessage();
}

KVATPCustomInstMessage::KVATPCustomInstMessage() { SetType(MESSAGE_TYPE); }

KVATPCustomInstMessage::KVATPCustomInstMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts,
                                               const char* user, unsigned int tradingSystem)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, cmd, sessionId, ts, user, tradingSystem)
{
}

KVATPCustomInstMessage::KVATPCustomInstMessage(unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                                               const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, cmd, status, sessionId, ts, user, tradingSystem)
{
}

KVATPCustomInstMessage::~KVATPCustomInstMessage() = default;

void KVATPCustomInstMessage::PackCustomInstrumentDesc(const KVATI_CUSTOM_INSTRUMENT_DESC* desc)
{
    if (desc == nullptr)
        return;
    // Packed aside first: a refused value leaves the message as it was.
    KVATUByteStream s;
    KVATPField::UInt32(CUSTOM_INST_TYPE, desc->type) >> s;
    KVATPField::UInt32(ID, desc->id) >> s;
    KVATPPackOptionalText(s, INSTNAME, desc->instrument);
    // A count without an array, or an array with count 0, writes no list field at all.
    if (desc->numAttributes != 0 && desc->attributes != nullptr) {
        KVATUByteStream list;
        for (uint32_t i = 0; i < desc->numAttributes; ++i) {
            const KVATI_CUSTOM_INST_ATTRIBUTE_DESC& a = desc->attributes[i];
            // Tested before the id is written, so that id and value go out together or not at all.
            // Of three attributes with an unwritable second, pairs one and three are sent; when
            // none can be written, the list field still goes, empty.
            if (!KVATPIsPackableValue(a.valueType, a.value))
                continue;
            KVATPField::UInt32(ATTRIBUTE_ID, a.attributeId) >> list;
            KVATPPackFieldValue(list, ATTRIBUTE_VALUE, a.valueType, a.value);
        }
        KVATPField(INSTRUMENT_ATTRIBUTES, list, KVATUField::NotCompressed) >> s;
    }
    KVATPAppendFields(*this, s);
}

const KVATI_CUSTOM_INSTRUMENT_DESC* KVATPCustomInstMessage::GetCustomInstrumentDesc()
{
    // The returned pointer is to a member and so never null; without an instrument in the body it
    // shows the zeroed struct.
    EnsureFieldData();
    return &m_desc;
}

bool KVATPCustomInstMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case CUSTOM_INST_TYPE: m_desc.type = KVATPReadNumber(f); return true;
    case ID: m_desc.id = KVATPReadNumber(f); return true;
    case INSTNAME: m_desc.instrument = TextOrEmpty(f); return true;
    case INSTRUMENT_ATTRIBUTES: TakeAttributes(f); return true;
    default: return KVATPTSRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPCustomInstMessage::TakeAttributes(const KVATPField& f)
{
    // A second INSTRUMENT_ATTRIBUTES field in one message replaces the attributes of the first
    // instead of adding to them.
    m_attributes.clear();
    // Each attribute is an ATTRIBUTE_ID and the ATTRIBUTE_VALUE after it; a
    // value ends the record, an id alone makes none.
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC record{};
    // The record is carried from field to field. Ids 5 and 7 followed by one value give a single
    // attribute with id 7, as the later id overwrites the earlier; a value with no id before it
    // gives an attribute with id 0.
    ForEachListFieldKept(f, m_kept, [&](const KVATPField& g) {
        if (g.Id() == ATTRIBUTE_ID) {
            record.attributeId = KVATPReadNumber(g);
        } else if (g.Id() == ATTRIBUTE_VALUE) {
            // The value may point into m_kept, so those bytes must not be cleared while
            // m_attributes is in use.
            record.valueType = KVATPReadPlainValue(g, m_kept, record.value);
            m_attributes.push_back(record);
            // Starts afresh, so that the next value cannot inherit this id or value.
            record = KVATI_CUSTOM_INST_ATTRIBUTE_DESC{};
        }
    });
    // Set once the walk is over: push_back may move the array, and a pointer taken earlier would
    // dangle. This also runs after a broken list, because the helper returns normally, so count
    // and pointer match what was kept.
    m_desc.numAttributes = static_cast<uint32_t>(m_attributes.size());
    m_desc.attributes = m_attributes.empty() ? nullptr : m_attributes.data();
}

void KVATPCustomInstMessage::FreeFieldData()
{
    // The struct is reset along with the arrays, since its attributes pointer would otherwise
    // refer to released storage.
    m_desc = KVATI_CUSTOM_INSTRUMENT_DESC{};
    m_attributes.clear();
    m_attributes.shrink_to_fit();
    m_kept.clear();
    KVATPTSRoutableMessage::FreeFieldData();
}

KVATUString KVATPCustomInstMessage::Describe(DescribeLevel_e level)
{
    KVATUString text = KVATPTSRoutableMessage::Describe(level);
    if (level != Level2)
        return text;
    const char* type = KVATPNameMap::CustomInstrumentTypeToString(m_desc.type);
    KVATUString detail;
    // A request is described by how many attributes it asks for, an answer by the instrument's
    // name. The count is cast because %d takes an int.
    if (GetRouteType() == TS_POST)
        OMBXFormatString(detail, " Type [%s] Attributes [%d]", type, static_cast<int>(m_desc.numAttributes));
    else
        OMBXFormatString(detail, " Type [%s] Instrument [%s]", type, KVATPNameMap::GetPrintString(m_desc.instrument));
    text += detail;
    return text;
}

// ---------------------------------------------------------------- custom instrument descriptions

KVATUMessage* KVATPCustomInstDescMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPCustomInstDescMessage();
}

KVATPCustomInstDescMessage::KVATPCustomInstDescMessage() { SetType(MESSAGE_TYPE); }

KVATPCustomInstDescMessage::KVATPCustomInstDescMessage(unsigned int cmd, const char* sessionId,
                                                       const KVATPTSSessionId& ts, const char* user,
                                                       unsigned int tradingSystem)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, cmd, sessionId, ts, user, tradingSystem)
{
}

KVATPCustomInstDescMessage::KVATPCustomInstDescMessage(unsigned int cmd, const KVATPStatusInfo& status,
                                                       const char* sessionId, const KVATPTSSessionId& ts,
                                                       const char* user, unsigned int tradingSystem)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, cmd, status, sessionId, ts, user, tradingSystem)
{
}

KVATPCustomInstDescMessage::~KVATPCustomInstDescMessage() = default;

void KVATPCustomInstDescMessage::PackCustomInstrumentList(const KVATI_CUSTOM_INST_DEFINITION_DESC* definitions,
                                                          uint32_t count)
{
    // Builds three levels: ids inside a definition, definitions inside the list, the list inside
    // the message. Definitions with ids {4, 9} and {} give two CUSTOM_INST_ATTR entries, the first
    // with two ATTRIBUTE_ID fields, the second with none. The message itself is touched only by
    // the last statement, so an exception while the list is being built leaves it unchanged.
    KVATUByteStream list;
    // The null test is part of the loop condition so that a null array still reaches the append
    // below and sends an empty list.
    for (uint32_t i = 0; definitions != nullptr && i < count; ++i) {
        const KVATI_CUSTOM_INST_DEFINITION_DESC& d = definitions[i];
        KVATUByteStream one;
        KVATPField::UInt32(CUSTOM_INST_TYPE, d.type) >> one;
        KVATPPackOptionalText(one, CUSTOM_INST_NAME, d.name);
        for (uint32_t k = 0; d.attributeIds != nullptr && k < d.numAttributes; ++k)
            KVATPField::UInt32(ATTRIBUTE_ID, d.attributeIds[k]) >> one;
        KVATPField(CUSTOM_INST_ATTR, one, KVATUField::NotCompressed) >> list;
    }
    *this << KVATPField(CUSTOM_INST_ATTR_LIST, list, KVATUField::NotCompressed);
}

unsigned int KVATPCustomInstDescMessage::GetNumCustomInstruments()
{
    EnsureFieldData();
    return static_cast<unsigned int>(m_definitions.size());
}

const KVATI_CUSTOM_INST_DEFINITION_DESC* KVATPCustomInstDescMessage::GetCustomInstrument(unsigned int index)
{
    EnsureFieldData();
    // The pointer leads into m_definitions, so it goes stale when FreeFieldData runs or another
    // definition list is decoded.
    return index < m_definitions.size() ? &m_definitions[index] : nullptr;
}

bool KVATPCustomInstDescMessage::DecodeFieldData(KVATPField& f)
{
    if (f.Id() != CUSTOM_INST_ATTR_LIST)
        return KVATPTSRoutableMessage::DecodeFieldData(f);
    TakeDefinitions(f);
    return true;
}

void KVATPCustomInstDescMessage::TakeDefinitions(const KVATPField& f)
{
    // Both vectors are emptied together because entry i of one belongs to entry i of the other.
    m_definitions.clear();
    m_attributeIds.clear();
    // One definition per field of the list, in order; a field that is not a
    // readable CUSTOM_INST_ATTR list gives an empty one.
    ForEachListFieldKept(f, m_kept, [&](const KVATPField& g) {
        // Built in locals and stored at the end. If the inner list breaks, the exception leaves
        // before either push_back and ends the outer walk too: with the second of three
        // definitions broken, only the first remains.
        KVATI_CUSTOM_INST_DEFINITION_DESC d{};
        std::vector<uint32_t> ids;
        if (g.Id() == CUSTOM_INST_ATTR) {
            KVATPForEachListField(g, m_kept, [&](const KVATPField& h) {
                switch (h.Id()) {
                case CUSTOM_INST_NAME: d.name = TextOrEmpty(h); break;
                case CUSTOM_INST_TYPE: d.type = KVATPReadNumber(h); break;
                case ATTRIBUTE_ID: ids.push_back(KVATPReadNumber(h)); break;
                default: break;
                }
            });
        }
        // The ids first: a definition never goes without its array.
        m_attributeIds.push_back(std::move(ids));
        m_definitions.push_back(d);
    });
    // Reached after a broken list as well, so the definitions that were kept get their ids. Until
    // this call their count is 0 and their array null.
    LinkDefinitions();
}

void KVATPCustomInstDescMessage::LinkDefinitions()
{
    // Relies on m_attributeIds having at least as many entries as m_definitions, which holds
    // because an id array is stored before its definition. An empty array is given as null, not as
    // the vector's own pointer.
    for (size_t i = 0; i < m_definitions.size(); ++i) {
        std::vector<uint32_t>& ids = m_attributeIds[i];
        m_definitions[i].numAttributes = static_cast<uint32_t>(ids.size());
        m_definitions[i].attributeIds = ids.empty() ? nullptr : ids.data();
    }
}

void KVATPCustomInstDescMessage::FreeFieldData()
{
    // The definitions go together with the id arrays they point into; clearing the arrays alone
    // would leave dangling pointers.
    m_definitions.clear();
    m_definitions.shrink_to_fit();
    m_attributeIds.clear();
    m_attributeIds.shrink_to_fit();
    m_kept.clear();
    KVATPTSRoutableMessage::FreeFieldData();
}

KVATUString KVATPCustomInstDescMessage::Describe(DescribeLevel_e level)
{
    KVATUString text = KVATPTSRoutableMessage::Describe(level);
    if (level == Level2 && GetRouteType() == TS_NOTIFY) {
        KVATUString detail;
        // Counts the definitions that were kept, which after a broken list can be fewer than were
        // sent.
        OMBXFormatString(detail, "Descriptions [%d]", static_cast<int>(m_definitions.size()));
        text += detail;
    }
    return text;
}
