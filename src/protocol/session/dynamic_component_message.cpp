/*
 * Gives the component message a second type by adding a creator, constructors that set that type,
 * and descriptions, while packing and decoding stay with the base class.
 */
#include "protocol/session/dynamic_component_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"

#include <new>

namespace {

// The text, or "Not Specified" when it is empty.
const char* Printable(const KVATUString& text) { return KVATPNameMap::GetPrintString(KVATPTextOrNull(text)); }

}  // namespace

KVATUMessage* KVATPDynamicComponentMessage::CreateInstance(unsigned short type)
{
    // A wrong type ends here, before anything is allocated, so a caller must be ready for null
    // from this test as well as from a failed allocation.
    if (!KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedNull))
        return nullptr;
    return new (std::nothrow) KVATPDynamicComponentMessage();
}

KVATPDynamicComponentMessage::KVATPDynamicComponentMessage() { SetType(MESSAGE_TYPE); }

KVATPDynamicComponentMessage::KVATPDynamicComponentMessage(const char* name, const char* version, ApplicationType type)
    : KVATPComponentMessage(MESSAGE_TYPE, name, version, type)
{
}

KVATPDynamicComponentMessage::~KVATPDynamicComponentMessage() = default;

KVATUString KVATPDynamicComponentMessage::Describe(DescribeLevel_e level)
{
    // A name "Feed" without a version gives "Feed" at Level1 and "Component Feed Version Not
    // Specified" at Level2.
    switch (level) {
    case Level1: return KVATUString(Printable(GetComponentName()));
    case Level2: {
        KVATUString text("Component ");
        text += Printable(GetComponentName());
        text += " Version ";
        text += Printable(GetComponentVersion());
        return text;
    }
    case Level3: return KVATUString();
    default: return GetName(false);
    }
}
