#pragma once
// A decoding-form message of class M over a body given as packed fields, as
// the inbound path leaves a received message: for bodies that the class's
// own constructors would never build.

#include "utilities/wire/byte_stream.h"

template <class M>
class ReceivedBody : public M {
public:
    explicit ReceivedBody(const KVATUByteStream& body)
    {
        KVATUByteStream* copy = new KVATUByteStream(body);
        copy->Start();
        this->SetByteStream(copy);
    }
};
