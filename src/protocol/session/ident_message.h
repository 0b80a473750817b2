#pragma once
// KVATPIdentMessage (type 13, "Ident"): the client's whole identification in
// one message, sent to the session manager; a received one carries the
// sender's identification and may carry a request id.
//
// A received message decodes on the first getter. A message is used by one
// thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/ident_info.h"

#include <cstdint>
#include <iosfwd>

class OMBX_EXPORT KVATPIdentMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 13;

    // A new empty message for decoding. Another type than 13 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // Header flags 0; the whole identification (KVATPIdentInfo::serialise).
    // The message's own identification stays empty until it is decoded.
    explicit KVATPIdentMessage(const KVATPIdentInfo& ident);
    ~KVATPIdentMessage() override;

    const KVATPIdentInfo& GetIdentInfo() const;
    // 0 when absent.
    unsigned int GetRequestId() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the application name; 2 "Company <c> Application <a> (<version>) API
    // Version <v>"; 3 empty; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 13, no body yet).
    KVATPIdentMessage();

private:
    KVATPIdentInfo m_ident{""};
    uint32_t m_requestId = 0;
};

// Decodes first, then writes the identification one labelled item a line
// (version numbers in hexadecimal); the stream is left in decimal.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, KVATPIdentMessage& m);
