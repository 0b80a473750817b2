#pragma once
// The application's identification as the engine and the connections read
// it. The application object stands above them: it installs itself here
// while it lives, and they ask this slot instead of naming it. Any thread.
//
// The slot and its readers are defined here, with the engine: the engine and
// the connections refer to nothing of the application object's.

#include "platform/export.h"
#include "protocol/session/ident_info.h"

#include <atomic>

class OMBX_EXPORT KVATIApplicationIdentity {
public:
    // The application's identification as it set it.
    virtual KVATPIdentInfo GetIdentification() const = 0;
    // The identification the engine sends, its library part filled in.
    virtual KVATPIdentInfo GetIdent() = 0;

    // The application's identity, null while there is none.
    static KVATIApplicationIdentity* Current() { return sm_current.load(); }
    // Both default when there is no application.
    static KVATPIdentInfo CurrentIdentification();
    static KVATPIdentInfo CurrentIdent();
    // The application's component type. Without an application a login
    // answers 6, a decoder 0.
    static unsigned int LoginComponentType();
    static unsigned int DecoderComponentType();

protected:
    KVATIApplicationIdentity() = default;
    ~KVATIApplicationIdentity() = default;
    // The application installs itself when it is built and removes itself
    // (null) when it goes.
    static void SetCurrent(KVATIApplicationIdentity* identity) { sm_current = identity; }

private:
    static unsigned int ComponentType(unsigned int withoutApplication);

    static std::atomic<KVATIApplicationIdentity*> sm_current;
};
