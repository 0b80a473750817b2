#pragma once
// What the tests of the direct-dealing messages share beside their samples
// (dealing_samples.h): the body a message wrote, a name as the field key
// enciphers it, and a message received from exactly some fields.

#include "protocol/core/protocol_message.h"
#include "protocol/trading-data/member_fields.h"
#include "support/member_table_test_support.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"
#include "support/routing_test_support.h"
#include "utilities/wire/wire_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

inline std::vector<KVWritten> KVBodyOf(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// A text and its zero under the field key.
inline std::string KVEnciphered(const char* text)
{
    const unsigned char* key = KVATUField::EncryptionKey();
    std::string out(text, std::strlen(text) + 1);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ key[i % KVATUField::sm_uiEncryptionKeyLen]);
    return out;
}

// A routable M received with a body of exactly `fields`.
template <class M>
std::unique_ptr<M> KVReceivedRoutable(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<M>(M::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}

// Every member of `table`, received after CMD `command` as a field of each
// wire type: a type the member accepts fills it, any other leaves it absent.
// get(M&) answers the decoded struct; absent(desc, row) says whether a member
// is absent (MemberIsAbsent unless a member has its own absent value).
template <class M, class Get, class Absent>
void KVExpectMembersAbsentUnlessTheirWireType(const KVATPMemberTable& table, unsigned short cmdId, unsigned int command,
                                              Get get, Absent absent)
{
    for (const KVATPMemberField& row : table) {
        const std::unique_ptr<KVReceivedFields> every = EveryWireType(row.id);
        for (const KVATPField& f : every->fields()) {
            SCOPED_TRACE(testing::Message() << "id " << std::hex << row.id << " wire " << int(f.TypeByte()));
            std::unique_ptr<M> m = KVReceivedRoutable<M>({KVATPField::UInt32(cmdId, command), f});
            ASSERT_NE(nullptr, m);
            const auto* desc = get(*m);
            ASSERT_NE(nullptr, desc);
            EXPECT_EQ(!RowAcceptsType(row, f.TypeByte(), true), absent(desc, row));
        }
    }
}

template <class M, class Get>
void KVExpectMembersAbsentUnlessTheirWireType(const KVATPMemberTable& table, unsigned short cmdId, unsigned int command,
                                              Get get)
{
    KVExpectMembersAbsentUnlessTheirWireType<M>(
        table, cmdId, command, get,
        [](const void* desc, const KVATPMemberField& row) { return MemberIsAbsent(desc, row); });
}
