#pragma once
// The namespace "FUZZ" of extended messages, registered by the fuzz targets
// and the seed writer so that received extended messages reach their
// sub-messages. Its sub-message "Texts" carries String fields: it reads every
// field left in the body (deciphered and inflated where flagged, nested lists
// opened) and keeps the texts; "Empty" reads nothing.

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/session/extended_message.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

class KVFuzzTexts : public KVATPSubMessage {
public:
    static constexpr const char* NAMESPACE = "FUZZ";
    static constexpr const char* NAME = "Texts";

    KVFuzzTexts() : KVATPSubMessage(NAMESPACE, NAME) {}

    void add(unsigned short id, const std::string& text) { m_texts.emplace_back(id, text); }

    void Serialise(KVATUByteStream& s) const override
    {
        for (const auto& t : m_texts)
            KVATPField::String(t.first, t.second.c_str()) >> s;
    }

    void Decode(KVATUByteStream& s) override
    {
        while (s.GetIndex() < s.GetNumFields()) {
            KVATPField f;
            f << s;
            f.Decrypt();
            f.Uncompress();
            m_texts.emplace_back(f.Id(), f.ValueStringSafe());
            KVATPForEachNestedField(f, [this](KVATPField& g) { m_texts.emplace_back(g.Id(), g.ValueStringSafe()); });
        }
    }

private:
    std::vector<std::pair<unsigned short, std::string>> m_texts;
};

class KVFuzzEmpty : public KVATPSubMessage {
public:
    KVFuzzEmpty() : KVATPSubMessage(KVFuzzTexts::NAMESPACE, "Empty") {}
    void Serialise(KVATUByteStream&) const override {}
    void Decode(KVATUByteStream&) override {}
};

class KVFuzzNamespace : public KVATPNamespace {
public:
    KVFuzzNamespace() : KVATPNamespace(KVFuzzTexts::NAMESPACE) {}

    KVATPSubMessage* CreateSubMessage(const char* name) override
    {
        if (name != nullptr && std::strcmp(name, KVFuzzTexts::NAME) == 0)
            return new KVFuzzTexts;
        if (name != nullptr && std::strcmp(name, "Empty") == 0)
            return new KVFuzzEmpty;
        return nullptr;
    }
};

// Registers the namespace once, for the rest of the process.
inline void RegisterFuzzNamespace()
{
    static KVFuzzNamespace* const registered = new KVFuzzNamespace;
    (void)registered;
}
