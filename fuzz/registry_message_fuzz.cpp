// Reads arbitrary bytes as a received protocol message (a 15-byte header,
// then the body) and builds it as the registry's class for the header's type,
// and then, with the same flags and body, as the class of every registered
// type. Each message is restored and decoded as the inbound thread does, and
// every getter that decodes is called. The message of the header's own type is
// also printed, cloned and filtered, gets a field appended (so the body
// decodes again from scratch) and is packed for sending. Any crash or
// sanitizer report is a finding.

#include "protocol/catalogue/message_catalogue.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/routable_message.h"
#include "utilities/errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

KVATPProtocol& Registry()
{
    static KVATPProtocol& registry = [] () -> KVATPProtocol& {
        KVATPProtocol& p = KVATPProtocol::Instance();
        p.RegisterMarketDataFields();
        return p;
    }();
    return registry;
}

void Touch(const char* text)
{
    if (text != nullptr)
        (void)std::strlen(text);
}

void Describe(KVATPMessage& m)
{
    std::ostringstream os;
    for (int level = 0; level <= 3; ++level)
        os << m.Describe(static_cast<KVATUMessage::DescribeLevel_e>(level)).c_str();
    os << m;
}

// Every decoding getter of the routable bases.
void ReadRouting(KVATPRoutableMessage& r)
{
    const unsigned int n = r.GetNumDestinations();
    for (unsigned int i = 0; i <= n && i < 4096; ++i)
        (void)r.GetTsSessionId(i).AsString();
    (void)r.GetTsSessionId().IsValid();
    (void)r.GetTradingSessionId(-1);
    (void)r.GetTsSessionIdList().count;
    Touch(r.GetUsername());
    Touch(r.GetSessionId());
    (void)r.GetTsId();
    (void)r.GetDestinationFlag();
    (void)r.GetRouteType();
    (void)r.GetTimestampDetails();
    if (KVATPTSRoutableMessage* ts = dynamic_cast<KVATPTSRoutableMessage*>(&r)) {
        (void)ts->GetCmd();
        Touch(ts->GetCmdStatus().getText().c_str());
    }
}

// With `full` also the printers, copies and sending, which do not depend on
// the class and are run once per input.
void Exercise(KVATPMessage& m, bool full)
{
    KVATPMessage::BuildInbound(&m);
    KVATPRoutableMessage* r = dynamic_cast<KVATPRoutableMessage*>(&m);
    if (r != nullptr)
        ReadRouting(*r);
    (void)m.GetCmd();
    (void)m.GetTimestampDetails();
    (void)m.Contains(KVATPRoutableMessage::USERNAME);
    if (r != nullptr)
        (void)r->Describe(KVATUMessage::Level3);
    if (full) {
        Describe(m);
        std::unique_ptr<KVATPMessage> clone(m.Clone());
        if (clone) {
            KVATPMessage::BuildInbound(clone.get());
            Describe(*clone);
        }
        if (r != nullptr) {
            std::unique_ptr<KVATPRoutableMessage> plain(r->CreateMsgWithoutRouting());
            if (plain)
                ReadRouting(*plain);
        }
    }

    // Appending frees what was decoded; the next getter decodes again.
    try {
        if (KVATPNamedMessage* named = dynamic_cast<KVATPNamedMessage*>(&m))
            *named << KVATPField(KVATPRoutableMessage::TS_ID, 1u, KVATUField::UInt32);
        else
            m << KVATPField(KVATPRoutableMessage::TS_ID, 1u, KVATUField::UInt32);
    } catch (const KVATUException&) {
        return;  // a body that cannot be restored or has no room
    }
    if (r != nullptr)
        ReadRouting(*r);
    if (full) {
        (void)m.GetBuffer();
        (void)m.GetBufferSize();
    }
}

void Receive(const uint8_t* header, const uint8_t* body, size_t bodySize, bool full)
{
    std::unique_ptr<KVATPMessage> m;
    try {
        m.reset(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(header), 15));
    } catch (const KVATUException&) {
        return;
    }
    const size_t n = bodySize < m->GetDataSize() ? bodySize : m->GetDataSize();
    if (n > 0)
        std::memcpy(m->GetData(), body, n);
    Exercise(*m, full);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KVATPProtocol& p = Registry();
    if (size < 15)
        return 0;
    const uint8_t* body = data + 15;
    const size_t bodySize = size - 15;
    Receive(data, body, bodySize, true);

    // The same flags and body as every registered type, with a header that
    // passes the version checks.
    unsigned short protocolId = 0, version = 0, type = 0, numFields = 0, dataSize = 0;
    unsigned int seqno = 0;
    unsigned char flags = 0;
    p.UnpackHeader(reinterpret_cast<const char*>(data), protocolId, version, seqno, type, flags, numFields, dataSize);
    for (const KVATPMessageCatalogueEntry& e : KVATPMessageCatalogue::Entries()) {
        uint8_t header[15];
        p.PackHeader(reinterpret_cast<char*>(header), seqno, e.id, flags, numFields, dataSize);
        Receive(header, body, bodySize, false);
    }
    return 0;
}
