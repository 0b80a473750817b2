// The seeds of decoder_fuzz: well-formed values of every decoder row, written
// with the library's own fields, under the switches that reach their paths.

#include "decoder_seeds.h"

#include "protocol/core/protocol_field.h"
#include "support/decoder_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <string>
#include <vector>

// Builds named inputs for the decoder target and hands each one to the caller's write function.
// DecoderFuzzInput puts the fixed bytes first, then an optional reference with its length, then
// the value, which has no length of its own and so must come last. DecoderSeeds finds the row by
// field id through RowOf and makes the value from participant records, a nested field list or an
// instrument name.
std::string DecoderFuzzInput(uint8_t row, uint8_t switches, uint8_t wireType, uint16_t declared, uint8_t extras,
                             const std::string& reference, const std::string& value)
{
    std::string out;
    out += static_cast<char>(row);
    out += static_cast<char>(switches);
    out += static_cast<char>(wireType);
    out += BigEndian(declared, 2);
    out += static_cast<char>(extras);
    if (extras & EXTRA_REFERENCE)
        out += BigEndian(reference.size(), 2) + reference;
    return out + value;
}

namespace {

uint8_t RowOf(unsigned short id)
{
    for (size_t i = 0; i < sizeof kFuzzDecoderRows / sizeof kFuzzDecoderRows[0]; ++i)
        if (kFuzzDecoderRows[i].fieldId == id)
            return static_cast<uint8_t>(i);
    // 0 is also the row of id 11, so an id that the table lacks would yield a bid_list seed
    // without any error; pass listed ids only.
    return 0;
}

std::string Nested(unsigned short id, const std::vector<KVATPField>& fields)
{
    KVATUByteStream s;
    for (const KVATPField& f : fields)
        f >> s;
    KVATUByteStream outer;
    KVATPField::DataBuffer(id, s, KVATUField::NotCompressed) >> outer;
    // The size is passed because packed fields can hold zero bytes, at which a plain C string
    // would end.
    return std::string(outer.GetData(), outer.GetStreamSize());
}

}  // namespace

void DecoderSeeds(const std::function<void(const char* name, const std::string& bytes)>& write)
{
    const uint8_t B = KVATUField::Buffer, S = KVATUField::String, N = KVATUField::ByteStream;
    const std::string two = Participant((3u << 20) | 1, 1.5, 0x11) + Participant((5u << 16) | 1, 2, 0x80);
    // The 17 given to Prefix is repeated as the last argument of each Participant, as 20 is in ext
    // below; change them together.
    const std::string prefixed =
        Prefix(17) + Participant((3u << 20) | 1, 1, 0, 9, 17) + Participant((5u << 16) | 2, 2, 0x80, 8, 17);
    const uint8_t giveup = SWITCH_GIVEUP | SWITCH_CLASSIFICATION;
    // Each id gives two seeds named after its row: 11 gives bid_list_plain and
    // bid_list_prefixed_giveup. The second one's switches, 0x02, 0x09, 0x80 and 0x04, combine to
    // 0x8F.
    for (unsigned short id : {11, 26, 64, 66}) {
        const std::string name = kFuzzDecoderRows[RowOf(id)].name;
        write((name + "_plain").c_str(), DecoderFuzzInput(RowOf(id), 0, B, 0, 0, "", two));
        write((name + "_prefixed_giveup").c_str(),
              DecoderFuzzInput(RowOf(id), SWITCH_EXTENDED_LISTS | giveup | SWITCH_MULTI_USER | SWITCH_EXCLUDED_PRICES,
                               B, 0, 0, "", prefixed));
    }
    write("bid_list_entities", DecoderFuzzInput(RowOf(11), SWITCH_LEGAL_ENTITIES | SWITCH_COMPOUND, B, 0, 0, "", two));
    write("trade_list", DecoderFuzzInput(RowOf(394), 0, B, 0, 0, "", two + two));
    write("trade_list_reference",
          DecoderFuzzInput(RowOf(394), SWITCH_EXTENDED_LISTS | giveup, B, 0, EXTRA_REFERENCE, prefixed, prefixed));
    const std::string ext = Prefix(20) + Participant((3u << 20) | 1, 1, 0, 9, 20) + Participant(7, 3, 0x80, 1, 20);
    write("bid_list_ext", DecoderFuzzInput(RowOf(242), giveup, B, 0, 0, "", ext));
    write("list_ext_unnamed", DecoderFuzzInput(RowOf(668), 0, B, 0, 0, "", ext));

    // Nested lists: the value is the nested bytes, past the outer field's
    // own header (id, type, count, length).
    auto value = [](const std::string& nested) { return nested.substr(7); };
    // Counts fields, not bytes: the five fields of boundary declare 5, which goes into the input
    // as 00 05.
    auto count = [](size_t n) { return static_cast<uint16_t>(n); };
    const std::vector<KVATPField> boundary = {KVATPField::Decimal(42, 1.5), KVATPField::Decimal(43, 1.25),
                                              KVATPField::Byte(510, 1), KVATPField::UInt32(0xFB53, 3),
                                              KVATPField::Decimal(581, 0.5)};
    write("price_boundary",
          DecoderFuzzInput(RowOf(505), 0, N, count(boundary.size()), 0, "", value(Nested(505, boundary))));
    const std::vector<KVATPField> net = {KVATPField::Decimal(228, -1), KVATPField::Decimal(589, 2)};
    write("net_change", DecoderFuzzInput(RowOf(584), 0, N, count(net.size()), 0, "", value(Nested(584, net))));
    const std::vector<KVATPField> vwa = {KVATPField::Decimal(520, 1), KVATPField::Decimal(662, 2),
                                         KVATPField::DateTime(0xFC1F, 1700000000), KVATPField::UInt32(0xFC20, 5)};
    write("vwa_boundary", DecoderFuzzInput(RowOf(657), 0, N, count(vwa.size()), 0, "", value(Nested(657, vwa))));
    // Field 1 says 2, and two groups with ids 2 to 6 follow, so 1 + 2 * 5 = 11 fields are
    // declared. Field 6 is a Decimal in the first group and a UInt64 in the second.
    const std::vector<KVATPField> maturities = {
        KVATPField::UInt32(1, 2),    KVATPField::UInt32(2, 10),   KVATPField::UInt32(3, 1),  KVATPField::UInt32(4, 100),
        KVATPField::String(5, "1Y"), KVATPField::Decimal(6, 1.5), KVATPField::UInt32(2, 20), KVATPField::UInt32(3, 1),
        KVATPField::UInt32(4, 200),  KVATPField::String(5, "2Y"), KVATPField::UInt64(6, 7)};
    write("maturity_list",
          DecoderFuzzInput(RowOf(287), 0, N, count(maturities.size()), 0, "", value(Nested(287, maturities))));

    KVATUByteStream specA, specB;
    KVATPField::UInt32(0xFF09, 3) >> specA;
    KVATPField::String(0xFF0E, "INST_A") >> specA;
    KVATPField::UInt32(0xFF09, 4) >> specB;
    KVATPField::String(0xFF0E, "INST_B") >> specB;
    // Three fields are declared here; those packed inside specA and specB belong to the inner
    // streams and are not counted.
    const std::vector<KVATPField> compounds = {KVATPField::DataBuffer(0xFB3A, specA, KVATUField::NotCompressed),
                                               KVATPField::UInt32(0xFB7A, 9),
                                               KVATPField::DataBuffer(0xFB3A, specB, KVATUField::NotCompressed)};
    write("compound_list",
          DecoderFuzzInput(RowOf(373), 0, N, count(compounds.size()), 0, "", value(Nested(373, compounds))));

    // Instrument names, with a cached trace (two hops) and bid availability.
    KVATUByteStream trace;
    KVATPField::UInt32(0xFC94, 42) >> trace;
    KVATPField::String(0xFCB5, "tag") >> trace;
    for (const char* component : {"SERVER", "GATEWAY"}) {
        // A new stream for each hop keeps the SERVER fields out of the GATEWAY entry; each hop
        // becomes one 0xFC95 field of trace.
        KVATUByteStream hop;
        KVATPField::String(0xFC98, component) >> hop;
        KVATPField::String(0xFC9C, "IN") >> hop;
        KVATPField::UInt32(0xFC99, 1000000000u) >> hop;
        KVATPField::UInt16(0xFC9A, 5) >> hop;
        KVATPField::DataBuffer(0xFC95, hop, KVATUField::NotCompressed) >> trace;
    }
    // The zero byte ends the instrument name and the packed list follows it. Adding it as a char,
    // and the trace with its size, keeps the embedded zeros.
    const std::string cached = std::string("INST") + '\0' + std::string(trace.GetData(), trace.GetStreamSize());
    write("availability", DecoderFuzzInput(RowOf(498), 0, S, 0, EXTRA_MARKET_DATA, "", cached));
    write("multi_user_availability", DecoderFuzzInput(RowOf(537), SWITCH_MULTI_USER | SWITCH_EXCLUDED_PRICES, S, 0,
                                                      EXTRA_MARKET_DATA, "", cached));
    write("trace_route", DecoderFuzzInput(RowOf(654), 0, S, 0, EXTRA_MARKET_DATA, "", cached));
    // With no zero byte and no EXTRA_MARKET_DATA, the whole value is the name and no trace is
    // supplied for it.
    write("trace_route_uncached", DecoderFuzzInput(RowOf(654), 0, S, 0, 0, "", "OTHER"));
}
