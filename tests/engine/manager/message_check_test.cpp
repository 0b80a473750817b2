#include "engine/manager/message_check.h"

#include "protocol/core/field_ids.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "support/log_test_support.h"
#include "support/nested_list_field.h"
#include "support/protocol_registry_environment.h"
#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;
using Ids = KVATPFieldIds;

constexpr unsigned short kApplicationPropertyType = 37;

bool contains(const Bytes& text, const Bytes& part) { return text.find(part) != Bytes::npos; }

// One side of the check: every secret at the top level and again inside a
// plain nested list, each with a value of its own; the checksum and the
// compressed-field count, which are no secrets; a long text, so that a
// compressed form is shorter; and a field whose value is the side's own.
class Side {
public:
    Side(unsigned char flags, const char* differing) : message(kApplicationPropertyType, flags, 7)
    {
        std::vector<KVATPField> nested = secrets("nested-");
        nested.push_back(KVATPField::String(Ids::PROPERTY_VALUE_STRING, keep("nested-plain")));
        NestedListField list(Ids::FEATURE_PROPERTIES, nested);
        for (const KVATPField& f : secrets("top-"))
            message << f;
        message << list.field;
        message << KVATPField::UInt32(Ids::CHECKSUM, 0x5A6B7C8Du);
        message << KVATPField::UInt16(Ids::COMPRESSED_FIELDS, 0x4E4F);
        message << KVATPField::String(Ids::PROPERTY_VALUE, keep(Bytes(300, 'x')));
        message << KVATPField::String(Ids::PROPERTY_VALUE_STRING, differing);
    }

    // The bytes as they stand in a buffer with the body in the clear.
    Bytes bytes()
    {
        message.FillHeader();
        return Bytes(message.GetByteStream().GetBuffer(), message.GetBufferSize());
    }

    KVATPMessage message;
    // Each secret's value as packed (what a dump must not show), with its
    // value in the clear where that differs.
    std::vector<Bytes> packedSecrets;
    std::vector<Bytes> clearSecrets;

private:
    const char* keep(const Bytes& text)
    {
        texts.push_back(text);
        return texts.back().c_str();
    }

    KVATPField buffer(uint16_t id, const Bytes& value)
    {
        const char* text = keep(value);
        packedSecrets.push_back(value);
        clearSecrets.push_back(value);
        return KVATPField::Buffer(id, text, static_cast<unsigned short>(value.size()), false);
    }

    KVATPField list(uint16_t id, const Bytes& value)
    {
        lists.emplace_back(new NestedListField(id, {KVATPField::String(Ids::PROPERTY_VALUE_STRING, keep(value))}));
        KVATUByteStream& nested = lists.back()->nested;
        packedSecrets.emplace_back(nested.GetData(), nested.GetStreamSize());
        clearSecrets.push_back(value);
        return lists.back()->field;
    }

    // Enciphered with the field key: type byte with flag 0x80.
    KVATPField enciphered(uint16_t id, const Bytes& value)
    {
        KVATPField f = KVATPField::Buffer(id, keep(value), static_cast<unsigned short>(value.size()), true);
        packedSecrets.emplace_back(f.Data().buffer.data, f.Data().buffer.len);
        clearSecrets.push_back(value);
        return f;
    }

    std::vector<KVATPField> secrets(const Bytes& where)
    {
        return {
            buffer(Ids::PASSWORD, where + "password"),
            buffer(Ids::NEW_PASSWORD, where + "new-password"),
            buffer(Ids::CONFIRMED_PASSWORD, where + "confirmed-password"),
            buffer(Ids::PASSWORD_HINT, where + "hint-text"),
            buffer(Ids::PROPERTY_NAME_ENCRYPTED, where + "property-name"),
            list(Ids::PROPERTY_VALUE_ENCRYPTED, where + "property-value"),
            list(Ids::PROPERTY_VALUE_LIST_ENCRYPTED, where + "property-list"),
            enciphered(Ids::PROPERTY_VALUE_BUFFER, where + "enciphered-value"),
        };
    }

    std::deque<Bytes> texts;
    std::vector<std::unique_ptr<NestedListField>> lists;
};

// The bytes of every buffer dump among the lines ("0x%08X : " and two
// halves of 16 hexadecimal pairs), one entry a dump.
std::vector<Bytes> dumpsIn(const std::vector<std::string>& lines)
{
    std::vector<Bytes> dumps;
    for (const std::string& line : lines) {
        if (line.size() < 78 || line.compare(0, 2, "0x") != 0 || line.compare(10, 3, " : ") != 0)
            continue;
        if (line.compare(2, 8, "00000000") == 0)
            dumps.emplace_back();
        if (dumps.empty())
            continue;
        for (const std::string& half : {line.substr(13, 32), line.substr(46, 32)})
            for (size_t at = 0; at + 2 <= half.size() && half[at] != ' '; at += 2)
                dumps.back() += static_cast<char>(std::stoi(half.substr(at, 2), nullptr, 16));
    }
    return dumps;
}

// The bytes with every packed secret overwritten by '*'.
Bytes masked(Bytes bytes, const std::vector<Bytes>& secrets)
{
    for (const Bytes& secret : secrets) {
        const size_t at = bytes.find(secret);
        EXPECT_NE(Bytes::npos, at) << secret;
        if (at != Bytes::npos)
            bytes.replace(at, secret.size(), Bytes(secret.size(), '*'));
    }
    return bytes;
}

struct FlagRow {
    const char* name;
    unsigned char flags;
};

// A plain header, and headers that ask for the body to be compressed or
// enciphered when it is sent: the dumps show the body in the clear all the
// same, so its secrets are found and masked.
const FlagRow kFlagRows[] = {
    {"Plain", 0},
    {"Compressed", KVATPMessage::COMPRESSED},
    {"Enciphered", KVATPMessage::ENCRYPTED},
};

class CheckMessageDumps : public ::testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(CheckMessageDumps, HideEverySecretAndShowTheBytesThatDiffer)
{
    const FlagRow& row = kFlagRows[GetParam()];
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &errors.log().Stream(), false);
    Side original(row.flags, "price=101");
    Side copy(row.flags, "price=102");
    const Bytes originalBytes = original.bytes();
    const Bytes copyBytes = copy.bytes();

    KVATICheckMessage(&copy.message, &original.message, errors.log());
    KVTopicLog::SetOutput(KVTopicLog::CONSOLE, nullptr, false);

    const std::vector<std::string> lines = errors.lines();
    Bytes log;
    for (const std::string& line : lines)
        log += line + "\n";
    EXPECT_TRUE(contains(log, "CheckMessage: Original message and copy differ in content")) << log;
    const std::vector<Bytes> dumps = dumpsIn(lines);
    ASSERT_EQ(2u, dumps.size()) << log;
    for (const Side* side : {&original, &copy}) {
        for (const std::vector<Bytes>* values : {&side->packedSecrets, &side->clearSecrets}) {
            for (const Bytes& value : *values) {
                EXPECT_FALSE(contains(log, value)) << value;
                for (const Bytes& dump : dumps)
                    EXPECT_FALSE(contains(dump, value)) << value;
            }
        }
    }
    // The bytes that differ, and the fields that are no secrets, are shown.
    EXPECT_TRUE(contains(dumps[0], "price=101"));
    EXPECT_TRUE(contains(dumps[1], "price=102"));
    for (const Bytes& dump : dumps) {
        EXPECT_TRUE(contains(dump, "nested-plain"));
        EXPECT_TRUE(contains(dump, "\x5A\x6B\x7C\x8D"));
        EXPECT_TRUE(contains(dump, "\x4E\x4F"));
    }
    // With a plain header the dumps are the buffers, secrets masked in place.
    if (row.flags == 0) {
        EXPECT_EQ(masked(originalBytes, original.packedSecrets), dumps[0]);
        EXPECT_EQ(masked(copyBytes, copy.packedSecrets), dumps[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, CheckMessageDumps,
                         ::testing::Range<size_t>(0, sizeof kFlagRows / sizeof kFlagRows[0]),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kFlagRows[info.param].name; });

TEST(CheckMessage, EqualMessagesAreNotReportedAndMissingOnesAre)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &errors.log().Stream(), false);
    Side original(0, "price=101");
    Side copy(0, "price=101");
    KVATICheckMessage(&copy.message, &original.message, errors.log());
    KVATICheckMessage(nullptr, &original.message, errors.log());
    KVATICheckMessage(&copy.message, nullptr, errors.log());
    KVTopicLog::SetOutput(KVTopicLog::CONSOLE, nullptr, false);

    Bytes log;
    for (const std::string& line : errors.lines())
        log += line + "\n";
    EXPECT_FALSE(contains(log, "differ")) << log;
    EXPECT_TRUE(dumpsIn(errors.lines()).empty()) << log;
    EXPECT_TRUE(contains(log, "CheckMessage: Copy message is invalid")) << log;
    EXPECT_TRUE(contains(log, "CheckMessage: Original message is invalid")) << log;
}
