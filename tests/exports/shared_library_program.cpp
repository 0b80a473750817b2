// A program that links against the shared library, as an application does
// (every other test links the static archive). It fails to link when a
// function it calls is declared in a header but not exported.
#include "protocol/core/field_interpreter.h"
#include "protocol/core/nested_fields.h"
#include "protocol/session/disconnect_message.h"

#include <gtest/gtest.h>

TEST(SharedLibrary, FieldHelpersAreExported)
{
    KVATUByteStream packed;
    KVATPPackTextIfSet(packed, KVATPDisconnectMessage::USERNAME, KVATUString("bob"));
    KVATPPackTextIfSet(packed, KVATPDisconnectMessage::USERNAME, KVATUString());
    KVATPPackNumberIfSet(packed, KVATPDisconnectMessage::DISCONNECT_FLAGS, 5u);
    KVATPPackNumberIfSet(packed, KVATPDisconnectMessage::DISCONNECT_FLAGS, 0u);
    EXPECT_EQ(2, packed.GetNumFields());

    KVATPDisconnectMessage m("S1", KVATPTSSessionId(), 7, 0, nullptr);
    KVATPAppendFields(m, packed);
    EXPECT_STREQ("bob", m.GetUsername());
    EXPECT_EQ(5u, m.GetDisconnectFlags());

    const char text[] = {'a', 'b', 0, 'c'};
    EXPECT_STREQ("ab", KVATPTextOfField(KVATPField::Buffer(1, text, 4, false)).c_str());
}

TEST(SharedLibrary, ConcealedFieldsAreExported)
{
    EXPECT_TRUE(KVATPIsConcealedField(0xFB94));  // PASSWORD_HINT
    EXPECT_FALSE(KVATPIsConcealedField(0xFF05));
}
