/*
 * Holds the shared, non-virtual parts of the connection interfaces: handing out connection ids
 * from one atomic counter, judging terminations and filtering notifies by session id.
 */
#include "engine/logins/trading_connection.h"

#include "protocol/core/command_ids.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/error_codes.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_nextConnectionId{1};

}  // namespace

KVATITradingConnection::~KVATITradingConnection() = default;

unsigned int KVATITradingConnection::AllocateConnectionId()
{
    uint32_t id = g_nextConnectionId.load();
    // A failed exchange reloads id with the current counter, so each retry computes the successor
    // afresh. 0xFFFFFFFE is still handed out and is followed by 1.
    while (!g_nextConnectionId.compare_exchange_weak(id, id >= 0xFFFFFFFEu ? 1u : id + 1)) {}
    return id;
}

void KVATITradingConnection::SetNextConnectionId(unsigned int id)
{
    g_nextConnectionId = id == 0 || id == 0xFFFFFFFFu ? 1u : id;
}

bool KVATITradingConnection::EndsConnection(unsigned int command, const KVATI_CMD_STATUS_DESC* status)
{
    // A termination without a status counts as final; only KVATI_ERR_TS_OFFLINE spares the
    // connection.
    return command == KVATPSystemCommand::CONNECTION_TERMINATED &&
           (status == nullptr || status->status != KVATI_ERR_TS_OFFLINE);
}

bool KVATITradingConnection::MessageIfAddressed(KVATPNotifyMessage* notify)
{
    if (!notify->IsAddressedTo(GetSessionId()))
        return false;
    Message(notify);
    return true;
}

std::ostream& operator<<(std::ostream& os, const KVATITradingConnection& connection)
{
    connection.WritePrefix(os);
    return os;
}

KVATILoginConnection::~KVATILoginConnection() = default;

KVATIConnectionFactory::~KVATIConnectionFactory() = default;
