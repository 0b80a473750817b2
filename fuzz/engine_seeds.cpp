// The seeds of the engine's targets (engine_seeds.h gives their inputs),
// written with the library's own constructors.

#include "engine_seeds.h"
#include "fuzz_support.h"
#include "notify_seeds.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/instrument_query_result_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/trade_message.h"
#include "support/dealing_samples.h"
#include "support/notify_samples.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/checksum.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds the seeds of three targets and passes each to the write function under a name. Inbound
// seeds are whole messages: Line numbers them, joins their bytes and puts the switch byte in
// front, so the order of the << operands is the order of arrival. Matrix and download seeds are
// chunks joined in the order the target is to meet them, without line sequence numbers; a download
// seed also starts with a switch byte.
typedef KVATPNotifyMessage N;
typedef KVATPGiveupMatrixMessage G;
typedef KVATPFileTransferMessage F;
typedef KVATPRoutableMessage R;

// Made from the same two words the connection is accepted with; a notify addressed to another id
// would not be meant for this connection.
const KVATPTSSessionId kLine(kInboundTradingSessionId, kInboundTradingSessionLegacy);

// The bytes of messages as the session manager sends them, each with the next
// sequence number.
class Line {
public:
    Line& operator<<(KVATPMessage& m)
    {
        // The number must be set before the buffer is read, or the copied bytes would carry the
        // old one. This changes the caller's message, which is why it is taken by non-const
        // reference. The first message of a Line gets 1.
        m.SetSeqno(++m_seqno);
        m_bytes.append(m.GetBuffer(), m.GetBufferSize());
        return *this;
    }
    Line& operator<<(const std::string& raw)
    {
        // Raw bytes use up no sequence number.
        m_bytes += raw;
        return *this;
    }
    // The input: the switch byte, then the bytes.
    std::string input(uint8_t switches) const { return std::string(1, static_cast<char>(switches)) + m_bytes; }

private:
    std::string m_bytes;
    unsigned int m_seqno = 0;
};

// Addresses a notify to the line's connection alone.
N& ToLine(N& m)
{
    m.AddTradingSession(kLine);
    m.SetDestinationFlag(N::USER_LIST);
    return m;
}

}  // namespace

void InboundFuzzSeeds(const KVFuzzSeedWrite& write)
{
    KVATI_CMD_STATUS_DESC ok{0, "accepted"};
    // Bits of the switch byte, matched to rows of kInboundControlFlags: 0x01 is row 0,
    // GIVEUP_ENABLED, and 0x02 is row 1, DIRECT_DEALING_ENABLED.
    const uint8_t giveup = 0x01, dealing = 0x02;
    const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    {
        N queued(KVATPSystemCommand::ORDER_QUEUED, &ok, kInboundTradingSystem, &order);
        ToLine(queued);
        N executed(KVATPSystemCommand::ORDER_EXECUTED, &ok, kInboundTradingSystem, &order);
        ToLine(executed);
        write("orders", (Line() << queued << executed).input(0));
    }
    for (const KVFuzzOrderInfo& kind : TypedOrderInfos()) {
        // Works on a copy, so that one kind's type and info do not carry over into the next seed
        // or into the later uses of order.
        KVATI_ORDER_DESC typed = order;
        typed.orderInfoType = kind.type;
        typed.orderInfo = kind.info;
        N executed(KVATPSystemCommand::ORDER_EXECUTED, &ok, kInboundTradingSystem, &typed);
        ToLine(executed);
        write((std::string("order_") + kind.name).c_str(), (Line() << executed).input(0));
    }
    {
        KVATI_TRADE_SETTINGS_DESC settings{1, 2};
        KVATI_TSWAP_DESC tswap{1.0, 2.0, 3.0, 4.0};
        // The market is built from the addresses of tswap and settings, so both are declared
        // before it and live until the block ends.
        const KVATI_MARKET_DESC market = SeedMarket(&tswap, &settings);
        N accepted(KVATPSystemCommand::MARKET_ACCEPTED, &ok, kInboundTradingSystem, &market);
        ToLine(accepted);
        write("market", (Line() << accepted).input(0));
    }
    {
        KVNotifySamples samples;
        N instruments(KVATPSystemCommand::QUERY_ACCEPTED, &ok, kInboundTradingSystem, &samples.instruments);
        ToLine(instruments);
        N trades(KVATPSystemCommand::QUERY_ACCEPTED, &ok, kInboundTradingSystem, &samples.tradesLE);
        ToLine(trades);
        N data(KVATPSystemCommand::SUBSCRIBE_ACCEPTED, &ok, kInboundTradingSystem, &samples.data);
        ToLine(data);
        write("queries_and_data", (Line() << instruments << trades << data).input(0));

        KVATUByteStream results;
        KVATPField::String(KVATPInstQueryResultMessage::QUERYINST, "UST10Y") >> results;
        KVATPInstQueryResultMessage answer(KVATPSystemCommand::QUERY_ACCEPTED, results, kInboundTradingSystem, &ok,
                                           &samples.instruments.query, true, R::USER_LIST, false);
        // ToLine takes only notifies, so the session is added here and USER_LIST is given to the
        // constructor instead.
        answer.AddTradingSession(kLine);
        write("instrument_query_result", (Line() << answer).input(0));
    }
    {
        G image(kInboundTradingSystem, kLine, G::MATRIX_IMAGE, 1, 0xFF10, 40, 10, 5);
        image.AddRow(7, "\xC0\x01", 2);
        // The length is passed because this row starts with a zero byte; measured as a C string it
        // would be empty.
        image.AddRow(9, "\x00\x80\xFF", 3);
        image.SetLastComponent();
        G update(kInboundTradingSystem, kLine, G::MATRIX_UPDATE, 2, 0, 0, 0, 0);
        update.AddRow(7, "\x80", 1);
        G withdrawal(kInboundTradingSystem, kLine, G::MATRIX_DELETE, 1, 0, 0, 0, 0);
        // Placed between the update and the withdrawal in the input, so the order arrives after
        // the type 1 image and before its deletion.
        N executed(KVATPSystemCommand::ORDER_EXECUTED, &ok, kInboundTradingSystem, &order);
        ToLine(executed);
        write("giveup_matrix", (Line() << image << update << executed << withdrawal).input(giveup));
    }
    {
        // Off line and accepted again, then an order; a lost trading system.
        KVATI_CMD_STATUS_DESC offLine{12, "off line"};
        KVATPConnectReplyMessage terminated(KVATPSystemCommand::CONNECTION_TERMINATED, &offLine, kInboundSession, kLine,
                                            kInboundTradingSystem, kInboundUser, 0);
        KVATI_CMD_STATUS_DESC accepted{0, nullptr};
        KVATPConnectReplyMessage again(KVATPSystemCommand::CONNECTION_ACCEPTED, &accepted, kInboundSession, kLine,
                                       kInboundTradingSystem, kInboundUser, 0);
        // The numbering runs on across the termination: terminated is 1, again is 2 and this order
        // is 3.
        N executed(KVATPSystemCommand::ORDER_EXECUTED, &ok, kInboundTradingSystem, &order);
        ToLine(executed);
        write("connection_restored", (Line() << terminated << again << executed).input(0));
        KVATPSystemReplyMessage lost(KVATPSystemReplyMessage::STATUS, &offLine, kInboundUser, kInboundSession, "", 0);
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kInboundTradingSystem;
        lost.AddTradingSystem(system);
        write("trading_system_lost", (Line() << lost).input(0));
    }
    {
        KVATPRatifyMessage heartbeat(static_cast<unsigned short>(30), static_cast<unsigned short>(2));
        KVATPTextMessage text(kInboundSession, kInboundTradingSystem, kLine, "desk", "first line");
        N executed(KVATPSystemCommand::ORDER_EXECUTED, &ok, kInboundTradingSystem, &order);
        ToLine(executed);
        // The order is number 3 here, and the next seed stamps the same object again as 1, since
        // its Line starts a new count.
        write("heartbeat_text_order", (Line() << heartbeat << text << executed).input(0));
        // A header that the framing refuses ends the line's messages.
        write("refused_header", (Line() << executed << std::string(KVATUProtocol::HEADER_SIZE, '\xFF')).input(0));
    }
    {
        KVDealingSamples samples;
        KVATPNotifyRFQMessage rfq(KVATPSystemCommand::DIRECT_DEALING_REQUEST_CREATED, &samples.request,
                                  kInboundTradingSystem, &samples.status, R::USER_LIST);
        rfq.AddTradingSession(kLine);
        const KVATPStatusInfo done(0, "done");
        KVATPTradeMessage trade(14, kInboundTradingSystem, done, KVATPOrderDescInfo(order), R::USER_LIST);
        trade.AddTradingSession(kLine);
        write("rfq_and_trade", (Line() << rfq << trade).input(dealing));
    }
    {
        KVATPSystemReplyMessage logout(KVATPSystemCommand::LOGOUT_ACCEPTED, &ok, kInboundUser, kInboundSession, "", 0);
        N executed(KVATPSystemCommand::ORDER_EXECUTED, &ok, kInboundTradingSystem, &order);
        ToLine(executed);
        // The order comes after the logout as number 2, so the input still holds a message once
        // the user is logged out.
        write("logout", (Line() << logout << executed).input(0));
    }
}

void GiveupMatrixFuzzSeeds(const KVFuzzSeedWrite& write)
{
    const KVATPTSSessionId ts(0x00030007u, 0x00300007u);
    for (unsigned int type : {1u, 2u, 3u}) {
        G image(7, ts, G::MATRIX_IMAGE, type, 0xFF10, 40, 10, 5);
        image.AddRow(7, "\xC0\x01", 2);
        image.AddRow(9, "\x00\x80\xFF", 3);
        image.AddRow(11, "\xFF\xFF\xFF\xFF", 4);
        image.SetLastComponent();
        G update(7, ts, G::MATRIX_UPDATE, type, 0, 0, 0, 0);
        update.AddRow(7, "\x80", 1);
        update.AddRow(13, "\x55", 1);
        // Takes the next type, with 3 going round to 1, so this update is for a type that has had
        // no image in the seed.
        G other(7, ts, G::MATRIX_UPDATE, type == 3 ? 1 : type + 1, 0, 0, 0, 0);
        other.AddRow(9, "\xF0", 1);
        write(("image_and_updates_" + std::to_string(type)).c_str(),
              MessageChunk(image) + MessageChunk(update) + MessageChunk(other));
    }
    {
        // A wide range, step 1, and a delete then a new image.
        G image(7, ts, G::MATRIX_IMAGE, 3, 0xFF10, 2000, 0, 1);
        // The 250 bytes hold 250 * 8 = 2000 bits, the same figure as the 2000 given to the image.
        image.AddRow(1, std::string(250, '\xA5').data(), 250);
        G withdrawal(7, ts, G::MATRIX_DELETE, 3, 0, 0, 0, 0);
        G again(7, ts, G::MATRIX_IMAGE, 1, 0xFF10, 100, 50, 10);
        again.AddRow(2, "\xFF", 1);
        write("wide_delete_image", MessageChunk(image) + MessageChunk(withdrawal) + MessageChunk(again));
    }
}

void FileDownloadFuzzSeeds(const KVFuzzSeedWrite& write)
{
    const std::string first = "day,price\n2026-03-05,99.5\n";
    const std::string second(3000, 'x');
    auto complete = [&](const std::string& data) {
        F done(kDownloadRemoteName, F::FILE_COMPLETE, 1, nullptr);
        // The length is cast to 16 bits, so data must stay within 65535 bytes; the longest used
        // here is 26 + 3000 = 3026. The checksum covers only the data passed in, which lets a seed
        // choose a wrong one.
        done.SetFileChecksum(KVATUChecksum::Generate(data.data(), static_cast<unsigned short>(data.size())));
        return MessageChunk(done);
    };
    F acknowledged(kDownloadRemoteName, F::REQUEST_FILE_ACKNOWLEDGED, 1, nullptr);
    F accepted(kDownloadRemoteName, F::REQUEST_FILE_ACCEPTED, 1, nullptr);
    F create(kDownloadRemoteName, F::CREATE_FILE, 1, nullptr);
    create.SetFileSize(static_cast<unsigned int>(first.size() + second.size()));
    F data1(kDownloadRemoteName, F::WRITE_FILE_DATA, 1, nullptr);
    data1.AddFileData(first.data(), static_cast<unsigned short>(first.size()), false);
    F data2(kDownloadRemoteName, F::WRITE_FILE_DATA, 1, nullptr);
    // The last argument is true only on this final piece; data1 passes false because more data
    // follows.
    data2.AddFileData(second.data(), static_cast<unsigned short>(second.size()), true);
    // Stops short of the completion message, so that each seed can add one with its own checksum.
    const std::string steps = MessageChunk(acknowledged) + MessageChunk(accepted) + MessageChunk(create) +
                              MessageChunk(data1) + MessageChunk(data2);
    // Built with a count because the literal "\0" would convert to an empty string and the switch
    // byte would be lost.
    write("whole_file", std::string(1, '\0') + steps + complete(first + second));
    write("whole_file_default_name", std::string(1, DOWNLOAD_DEFAULT_LOCAL_NAME) + steps + complete(first + second));
    // The checksum is that of the first 26 bytes, while the chunks deliver 3026, so the two
    // disagree.
    write("bad_checksum", std::string(1, '\0') + steps + complete(first));
    // The switches make 0x06. The second piece and the completion are left out, so the cancel
    // meets a partly received file, and the new request comes after it.
    write("cancelled", std::string(1, DOWNLOAD_CANCEL | DOWNLOAD_REQUEST_AGAIN) + MessageChunk(acknowledged) +
                           MessageChunk(create) + MessageChunk(data1));
    KVATI_CMD_STATUS_DESC refused{17, "no such file"};
    F rejected(kDownloadRemoteName, F::REQUEST_FILE_REJECTED, 1, &refused);
    write("rejected", std::string(1, '\0') + MessageChunk(rejected));
    F cancelAccepted(kDownloadRemoteName, F::CANCEL_FILE_ACCEPTED, 1, nullptr);
    // The target cancels only after all chunks are read, so this acceptance arrives before the
    // application has asked to cancel.
    write("cancel_accepted", std::string(1, DOWNLOAD_CANCEL) + MessageChunk(create) + MessageChunk(cancelAccepted));
}
