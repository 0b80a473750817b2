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
    SOCKET_CLIENT_BEST,       // the client offers every type ("Best")
    SOCKET_CLIENT_SECURE,     // the client offers "OmbrixSecure" only
    SOCKET_CLIENT_LIST,       // the client offers "Unsecure OmbrixSecure"
    SOCKET_SERVER,            // the accepting side: preamble, then the offer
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
inline size_t FuzzRowCount()
{
    return KVATPMessageCatalogue::Entries().count + std::size(kFuzzUnlistedTypes);
}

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

inline void Touch(const KVATUString& text)
{
    Touch(text.c_str(), text.length());
}

inline void Touch(const KVATI_FIELD_DESC& d)
{
    if (d.type == KVATUField::String)
        Touch(d.value.str);
    else if (d.type == KVATUField::Buffer || d.type == KVATUField::ByteStream)
        Touch(d.value.buffer.data, d.value.buffer.len);
}

inline void Touch(const KVATI_COMPONENT_VERSION_DESC& d)
{
    for (const char* text : {d.ident, d.infoUrl, d.supportUrl, d.supportText, d.supportSosText,
                             d.repositoryFileName, d.clientFileName})
        Touch(text);
}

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

// A directory of this process's own under /tmp, made on first use and removed
// with everything in it when the process ends.
inline const std::string& FuzzDirectory()
{
    // Never destroyed: the removal at exit still reads it.
    static const std::string* const directory = [] {
        char pattern[] = "/tmp/ombx-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzDirectory(), ignored);
        });
        return new std::string(made);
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
