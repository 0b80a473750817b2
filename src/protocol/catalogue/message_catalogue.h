#pragma once
// The message type catalogue: every message type the protocol registry
// registers, with its display name and the creator of an empty message of its
// class for decoding, in the order of registration. Every row's creator is
// its class's own CreateInstance (the two trace routes' through a wrapper,
// since theirs takes no type); the check each creator makes of the type it is
// called with is in protocol/core/creator_type.h.
//
// The table is constant and may be read from any thread.

#include "platform/export.h"
#include "utilities/wire/wire_protocol.h"

#include <cstddef>
#include <cstdint>

class KVATUMessage;

struct KVATPMessageCatalogueEntry {
    uint16_t id;
    const char* name;  // display name, at most 31 characters
    KVATUMessageDesc::Creator creator;
};

struct OMBX_EXPORT KVATPMessageCatalogue {
    struct Rows {
        const KVATPMessageCatalogueEntry* entries;
        size_t count;
        const KVATPMessageCatalogueEntry* begin() const { return entries; }
        const KVATPMessageCatalogueEntry* end() const { return entries + count; }
    };

    // Every registered type, in the order of registration.
    static Rows Entries();

    // Hands the protocol registry the registration of the rows (each as part
    // KVATP, in their order): every registry built from now on has them, and
    // one built already gets them now. The library's start-up installs it;
    // a program that uses the protocol without the library's application
    // object installs it before it reads the registry. At start-up only,
    // as KVATPProtocol::InstallMessageRegistration says.
    static void Install();
};
