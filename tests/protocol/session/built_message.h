#pragma once
// A received message of class M whose body is exactly the given fields, as
// the inbound path leaves it: for decoding bodies that no constructor of M
// would build (missing, extra, reordered or malformed fields).

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "utilities/wire/byte_stream.h"

#include <vector>

template <class M>
class BuiltFrom : public M {
public:
    explicit BuiltFrom(const std::vector<KVATPField>& fields, unsigned char flags = 0)
    {
        KVATUByteStream* body = new KVATUByteStream(static_cast<unsigned int>(KVATPMessage::GetHeaderSize()), 0, 0, 0);
        for (const KVATPField& f : fields)
            f >> *body;
        body->Start();
        this->SetByteStream(body);
        this->SetFlags(flags);
    }
};
