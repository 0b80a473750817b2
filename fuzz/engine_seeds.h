#pragma once
// The inputs of the engine's targets and their seeds (engine_seeds.cpp).
//
// inbound_fuzz: [0] the trade control flags of the connection (a set bit of
// the byte sets the flag of its row in kInboundControlFlags), then the bytes
// the session manager sends once user kInboundUser is logged in (session
// kInboundSession) and connected to trading system kInboundTradingSystem as
// trading session kInboundTradingSession: whole messages one after the
// other, each its 15-byte header and its body.
//
// giveup_matrix_fuzz: chunks (fuzz_support.h) of give-up matrix bodies, which
// the matrix meets in order as a connection hands them on.
//
// file_download_fuzz: [0] switches (KVFuzzDownloadSwitch), then chunks of the
// file-transfer bodies the processor receives once the application asked
// for kDownloadRemoteName.

#include "protocol/core/trading_flag_bits.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr const char* kInboundUser = "fuzz";
constexpr const char* kInboundSession = "S1";
constexpr unsigned int kInboundTradingSystem = 7;
// The two words of the trading-session id the connection is accepted with.
constexpr uint32_t kInboundTradingSessionId = 0x00050001u;
constexpr uint32_t kInboundTradingSessionLegacy = 0x00500001u;

constexpr uint32_t kInboundControlFlags[8] = {
    KVATPTradeControlFlag::GIVEUP_ENABLED,
    KVATPTradeControlFlag::DIRECT_DEALING_ENABLED,
    KVATPTradeControlFlag::PRICE_IMPROVEMENT_ENABLED,
    KVATPTradeControlFlag::CHECKOUT_BROKER_USER,
    KVATPTradeControlFlag::CHECKOUT_CLIENT_USER,
    KVATPTradeControlFlag::LINKED_MARKETS_ENABLED,
    KVATPTradeControlFlag::TC_INSTRUMENT_DATA_ENABLED,
    KVATPTradeControlFlag::MANAGED_ORDERS_ENABLED,
};

constexpr const char* kDownloadRemoteName = "report.csv";

enum KVFuzzDownloadSwitch : uint8_t {
    DOWNLOAD_DEFAULT_LOCAL_NAME = 0x01,  // the request names no local file: the remote name is taken
    DOWNLOAD_CANCEL = 0x02,              // the application cancels the download after the messages
    DOWNLOAD_REQUEST_AGAIN = 0x04,       // and asks for the file once more
};

using KVFuzzSeedWrite = std::function<void(const char* name, const std::string& bytes)>;

void InboundFuzzSeeds(const KVFuzzSeedWrite& write);
void GiveupMatrixFuzzSeeds(const KVFuzzSeedWrite& write);
void FileDownloadFuzzSeeds(const KVFuzzSeedWrite& write);
