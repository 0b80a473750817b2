/*
 * Answers questions about the running application from the installed identity, or with a default
 * when none is installed. The pointer is loaded once per call and that copy is both tested and
 * used, so a slot cleared in between cannot turn it to null.
 */
#include "engine/common/application_identity.h"

#include "protocol/core/component_types.h"

std::atomic<KVATIApplicationIdentity*> KVATIApplicationIdentity::sm_current{nullptr};

KVATPIdentInfo KVATIApplicationIdentity::CurrentIdentification()
{
    KVATIApplicationIdentity* identity = Current();
    return identity != nullptr ? identity->GetIdentification() : KVATPIdentInfo();
}

KVATPIdentInfo KVATIApplicationIdentity::CurrentIdent()
{
    KVATIApplicationIdentity* identity = Current();
    return identity != nullptr ? identity->GetIdent() : KVATPIdentInfo();
}

unsigned int KVATIApplicationIdentity::ComponentType(unsigned int withoutApplication)
{
    const KVATIApplicationIdentity* identity = Current();
    return identity != nullptr ? identity->GetIdentification().appComponentType() : withoutApplication;
}

unsigned int KVATIApplicationIdentity::LoginComponentType()
{
    // CLIENT_EXTERNAL is the fallback here, not a value that overrides an installed application's
    // type.
    return ComponentType(KVATPComponentType::CLIENT_EXTERNAL);
}

unsigned int KVATIApplicationIdentity::DecoderComponentType() { return ComponentType(0); }
