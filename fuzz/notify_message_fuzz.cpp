// Reads its input as one received notify message: the first byte sets the
// registry's market-data switches (bit 0 out-of-band fields, bit 1 custom
// fields, bit 2 market-data cache fields), the second is the header's flags,
// the rest is the body; the header's field count and data size are computed
// from the body. The message is built and decoded as the inbound thread does,
// then every getter is read down to the texts and arrays its descriptors
// point to (orders and markets through the transaction-log printers), its
// trade confirmation is taken and copied, the decoded payload is packed again
// into a new notify, a field is appended so that the body decodes again, and
// the message is cloned. Any crash, leak or sanitizer report is a finding.

#include "fuzz_support.h"
#include "trading_readers.h"

#include "protocol/core/field_value.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/status_info.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>

namespace {

typedef KVATPNotifyMessage N;

void ReadConfirmation(N& m, std::ostream& os)
{
    KVATPTradeConfirmInfo& c = m.GetTradeConfirmInfo();
    c.ResetOrderAltPrice1(true);
    c.setCheckoutPermissions(0x7);
    os << c;
    const KVATPTradeConfirmInfo copy(c);
    const KVATITradeConfirmInfo view(copy);
    Touch(view.getLegalEntityName());
    Touch(view.getKVID());
    if (view.getOrder() != nullptr)
        os << *view.getOrder();
    if (KVATPNotifyMessage* clone = view.getNotifyMessage())
        (void)clone->GetSubType();
}

// Packs the decoded payload into a new notify; values no sender may send
// (a NaN, a full stream) are refused with an exception.
void PackAgain(N& m)
{
    const KVATI_CMD_STATUS_DESC status = *m.GetCmdStatus();
    const unsigned int cmd = m.GetCmd();
    const unsigned int ts = m.GetTradingSystem();
    try {
        switch (m.GetSubType()) {
        case N::MARKET: N(cmd, &status, ts, m.GetMarket()); break;
        case N::ORDER: N(cmd, &status, ts, m.GetOrder()); break;
        case N::QUERY_RESULT: N(cmd, &status, ts, m.GetQueryResult()); break;
        case N::INSTRUMENT_DATA: N(cmd, &status, ts, m.GetInstrumentData()); break;
        case N::INSTRUMENT_LIST: N(cmd, &status, ts, m.GetInstrumentList()); break;
        default: N(cmd, &status, ts, m.GetInstrument()); break;
        }
    } catch (const KVATUException&) {
    }
}

void Exercise(N& m)
{
    std::ostringstream os;
    Touch(m.GetCmdStatus()->text);
    for (unsigned int i = 0; i <= m.GetNumDestinations() && i < 4096; ++i)
        os << m.GetTradingSessionId(i).AsString().c_str();
    Touch(m.GetImmutableTradeId());
    Touch(m.GetHighGearNativeTradeId());
    if (const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* hg = m.GetHighGearFields())
        Touch(hg->userName);
    os << *m.GetMarket(true) << *m.GetOrder(true);
    Touch(m.GetInstrument());
    os << *m.GetInstrumentData(true, true);
    ReadQueryResult(*m.GetQueryResult(true, true, true), os);
    os << *m.GetTextNotify();
    const KVATI_INSTRUMENTNOTIFY_DESC& n = *m.GetInstrumentNotify();
    TouchInstruments(n.instruments, n.instrumentCount);
    TouchTexts(n.messages, n.messageCount);
    const KVATI_INSTRUMENT_LIST_DESC& l = *m.GetInstrumentList();
    TouchInstruments(l.instruments, l.count);
    for (const auto* v = m.GetMarketDataOOBFields().head; v != nullptr; v = v->next)
        Touch(v->value->field());
    for (const auto* f = m.GetMarketDataCacheFields().head; f != nullptr; f = f->next)
        Touch(*f->value);
    m.GetATFCommissionInfo().writeToStream(os);
    os << m.GetPITradeLevelInfoList().getLevelInfo().count << m.GetTradeExecutionInfoList().getExecutionInfo().count;
    for (const auto* leg = m.GetHighGearTradeLegList().GetLegList().head; leg != nullptr; leg = leg->next)
        Touch(leg->value.second);
    ReadConfirmation(m, os);
    for (int level = 0; level <= 3; ++level)
        os << m.Describe(static_cast<KVATUMessage::DescribeLevel_e>(level)).c_str();
    PackAgain(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    KVATPProtocol::Instance();
    if (size < 2)
        return 0;
    KVATPProtocol::sm_bOOBMarketDataFieldsEnabled = (data[0] & 0x1) != 0;
    KVATPProtocol::sm_bCustomFieldsEnabled = (data[0] & 0x2) != 0;
    KVATPProtocol::sm_bMarketDataCacheFieldsEnabled = (data[0] & 0x4) != 0;
    std::unique_ptr<KVATPMessage> received =
        ReceivedMessage(N::MESSAGE_TYPE, data[1], reinterpret_cast<const char*>(data + 2), size - 2);
    if (!received)
        return 0;
    KVATPMessage::BuildInbound(received.get());
    N* m = dynamic_cast<N*>(received.get());
    if (m == nullptr || m->IsCompressed())
        return 0;
    Exercise(*m);
    // A second decoding, from scratch, and a clone's own.
    try {
        m->SetControlFlags(1);
    } catch (const KVATUException&) {
    }
    Exercise(*m);
    std::unique_ptr<KVATPMessage> clone(m->Clone());
    if (N* c = dynamic_cast<N*>(clone.get()))
        Exercise(*c);
    return 0;
}
