/*
 * Looks the command up in one of two name tables, chosen by the message's route type, and formats
 * it for level 1 or 2.
 */
#include "protocol/trading/command_description.h"

#include "protocol/core/name_map.h"

KVATUString KVATPDescribeCommand(KVATPRoutableMessage& m, KVATUMessage::DescribeLevel_e level, unsigned int command)
{
    const char* name = nullptr;
    switch (m.GetRouteType()) {
    case KVATPRoutableMessage::TS_POST: name = KVATPNameMap::UserCommandToString(command); break;
    case KVATPRoutableMessage::TS_NOTIFY: name = KVATPNameMap::SystemCommandToString(command); break;
    default: break;
    }
    KVATUString text;
    if (level == KVATUMessage::Level1) {
        text = name != nullptr ? name : "Unexpected route type";
    } else if (level == KVATUMessage::Level2) {
        const char* session = m.GetOmbxSessionId();
        // A null name is skipped here, so for another route type the text starts at the blank of "
        // Session ".
        if (name != nullptr)
            text = name;
        text += " Session ";
        text += session != nullptr ? session : "unknown";
    }
    return text;
}
