// Reads arbitrary bytes as a received protocol message: the 15 header bytes
// go to CreateInbound, the rest is the body as far as the input has it. The
// message is built (inflated, deciphered), every field read with its
// deciphered or inflated copy kept by the message, printed with and without
// the always-log switch, cloned, filtered and acknowledged, and a restored
// message sent and received again must give back the same body. Any crash,
// sanitizer report or broken round trip is a finding.

#include "protocol/core/protocol_message.h"
#include "protocol/session/ratify_message.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {

void Register() {
    static const bool done = [] {
        KVATUProtocol& p = KVATPMessage::Protocol();
        p.Register(KVATUMessageDesc(11, KVATPRatifyMessage::CreateInstance, "Ratify"));
        p.Register(KVATUFieldDesc(0xFF02, KVATUField::String, "PASSWORD"));
        return true;
    }();
    (void)done;
}

// CreateInbound, then the body, then BuildInbound; null for a refused header.
KVATPMessage* Receive(const char* data, size_t size) {
    KVATPMessage* m = nullptr;
    try {
        m = KVATPMessage::CreateInbound(data, static_cast<int>(size < 15 ? size : 15));
    } catch (const KVATUException&) {
        return nullptr;  // a lost or corrupt connection to the engine
    }
    if (size > 15 && m->GetData()) {
        size_t n = size - 15;
        if (n > m->GetDataSize()) n = m->GetDataSize();
        std::memcpy(m->GetData(), data + 15, n);
    }
    KVATPMessage::BuildInbound(m);
    return m;
}

void Print(KVATPMessage& m) {
    std::ostringstream text;
    KVATPMessage::SetAlwaysLogFields(false);
    text << m;
    KVATPMessage::SetAlwaysLogFields(true);
    text << m;
    KVATPMessage::SetAlwaysLogFields(false);
}

void ReadFields(KVATPMessage& m) {
    m.StartOfData();
    for (unsigned int i = 0; i < m.GetNumFields(); ++i) {
        KVATPField f;
        try {
            m >> f;
            m.RetainFieldData(f);
        } catch (const KVATUException&) {
            return;
        }
        (void)f.Value();
        (void)f.ValueStringSafe();
        (void)f.ValueBufferSafe();
        KVATPMessage probe(m.GetType(), 0, 0);
        (void)probe.CheckField(f);
        std::ostringstream line;
        line << f;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Register();
    std::unique_ptr<KVATPMessage> m(Receive(reinterpret_cast<const char*>(data), size));
    if (!m) return 0;

    const bool undecodable = m->IsCompressed();
    Print(*m);
    (void)m->Contains(0xFF0D);
    std::unique_ptr<KVATPMessage> clone(m->Clone());
    if (clone) {
        Print(*clone);
        ReadFields(*clone);
    }
    ReadFields(*m);

    KVTValSlist<int> ids;
    ids.append(0xFF0D);
    std::unique_ptr<KVATPMessage> filtered(KVATPMessage::CreateFilteredMessage(m.get(), ids));
    if (filtered) Print(*filtered);

    KVATI_CMD_STATUS_DESC status{1, "status"};
    m->SetFlags(static_cast<unsigned char>(m->GetFlags() | KVATPMessage::ACK_REQUESTED |
                                           KVATPMessage::ACK_ECHOES_DATA));
    std::unique_ptr<KVATPMessage> ack(KVATPMessage::CreateAcknowledgement(m.get(), 3, &status, 9));
    if (ack) Print(*ack);

    // A restored body goes out compressed and enciphered as its flags say and
    // must come back unchanged.
    if (!undecodable && clone && !clone->IsCompressed() && !clone->IsEncrypted()) {
        const std::vector<char> body(clone->GetData(), clone->GetData() + clone->GetDataSize());
        const unsigned short fields = clone->GetNumFields();
        const char* wire = clone->GetBuffer();
        std::unique_ptr<KVATPMessage> back(Receive(wire, clone->GetBufferSize()));
        if (!back || back->IsCompressed() || back->GetNumFields() != fields ||
            back->GetDataSize() != body.size() ||
            (body.size() > 0 && std::memcmp(back->GetData(), body.data(), body.size()) != 0))
            __builtin_trap();
    }
    return 0;
}
