#pragma once
// KVATPDynamicComponentMessage (type 65, "Dynamic Component"): a component
// message sent under its own type, by which a component announces itself or
// changes its announced properties apart from the ordinary component message
// (type 27). Fields, properties, getters and decoding are the component
// message's; only the type, the creator and the descriptions differ. A
// message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/session/component_message.h"

class OMBX_EXPORT KVATPDynamicComponentMessage : public KVATPComponentMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 65;

    // A new empty message for decoding. Another type than 65 records error
    // 20002 (not thrown) and answers null.
    static KVATUMessage* CreateInstance(unsigned short type);

    // COMPONENT_NAME and COMPONENT_VERSION when given, COMPONENT_TYPE when
    // not 0, under type 65.
    KVATPDynamicComponentMessage(const char* name, const char* version, ApplicationType type);
    ~KVATPDynamicComponentMessage() override;

    // 1: the component name; 2: "Component <name> Version <version>", each
    // "Not Specified" when absent; 3: ""; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

private:
    // The decoding form (type 65, no body yet).
    KVATPDynamicComponentMessage();
};
