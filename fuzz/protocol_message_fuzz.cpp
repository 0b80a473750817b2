// Reads arbitrary bytes as a received protocol message: the 15 header bytes
// go to CreateInbound, the rest is the body as far as the input has it. The
// message is built (inflated, deciphered), every field read with its
// deciphered or inflated copy kept by the message, made a typed value
// (KVATPFieldValue::create, flag bits and all) and an entry of a field list,
// printed with and without the always-log switch, cloned, filtered and
// acknowledged; the field list is exported, and a restored message sent and
// received again must give back the same body. The header's sequence number
// switches the registry's custom and cache fields and the export's options.
// Any crash, sanitizer report or broken round trip is a finding.

#include "fuzz_support.h"

#include "protocol/core/field_list.h"
#include "protocol/core/field_value.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/ratify_message.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {

void Register()
{
    static const bool done = [] {
        KVATUProtocol& p = KVATPMessage::Protocol();
        p.Register(KVATUMessageDesc(11, KVATPRatifyMessage::CreateInstance, "Ratify"));
        p.Register(KVATUFieldDesc(0xFF02, KVATUField::String, "PASSWORD"));
        return true;
    }();
    (void)done;
}

// CreateInbound, then the body, then BuildInbound; null for a refused header.
KVATPMessage* Receive(const char* data, size_t size)
{
    KVATPMessage* m = nullptr;
    try {
        m = KVATPMessage::CreateInbound(data, static_cast<int>(size < 15 ? size : 15));
    } catch (const KVATUException&) {
        return nullptr;  // a lost or corrupt connection to the engine
    }
    if (size > 15 && m->GetData()) {
        size_t n = size - 15;
        if (n > m->GetDataSize())
            n = m->GetDataSize();
        std::memcpy(m->GetData(), data + 15, n);
    }
    KVATPMessage::BuildInbound(m);
    return m;
}

void Print(KVATPMessage& m)
{
    std::ostringstream text;
    KVATPMessage::SetAlwaysLogFields(false);
    text << m;
    KVATPMessage::SetAlwaysLogFields(true);
    text << m;
    KVATPMessage::SetAlwaysLogFields(false);
}

// The typed value a cache would keep of a received field, read back every way.
void MakeValue(const KVATPField& f)
{
    std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(f));
    if (!v)
        return;
    const KVATI_FIELD_DESC d = v->field();
    std::unique_ptr<KVATPFieldValue> again(KVATPFieldValue::create(d));
    if (again)
        (void)again->update(d.value);
    (void)v->update(d.value);
    (void)v->Int8();
    (void)v->UInt32();
    (void)v->Decimal();
    Touch(v->String());
    unsigned short len = 0;
    char* data = nullptr;
    v->Buffer(len, &data);
    std::ostringstream line;
    line << *v;
    KVATUByteStream packed;
    try {
        packed << *v;
    } catch (const KVATUException&) {
    }
}

// The header's sequence number chooses the options of the export.
void Export(KVATPFieldList& list, unsigned int options)
{
    unsigned int count = 0;
    KVATI_FIELD_DESC* entries = list.exportList(count, (options & 4) != 0, (options & 8) != 0);
    for (unsigned int i = 0; entries != nullptr && i < count; ++i)
        Touch(entries[i]);
    for (const auto* n = list.getCacheList().head; n != nullptr; n = n->next)
        Touch(*n->value);
}

void ReadFields(KVATPMessage& m, KVATPFieldList* list)
{
    m.StartOfData();
    for (unsigned int i = 0; i < m.GetNumFields(); ++i) {
        KVATPField f;
        try {
            m >> f;
            m.RetainFieldData(f);
        } catch (const KVATUException&) {
            return;
        }
        MakeValue(f);
        if (list)
            list->append(f);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    Register();
    std::unique_ptr<KVATPMessage> m(Receive(reinterpret_cast<const char*>(data), size));
    if (!m)
        return 0;
    const unsigned int options = m->GetSeqno();
    KVATPProtocol::sm_bCustomFieldsEnabled = (options & 1) != 0;
    KVATPProtocol::sm_bMarketDataCacheFieldsEnabled = (options & 2) != 0;

    const bool undecodable = m->IsCompressed();
    Print(*m);
    (void)m->Contains(0xFF0D);
    std::unique_ptr<KVATPMessage> clone(m->Clone());
    if (clone) {
        Print(*clone);
        ReadFields(*clone, nullptr);
    }
    {
        KVATPFieldList list(options >> 4 & 0x1F);
        ReadFields(*m, &list);
        Export(list, options);
        list.reset();
    }

    KVTValSlist<int> ids;
    ids.append(0xFF0D);
    std::unique_ptr<KVATPMessage> filtered(KVATPMessage::CreateFilteredMessage(m.get(), ids));
    if (filtered)
        Print(*filtered);

    KVATI_CMD_STATUS_DESC status{1, "status"};
    m->SetFlags(
        static_cast<unsigned char>(m->GetFlags() | KVATPMessage::ACK_REQUESTED | KVATPMessage::ACK_ECHOES_DATA));
    std::unique_ptr<KVATPMessage> ack(KVATPMessage::CreateAcknowledgement(m.get(), 3, &status, 9));
    if (ack)
        Print(*ack);

    // A restored body goes out compressed and enciphered as its flags say and
    // must come back unchanged.
    if (!undecodable && clone && !clone->IsCompressed() && !clone->IsEncrypted()) {
        const std::vector<char> body(clone->GetData(), clone->GetData() + clone->GetDataSize());
        const unsigned short fields = clone->GetNumFields();
        const char* wire = clone->GetBuffer();
        std::unique_ptr<KVATPMessage> back(Receive(wire, clone->GetBufferSize()));
        if (!back || back->IsCompressed() || back->GetNumFields() != fields || back->GetDataSize() != body.size() ||
            (body.size() > 0 && std::memcmp(back->GetData(), body.data(), body.size()) != 0))
            __builtin_trap();
    }
    return 0;
}
