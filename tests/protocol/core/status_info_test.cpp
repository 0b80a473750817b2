/*
 * Checks a status, a signed code with an optional text, as it is packed into a stream, decoded
 * field by field, printed and copied to the plain descriptor struct. Packing writes the code first
 * and the text after it, and decoding takes one field at a time and tells by its return value
 * whether the field belonged to the status.
 */
#include "protocol/core/status_info.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

TEST(StatusInfo, NullDescriptorPacksOnlyAZeroCode)
{
    // The cast picks the descriptor constructor, as a bare null could match other pointer
    // overloads. Null counts as code 0 without text, and the missing text leaves no field.
    const KVATPStatusInfo status(static_cast<const KVATI_CMD_STATUS_DESC*>(nullptr));
    KVATUByteStream s;
    status.pack(s);
    const std::vector<KVATPField> fields = FieldsOf(s);
    ASSERT_EQ(1u, fields.size());
    EXPECT_EQ(0xFF07, fields[0].Id());
    EXPECT_EQ(KVATUField::Int32, fields[0].Type());
    EXPECT_EQ(0, fields[0].ValueInt32Safe());
}

TEST(StatusInfo, PackedCodeAndTextDecodeIntoAClearedStatus)
{
    const KVATI_CMD_STATUS_DESC d = {18, "down"};
    const KVATPStatusInfo sent(d);
    KVATUByteStream s;
    sent.pack(s);
    const std::vector<KVATPField> fields = FieldsOf(s);
    ASSERT_EQ(2u, fields.size());
    EXPECT_EQ(0xFF07, fields[0].Id());
    EXPECT_EQ(0xFF08, fields[1].Id());

    // Starts from other values, so that anything left over from them would show in the checks.
    KVATPStatusInfo received(5, "old");
    received.clear();
    for (const KVATPField& f : fields)
        EXPECT_TRUE(received.decode(f));
    EXPECT_EQ(18u, received.getState());
    EXPECT_STREQ("down", received.getText().c_str());
}

TEST(StatusInfo, NegativeCodesTravelSigned)
{
    KVATUByteStream s;
    KVATPStatusInfo(-3, "").pack(s);
    KVATPStatusInfo back;
    back.decode(FieldsOf(s)[0]);
    // The code is read through fill because the descriptor holds it signed, whereas getState is
    // compared with unsigned values in these tests.
    KVATI_CMD_STATUS_DESC d = {};
    back.fill(d);
    EXPECT_EQ(-3, d.status);
}

TEST(StatusInfo, ForeignFieldChangesNothing)
{
    KVATPStatusInfo status(7, "kept");
    EXPECT_FALSE(status.decode(KVATPField(0xFF05, 9u, KVATUField::UInt32)));
    EXPECT_EQ(7u, status.getState());
    EXPECT_STREQ("kept", status.getText().c_str());
}

TEST(StatusInfo, TextFormsUseTheStatusName)
{
    struct Case {
        int code;
        const char* text;
    };
    // The separator is printed even when the text is empty, so the last case gives "Unknown: "
    // with nothing behind it.
    const Case cases[] = {{18, "down"}, {0, ""}, {987654, "odd"}, {987654, ""}};
    for (const Case& c : cases) {
        const KVATPStatusInfo status(c.code, c.text);
        const std::string expected = std::string(KVATPNameMap::StatusToString(c.code)) + ": " + c.text;
        EXPECT_EQ(expected, status.asString().c_str());
        std::ostringstream os;
        os << status;
        EXPECT_EQ(expected, os.str());
    }
    // Written out in full, so the format is also pinned without help from the name map.
    EXPECT_EQ(std::string("Unknown: odd"), KVATPStatusInfo(987654, "odd").asString().c_str());
}

TEST(StatusInfo, FillGivesANonNullTextThatBelongsToTheStatus)
{
    KVATPStatusInfo status(3, static_cast<const char*>(nullptr));
    EXPECT_FALSE(status.hasText());
    KVATI_CMD_STATUS_DESC d = {};
    status.fill(d);
    EXPECT_EQ(3, d.status);
    ASSERT_NE(nullptr, d.text);
    EXPECT_STREQ("", d.text);

    status.setText("now");
    status.fill(d);
    EXPECT_STREQ("now", d.text);
    // The copy has a text of its own: it keeps "now" after the original is reset to null.
    const KVATPStatusInfo copy(status);
    status.setText(static_cast<const char*>(nullptr));
    EXPECT_STREQ("now", copy.getText().c_str());
    EXPECT_FALSE(status.hasText());
}
