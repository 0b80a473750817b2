/*
 * Checks which component type logins and decoders report with and without a current application.
 * SlotOverride installs itself or null as the current identity for one table row. The row then
 * compares the static answers with what a decoder built at that moment reads.
 */
#include "connections/decoders/participant_list_decoders.h"
#include "engine/common/application_identity.h"
#include "support/decoder_test_support.h"

#include <gtest/gtest.h>

namespace {

// Puts an identity in the slot while it lives (null: no application), and
// the one that was there back afterwards.
class SlotOverride : public KVATIApplicationIdentity {
public:
    // The previous identity is read in the initialiser, before the body replaces it. As the
    // destructor writes it back, nested overrides must end in reverse order.
    explicit SlotOverride(bool application, unsigned int componentType) : m_previous(Current())
    {
        m_identification.appComponentType(componentType);
        SetCurrent(application ? this : nullptr);
    }
    ~SlotOverride() { SetCurrent(m_previous); }
    KVATPIdentInfo GetIdentification() const override { return m_identification; }
    KVATPIdentInfo GetIdent() override { return m_identification; }

private:
    KVATIApplicationIdentity* m_previous;
    KVATPIdentInfo m_identification;
};

// What a decoder built now reads as its component type.
unsigned int BuiltDecoderComponentType()
{
    DecoderWorld w;
    const KVATIDecodeListTotal decoder(1, w.us, w.ts);
    return decoder.GetComponentType();
}

}  // namespace

TEST(KVATIApplicationIdentity, LoginAndDecodersFallBackToTheirOwnComponentTypesWithoutAnApplication)
{
    // Presence decides, not a non-zero type: without an application login answers 6 and decoders
    // 0, while an application of type 0 yields 0 for both.
    const struct {
        const char* what;
        bool application;
        unsigned int componentType;
        unsigned int login;
        unsigned int decoder;
    } rows[] = {
        {"no application", false, 0, 6, 0},
        {"an application of type 17", true, 17, 17, 17},
        {"an application of type 0", true, 0, 0, 0},
        {"an application of type 6", true, 6, 6, 6},
    };
    for (const auto& r : rows) {
        // Lives for one pass of the loop, so the slot is restored before the next row.
        const SlotOverride slot(r.application, r.componentType);
        EXPECT_EQ(r.application, KVATIApplicationIdentity::Current() != nullptr) << r.what;
        EXPECT_EQ(r.login, KVATIApplicationIdentity::LoginComponentType()) << r.what;
        EXPECT_EQ(r.decoder, KVATIApplicationIdentity::DecoderComponentType()) << r.what;
        EXPECT_EQ(r.decoder, BuiltDecoderComponentType()) << r.what;
        EXPECT_EQ(r.componentType, KVATIApplicationIdentity::CurrentIdentification().appComponentType()) << r.what;
    }
}
