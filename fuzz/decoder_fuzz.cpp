// Reads its input as a field that the application hands back to the library
// for decoding (decoder_seeds.h gives the layout): the first byte picks the
// decoder row, the next set the connection's switches, the field's wire type
// and declared nested count; the value sits in a heap block of exactly its
// size. The decoder manager of a fresh connection makes the row's decoder,
// which decodes the field twice (the second time reusing its storage); every
// member, text and array of the result is read. The standard lists are also
// decoded without session context and as a total. A decode may refuse the
// field with the library's error; any crash, leak or sanitizer report is a
// finding.

#include "decoder_seeds.h"
#include "fuzz_support.h"

#include "connections/decoders/decoder_manager.h"
#include "connections/decoders/participant_list_decoders.h"
#include "connections/decoders/record_decoders.h"
#include "engine/common/preferences.h"
#include "protocol/core/field_value.h"
#include "protocol/core/protocol_registry.h"
#include "support/decoder_test_support.h"
#include "utilities/errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Subscribed users of relationship types 1, 3 and 4, each with a local id,
// and one legal entity whose user 1 is named.
void Populate(DecoderWorld& w, KVATIParticipantLegalEntityInfo& entity)
{
    const unsigned short types[] = {1, 3, 4};
    for (unsigned short i = 0; i < 3; ++i) {
        // The first number of the id runs 5, 6, 7 for relationship types 1, 3, 4, so each type
        // gets an id of its own.
        const KVATPTSSessionId id(static_cast<unsigned short>(5 + i), 1, 0);
        KVATPUserInfo user;
        user.setUserRelationshipType(types[i]);
        w.subscribed.update(user, KVATPSubscribedUserDetails("u", id, 1));
        w.ids.getMappedId(id, true);
    }
    KVATI_USER_INFO_DESC user{};
    user.userName = "trader";
    user.userNumber = 1;
    user.managedUserType = 1;
    entity.setUser(user);
}

// Stores the nested bytes as market data of the instrument, once under each of two field ids, so
// that a decoder which looks the instrument up finds input-driven content.
void CacheMarketData(DecoderWorld& w, const char* name, const char* nested, size_t size)
{
    size_t used = 0;
    // The stream is given the length and field count that CountFields arrives at, not the raw
    // size, so the two agree with each other.
    const unsigned short count = CountFields(nested, size, used);
    KVATUByteStream s(nested, static_cast<unsigned int>(used), count);
    // The cast gives both ids the same type, without which the braced list would not compile.
    for (unsigned short id : {KVATIDecodeMarketTraceRoute::TRACEROUTE_INFO, static_cast<unsigned short>(421)}) {
        std::unique_ptr<KVATPFieldValue> v(
            KVATPFieldValue::create(KVATPField::DataBuffer(id, s, KVATUField::NotCompressed)));
        if (v)
            w.marketData.update(KVATUString(name), *v);
    }
}

// Touching an entry as raw bytes covers its pointers but not what they point to, so the user's
// name is reached separately, and only when both links to it are set.
void ReadParticipants(const KVATI_PARTICIPANT_LIST_DESC& l)
{
    for (uint32_t i = 0; i < l.count; ++i) {
        const KVATI_PARTICIPANT_DESC& e = l.entries[i];
        Touch(reinterpret_cast<const char*>(&e), sizeof e);
        if (e.extInfo != nullptr && e.extInfo->getUser() != nullptr)
            Touch(e.extInfo->getUser()->getName());
    }
}

void ReadAvailability(const KVATI_MARKET_AVAILABILITY_DESC& a)
{
    Touch(a.instrumentName);
    // Reads four members' worth of bytes starting at bidTiers, so it depends on the descriptor's
    // layout: members moved or resized there change what is read.
    Touch(reinterpret_cast<const char*>(&a.bidTiers), sizeof a.bidTiers * 4);
}

// The result comes untyped, and the field id alone decides the cast. The id must therefore be the
// one the decoder was made for.
void ReadResult(unsigned short id, const void* r)
{
    if (r == nullptr)
        return;
    switch (id) {
    case 287: {
        auto* m = static_cast<const KVATI_MATURITY_LIST_DESC*>(r);
        for (uint32_t g = 0; g < m->count; ++g)
            for (uint32_t i = 0; i < m->groups[g].count; ++i) {
                Touch(m->groups[g].items[i].text);
                Touch(reinterpret_cast<const char*>(&m->groups[g].items[i].value), 8);
            }
        break;
    }
    case 373: {
        auto* c = static_cast<const KVATI_COMPOUND_INST_LIST_DESC*>(r);
        for (uint32_t i = 0; i < c->count; ++i)
            Touch(c->items[i].instrumentName);
        break;
    }
    case 498: ReadAvailability(*static_cast<const KVATI_MARKET_AVAILABILITY_DESC*>(r)); break;
    case 537: {
        auto* m = static_cast<const KVATI_MULTI_USER_AVAILABILITY_DESC*>(r);
        for (uint32_t i = 0; i < m->count; ++i)
            ReadAvailability(m->items[i].availability);
        break;
    }
    case 654: {
        auto* t = static_cast<const KVATI_MARKET_TRACE_ROUTE_DESC*>(r);
        Touch(t->userTag);
        Touch(t->instrumentName);
        for (uint32_t i = 0; i < t->numHops; ++i) {
            Touch(t->hops[i].component);
            Touch(t->hops[i].hopName);
        }
        break;
    }
    case 505: Touch(static_cast<const char*>(r), sizeof(KVATI_PRICE_BOUNDARY_DESC)); break;
    case 584: Touch(static_cast<const char*>(r), sizeof(KVATI_PRICE_NET_CHANGE_DESC)); break;
    case 657: Touch(static_cast<const char*>(r), sizeof(KVATI_VWA_BOUNDARY_DESC)); break;
    // Any id without a case above is taken for a participant list. A decoder row whose result has
    // another type needs its own case here.
    default: ReadParticipants(*static_cast<const KVATI_PARTICIPANT_LIST_DESC*>(r)); break;
    }
}

// A field descriptor of the wire type over the bytes, as an application
// would hand it over.
KVATI_FIELD_DESC FieldOf(unsigned short id, uint8_t type, const char* bytes, size_t size, uint16_t declared)
{
    // The descriptor only borrows the bytes, which must outlive it. For a String the size is
    // ignored, so the caller must have terminated the text.
    KVATI_FIELD_DESC d{};
    d.id = id;
    d.type = type;
    if (type == KVATUField::String) {
        d.value.str = bytes;
    } else if (type == KVATUField::Buffer || type == KVATUField::ByteStream) {
        d.value.stream.len = static_cast<uint16_t>(size);
        // The declared count is passed on as the input gave it, whether or not it matches the
        // content; a Buffer carries none.
        d.value.stream.numFields = type == KVATUField::ByteStream ? declared : 0;
        d.value.stream.data = bytes;
    } else if (size >= 8) {
        // Other types take their value from the first 8 bytes; with fewer, the value stays zero.
        std::memcpy(&d.value, bytes, 8);
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    KVATPProtocol::Instance();
    // The six header bytes are read unconditionally below, so anything shorter is dropped here.
    if (size < 6)
        return 0;
    constexpr size_t rows = sizeof kFuzzDecoderRows / sizeof kFuzzDecoderRows[0];
    // The modulo lets every first byte pick a row. Changing the number of rows makes saved inputs
    // reach different decoders.
    const unsigned short id = kFuzzDecoderRows[data[0] % rows].fieldId;
    const uint8_t switches = data[1], type = data[2], extras = data[5];
    // High byte first: the bytes 1 and 2 declare 258 nested fields.
    const uint16_t declared = static_cast<uint16_t>((data[3] << 8) | data[4]);
    const char* rest = reinterpret_cast<const char*>(data + 6);
    size_t left = size - 6;

    std::unique_ptr<ExactBytes> reference;
    if (extras & EXTRA_REFERENCE) {
        if (left < 2)
            return 0;
        const size_t n = (static_cast<uint8_t>(rest[0]) << 8) | static_cast<uint8_t>(rest[1]);
        // The check for two length bytes comes first, so this subtraction cannot wrap. With 10
        // bytes left, a length of 8 is taken and leaves an empty value, while 9 ends the run.
        if (n > left - 2)
            return 0;
        reference.reset(new ExactBytes(std::string(rest + 2, n)));
        rest += 2 + n;
        left -= 2 + n;
    }
    // Checked after the reference has been taken off, so only the value counts towards the limit.
    if (left > KVATUByteStream::MAX_DATA_SIZE)
        return 0;

    DecoderWorld w;
    KVATIParticipantLegalEntityInfo entity("Bank", "BK", "B1", 5);
    Populate(w, entity);
    KVATILegalEntityMap entities;
    entities.insertKeyAndValue(5, &entity);
    w.ts.setTradeControlFlags((switches & SWITCH_GIVEUP) ? KVATITradingSessionInfo::GIVEUP_ENABLED : 0);
    w.ts.setInternalTradeControlFlags(
        ((switches & SWITCH_EXTENDED_LISTS) ? KVATIDecode::EXTENDED_PARTICIPANT_LISTS_ENABLED : 0) |
        ((switches & SWITCH_EXCLUDED_PRICES) ? KVATIDecode::EXCLUDED_PRICES : 0));
    // The preferences are one object for the whole process, unlike the locals around it. Setting
    // the switch both ways on each run keeps one input from affecting the next.
    KVATIPreferences::instance().enableMultiUserDecode((switches & SWITCH_MULTI_USER) != 0);

    // A String value is a name up to its first zero byte, always terminated.
    std::string value(rest, left);
    // Bytes after the first zero may become market data under that name: "AB", zero, "xyz" caches
    // "xyz" for "AB" and leaves "AB" with its terminator. Caching must come before the value is
    // cut, since it points into it. Without a zero the whole value is the name.
    if (type == KVATUField::String) {
        const size_t end = value.find('\0');
        if (extras & EXTRA_MARKET_DATA && end != std::string::npos)
            CacheMarketData(w, value.c_str(), value.data() + end + 1, value.size() - end - 1);
        value = value.substr(0, end) + '\0';
    }
    const ExactBytes bytes(value);
    KVATI_FIELD_DESC field = FieldOf(id, type, bytes.data(), type == KVATUField::String ? 0 : bytes.size(), declared);
    // Declared outside the condition below because the decode data keeps a pointer to it through
    // every decode.
    KVATI_FIELD_DESC referenceField{};
    KVATI_CLASSIFICATION_DESC classification{12, 0};
    KVATI_DECODE_DATA_DESC d{};
    d.field = &field;
    d.instrumentName = "INST";
    d.classification = (switches & SWITCH_CLASSIFICATION) ? &classification : nullptr;
    if (reference) {
        referenceField = FieldOf(11, KVATUField::Buffer, reference->data(), reference->size(), 0);
        d.numReferenceFields = 1;
        d.referenceFields = &referenceField;
    }
    TableMatrix matrix;
    // The 5 is the key of the entity in the map and the 12 the first value of the classification;
    // change them together.
    matrix.cells[{5, 12}] = {true, false};
    matrix.rows.push_back(7);
    const KVATIDecode::ConnectionIdPreference preference = (switches & SWITCH_SUPPRESS_OWN_ENTITY)
                                                               ? KVATIDecode::SUPPRESS_OWN_ENTITY_MARKER
                                                               : KVATIDecode::ALLOW_OWN_ENTITY_MARKER;

    KVATIDecoderManager manager(w.marketData, w.ids, w.subscribed, w.ts, w.us);
    // Every row of the table must be an id the manager claims to decode; a mismatch stops the run
    // as a crash.
    if (!KVATIDecoderManager::IsDecodable(id))
        __builtin_trap();
    KVATIDecode* decoder = manager.getDecoder(id);
    if (decoder == nullptr)
        decoder = manager.createDecoder(id);
    if (decoder == nullptr)
        return 0;
    for (int pass = 0; pass < 2; ++pass) {
        try {
            decoder->Decode(d, &matrix, (switches & SWITCH_LEGAL_ENTITIES) ? &entities : nullptr, preference,
                            (switches & SWITCH_COMPOUND) != 0);
            // Read before the next pass, which may overwrite the same storage.
            ReadResult(id, decoder->GetResult());
        } catch (const KVATUException&) {
            // For the four ids named here a result left after a refusal is tolerated, but it is
            // not read.
            if (decoder->GetResult() != nullptr && id != 287 && id != 373 && id != 537 && id != 654)
                __builtin_trap();  // a refused decode leaves no result
        }
        // Reached after a refused pass too, since the error is caught inside the loop, so the
        // second pass starts with the filter reset either way.
        decoder->ResetFilter();
    }
    if (KVATPProtocol::IsStandardParticipantList(id)) {
        try {
            // The cast is unchecked and relies on the id test above. This decode gets the field
            // alone, without matrix, entities or classification.
            static_cast<KVATIDecodeList*>(decoder)->DecodeUnsecure(&field);
            ReadResult(id, decoder->GetResult());
        } catch (const KVATUException&) {
        }
        // A separate decoder with its own result, run without matrix or entities; the result is
        // read while the object still exists.
        KVATIDecodeListTotal total(id, w.us, w.ts);
        try {
            total.Decode(d, nullptr, nullptr, preference, false);
            ReadResult(id, total.GetResult());
        } catch (const KVATUException&) {
        }
    }
    return 0;
}
