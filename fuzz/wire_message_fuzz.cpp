// Reads arbitrary bytes as a received message: a 15-byte header, then the body.
// The header is checked, every field unpacked, deciphered and inflated where
// flagged (nested streams too), re-packed where the wire form must come back
// unchanged, and the message printed. Any crash, sanitizer report or broken
// round trip is a finding.

#include "fuzz_support.h"

#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_message.h"
#include "utilities/wire/wire_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

KVATUProtocol& Protocol()
{
    static KVATUProtocol& protocol = []() -> KVATUProtocol& {
        KVATUProtocol& p = KVATUProtocol::CreateInstance(0xABAB, 0x0105);
        p.Register(KVATUMessageDesc(1, nullptr, "Login"));
        p.Register(KVATUFieldDesc(0xFF02, KVATUField::Buffer, "PASSWORD"));
        return p;
    }();
    return protocol;
}

// Unpacks every field of a stream; nested streams to a bounded depth.
void ReadFields(KVATUByteStream& s, int depth)
{
    s.Start();
    for (unsigned int i = 0; i < s.GetNumFields(); ++i) {
        const char* before = s.GetPosition();
        KVATUField f(KVATUField::Unknown);
        try {
            f << s;
        } catch (const KVATUException&) {
            if (s.GetPosition() != before)
                __builtin_trap();  // a failed read must not move
            return;
        }
        if (s.GetPosition() - before != static_cast<std::ptrdiff_t>(f.WireSize()))
            __builtin_trap();

        // What was read packs back to the same bytes, unless reading converted it.
        if (f.Type() != KVATUField::Decimal || f.WireSize() == f.Size()) {
            KVATUByteStream again;
            f >> again;
            if (again.GetStreamSize() != f.WireSize() || std::memcmp(again.GetData(), before, f.WireSize()) != 0)
                __builtin_trap();
        }

        s.Unwind(f);
        if (s.GetPosition() != before)
            __builtin_trap();
        f << s;

        f.Decrypt();
        f.Uncompress();
        (void)f.GetCompressionSavingRatio();
        if (f.Type() == KVATUField::ByteStream && depth < 4) {
            const KVATUDataRep& v = f.Data();
            KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
            ReadFields(nested, depth + 1);
        }
        std::ostringstream line;
        line << f;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    KVATUProtocol& protocol = Protocol();
    std::unique_ptr<KVATUMessage> m;
    try {
        m.reset(new KVATUMessage(protocol, reinterpret_cast<const char*>(data), static_cast<int>(size)));
    } catch (const KVATUException&) {
        return 0;
    }
    // The body as far as the input has it; the rest of the announced size stays zero.
    const size_t available = size - protocol.HeaderSize();
    const size_t body = available < m->GetDataSize() ? available : m->GetDataSize();
    if (body > 0)
        std::memcpy(m->GetData(), data + protocol.HeaderSize(), body);

    ReadFields(m->GetByteStream(), 0);
    std::ostringstream text;
    text << *m;
    KVATUMessage copy(*m);
    (void)copy.GetBuffer();
    return 0;
}
