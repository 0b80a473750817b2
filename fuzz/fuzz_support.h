#pragma once
// Shared by the fuzz targets and the seed writer: silencing the library's
// console output, counting the fields of a body, building a received message
// from a body whose header is computed from it (so that the fuzzer explores
// bodies, not header counts), a temporary directory for what the library
// writes, and a component identity that names no real host.

#include "api/ombx_api.h"
#include "platform/console_output.h"
#include "protocol/catalogue/message_catalogue.h"
#include "protocol/core/protocol_message.h"
#include "protocol/session/trace_records.h"
#include "protocol/trading/lti_query_message.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

// What the first byte of an input chooses in the targets that serve several
// decoders; the seed writer writes the same bytes.
enum KVFuzzRecord : uint8_t {
    RECORD_FEATURE_SET,
    RECORD_USER_ID_INFO,
    RECORD_USER_INFO,
    RECORD_STRING_LIST,
    RECORD_IDENT_INFO,
    RECORD_APP_RELEASE_INFO,
    RECORD_COMPONENT_VERSION,
    RECORD_TRADE_SETTINGS,
    RECORD_DIRECTORY,
    RECORD_TRACE_HOPS,
    RECORD_MARKET_DATA_TRACE,
    RECORD_TRADING_SESSION_ID,
    RECORD_FIELD_VALUES,
    RECORD_USER_DETAILS,
    RECORD_KINDS
};

enum KVFuzzSocketScenario : uint8_t {
    SOCKET_CLIENT_BEST,    // the client offers every type ("Best")
    SOCKET_CLIENT_SECURE,  // the client offers "OmbrixSecure" only
    SOCKET_CLIENT_LIST,    // the client offers "Unsecure OmbrixSecure"
    SOCKET_SERVER,         // the accepting side: preamble, then the offer
    SOCKET_SERVER_NO_PREAMBLE,
    SOCKET_SCENARIOS
};

enum KVFuzzText : uint8_t { TEXT_DOTTED_QUAD, TEXT_SESSION_ID, TEXT_INI_PROFILE, TEXT_KINDS };

// Types that the catalogue leaves out but components register for
// themselves: registry_message_fuzz's first byte picks them after the
// catalogue's rows, in this order.
inline constexpr unsigned short kFuzzUnlistedTypes[] = {KVATPLTIQueryMessage::MESSAGE_TYPE};

// The rows registry_message_fuzz chooses from: the catalogue's, then the
// unlisted types.
inline size_t FuzzRowCount() { return KVATPMessageCatalogue::Entries().count + std::size(kFuzzUnlistedTypes); }

// REQUIRES: row < FuzzRowCount().
inline unsigned short FuzzRowType(size_t row)
{
    const KVATPMessageCatalogue::Rows rows = KVATPMessageCatalogue::Entries();
    return row < rows.count ? rows.entries[row].id : kFuzzUnlistedTypes[row - rows.count];
}

// Reads every byte a text, a byte range or a descriptor points at, so that
// the sanitizers see a pointer into memory already gone or never owned.
inline void Touch(const char* bytes, size_t size)
{
    volatile char sink = 0;
    for (size_t i = 0; bytes != nullptr && i < size; ++i)
        sink = static_cast<char>(sink ^ bytes[i]);
    (void)sink;
}

inline void Touch(const char* text)
{
    if (text != nullptr)
        Touch(text, std::strlen(text));
}

inline void Touch(const KVATUString& text) { Touch(text.c_str(), text.length()); }

inline void Touch(const KVATI_FIELD_DESC& d)
{
    if (d.type == KVATUField::String)
        Touch(d.value.str);
    else if (d.type == KVATUField::Buffer || d.type == KVATUField::ByteStream)
        Touch(d.value.buffer.data, d.value.buffer.len);
}

inline void Touch(const KVATI_COMPONENT_VERSION_DESC& d)
{
    for (const char* text :
         {d.ident, d.infoUrl, d.supportUrl, d.supportText, d.supportSosText, d.repositoryFileName, d.clientFileName})
        Touch(text);
}

// Every fuzz program starts with the catalogue's message types in the
// protocol registry, as a program of the library does (the library's
// start-up installs them; a target need not link the application object).
inline const bool kFuzzCatalogueInstalled = (KVATPMessageCatalogue::Install(), true);

// Installs, once, an output hook that drops everything the library prints:
// thousands of identical warnings would bury the fuzzer's own report.
inline void DiscardConsoleOutput()
{
    struct Discard : OMBXOutputHook {
        void write(OMBXOutputChannel, const char*, size_t) override {}
    };
    static Discard discard;
    static const bool installed = (OMBXSetOutputHook(&discard), true);
    (void)installed;
}

// The number of whole fields from the start of a body (at most 65,535), and
// in `used` the bytes they take; what follows them is not a field.
inline unsigned short CountFields(const char* body, size_t size, size_t& used)
{
    used = 0;
    if (size == 0)
        return 0;
    if (size > KVATUByteStream::MAX_DATA_SIZE)
        size = KVATUByteStream::MAX_DATA_SIZE;
    KVATUByteStream s(body, static_cast<unsigned int>(size), 0xFFFF);
    s.Start();
    unsigned short count = 0;
    while (count < 0xFFFF && s.Loc() < static_cast<int>(size)) {
        KVATUField f(KVATUField::Unknown);
        try {
            f << s;
        } catch (const KVATUException&) {
            break;
        }
        ++count;
        used = static_cast<size_t>(s.Loc());
    }
    return count;
}

// A received message of `type` and `flags` with the body as it stands: the
// header announces the body's size and its whole fields. Not yet built
// (BuildInbound is the caller's). Null when the header is refused.
inline std::unique_ptr<KVATPMessage> ReceivedMessage(unsigned short type, unsigned char flags, const char* body,
                                                     size_t size)
{
    if (size > KVATUByteStream::MAX_DATA_SIZE)
        size = KVATUByteStream::MAX_DATA_SIZE;
    size_t used = 0;
    const unsigned short fields = CountFields(body, size, used);
    KVATUProtocol& protocol = KVATPMessage::Protocol();
    char header[KVATUProtocol::HEADER_SIZE];
    protocol.PackHeader(header, 1, type, flags, fields, static_cast<unsigned short>(size));
    std::unique_ptr<KVATPMessage> m;
    try {
        m.reset(KVATPMessage::CreateInbound(header, static_cast<int>(sizeof header)));
    } catch (const KVATUException&) {
        return nullptr;
    }
    if (size > 0 && m->GetData() != nullptr)
        std::memcpy(m->GetData(), body, size);
    return m;
}

// The inputs that carry several messages of one type (the give-up matrix and
// file-download targets) hold them as chunks: the header flags (one byte),
// the body's size (two bytes, big-endian) and the body; a chunk that the end
// of the input cuts short has the bytes that are left.
struct KVFuzzChunk {
    unsigned char flags = 0;
    const char* body = nullptr;
    size_t size = 0;
};

// Takes the next chunk off the input; false when no whole chunk header is left.
inline bool NextChunk(const uint8_t*& data, size_t& left, KVFuzzChunk& chunk)
{
    if (left < 3)
        return false;
    chunk.flags = data[0];
    const size_t announced = (static_cast<size_t>(data[1]) << 8) | data[2];
    chunk.body = reinterpret_cast<const char*>(data + 3);
    chunk.size = announced < left - 3 ? announced : left - 3;
    data += 3 + chunk.size;
    left -= 3 + chunk.size;
    return true;
}

// The chunk of a message as it is sent: its header flags and body.
inline std::string MessageChunk(KVATPMessage& m)
{
    const char* wire = m.GetBuffer();
    unsigned short protocolId = 0, version = 0, type = 0, fields = 0, size = 0;
    unsigned int seqno = 0;
    unsigned char flags = 0;
    KVATPMessage::Protocol().UnpackHeader(wire, protocolId, version, seqno, type, flags, fields, size);
    return std::string{static_cast<char>(flags), static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)} +
           std::string(wire + KVATUProtocol::HEADER_SIZE, size);
}

// A new directory from the mkdtemp pattern, never destroyed (the removal at
// exit still reads it); null when it cannot be made.
inline const std::string* MakeFuzzDirectory(char* pattern)
{
    const char* made = mkdtemp(pattern);
    return made != nullptr ? new std::string(made) : nullptr;
}

inline void RemoveFuzzDirectory(const std::string& directory)
{
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// A directory of this process's own under /tmp, made on first use and removed
// with everything in it when the process ends.
inline const std::string& FuzzDirectory()
{
    static const std::string* const directory = [] {
        char pattern[] = "/tmp/ombx-fuzz-XXXXXX";
        const std::string* made = MakeFuzzDirectory(pattern);
        if (made == nullptr)
            std::abort();
        std::atexit([] { RemoveFuzzDirectory(FuzzDirectory()); });
        return made;
    }();
    return *directory;
}

// The same in memory, under /dev/shm, for the few small files that the
// library syncs (a completed download): on a disk each sync costs
// milliseconds. FuzzDirectory() where there is no /dev/shm.
inline const std::string& FuzzMemoryDirectory()
{
    static const std::string* const directory = [] {
        char pattern[] = "/dev/shm/ombx-fuzz-XXXXXX";
        const std::string* made = MakeFuzzDirectory(pattern);
        if (made == nullptr)
            return &FuzzDirectory();
        std::atexit([] { RemoveFuzzDirectory(FuzzMemoryDirectory()); });
        return made;
    }();
    return *directory;
}

// The identity of the hops the harnesses add: fixed names rather than the
// local host's, so that seeds do not depend on the machine that writes them.
class KVFuzzComponentIdent : public TRComponentIdentInterface {
public:
    const char* Hostname() const override { return "gw1.example"; }
    const char* Component() const override { return "Gateway"; }
    const char* Version() const override { return "3.1"; }
    const char* Ip() const override { return "10.1.2.3"; }
};
