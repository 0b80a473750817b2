#pragma once
// KVATPNotifyServiceMessage (type 24, "Notify Service"): a trading system's
// announcement of which of its services (trading, direct dealing) are
// available. It carries one entry per service, each a service type, a status
// and an optional text (fields 0xFFD3, 0xFFD4 and 0xFFD5, which the protocol
// registry does not name), then the command status; it has no command.
//
// A received message decodes on its first getter or Describe into a
// KVATI_SERVICE_LIST_DESC whose array the message owns and whose texts point
// into its field data: valid while the message lives and no field is
// appended.
//
// A message is used by one thread at a time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"

#include <cstdint>
#include <vector>

class OMBX_EXPORT KVATPNotifyServiceMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 24;

    // How some of its fields travel: SERVICE_TYPE: Byte, starts an entry.

    // A new empty message for decoding; another type than 24 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2, DESTINATION, every entry of the list in array
    // order (the text when set), then CMDSTATUS and STATUSTEXT (when the
    // status has a text). The list's own trading-system id is not sent. A
    // null list or status, or a list with entries but a null array, throws
    // KVATUException 20006 "Bad parameters for service notify message".
    KVATPNotifyServiceMessage(const KVATI_SERVICE_LIST_DESC* list, unsigned int tradingSystem,
                              const KVATI_CMD_STATUS_DESC* status, Destination destination);
    ~KVATPNotifyServiceMessage() override;

    // The entries in arrival order with the message's trading system; a
    // status or text field before any service type is ignored.
    const KVATI_SERVICE_LIST_DESC* GetServiceList();
    // Code 0 and a null text when absent.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();

    void GetFieldData() override;
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 the name of system command 104; 2 the same, then " [<type> -
    // <status>]" per entry; other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 24, no body yet).
    KVATPNotifyServiceMessage();

private:
    void CloseEntry();

    std::vector<KVATI_SERVICE_DESC> m_entries;
    KVATI_SERVICE_DESC m_entry{};
    bool m_readingEntry = false;
    KVATI_SERVICE_LIST_DESC m_list{};
    KVATI_CMD_STATUS_DESC m_status{};
};
