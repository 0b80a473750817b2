#include "protocol/session/file_transfer_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using FTM = KVATPFileTransferMessage;

// A received message of the class holding a copy of `sent`'s body.
using ReceivedFTM = Received<FTM>;

KVATPDirectory Logs()
{
    KVATPDirectory d("logs");
    d.addDirectoryEntry(KVATPDirectoryEntry("a.txt", 120, 1136073600, KVATPDirectoryEntry::FILE_TYPE_FILE));
    d.addDirectoryEntry(KVATPDirectoryEntry("sub", 0, 0, KVATPDirectoryEntry::FILE_TYPE_DIRECTORY));
    return d;
}

std::vector<std::string> EntryNames(const KVATPDirectory& d)
{
    std::vector<std::string> names;
    KVTPtrSlist<KVATPDirectoryEntry> listing = d.getListing();
    for (const auto* n = listing.head; n != nullptr; n = n->next)
        names.push_back(n->value->getName());
    return names;
}

} // namespace

TEST(KVATPFileTransferMessage, CreatorBuildsType40AndRefusesOthers)
{
    std::unique_ptr<KVATUMessage> m(FTM::CreateInstance(40));
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(40, m->GetType());
    auto* ftm = dynamic_cast<FTM*>(m.get());
    ASSERT_NE(nullptr, ftm);
    EXPECT_EQ(nullptr, ftm->GetDirectory());
    EXPECT_EQ(0u, ftm->GetStoredDataSize());

    const KVThrown wrong = ErrorOf([] { std::unique_ptr<KVATUMessage> m(FTM::CreateInstance(41)); });
    ASSERT_TRUE(wrong.thrown) << "no error";
    EXPECT_EQ(20002, wrong.code);
    EXPECT_EQ(KVATUErr::ERROR, wrong.level);
    EXPECT_EQ("Invalid message type [41] Expecting [40]", wrong.text);

    // The registry's row for type 40 is this class's creator.
    const KVATUMessageDesc* desc = KVATPProtocol::Instance().GetMessageDesc(40);
    ASSERT_NE(nullptr, desc);
    std::unique_ptr<KVATUMessage> r(desc->GetCreator()(40));
    EXPECT_NE(nullptr, dynamic_cast<FTM*>(r.get()));
}

TEST(KVATPFileTransferMessage, ListingRoundTripsAndTheLastOneWins)
{
    KVATI_CMD_STATUS_DESC status{0, "ok"};
    FTM sent("logs", FTM::DIRECTORY_LIST_ACCEPTED, 7, &status);
    sent.AddDirectoryList(Logs());
    const std::vector<uint16_t> ids = {FTM::FILENAME, FTM::FTX_EVENT, FTM::REQUEST_ID, FTM::CMDSTATUS,
                                       FTM::STATUSTEXT, FTM::DIRECTORY_LIST};
    EXPECT_EQ(ids, BodyIds(sent));

    ReceivedFTM received(sent);
    const KVATPDirectory* d = received.GetDirectory();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("logs", d->getName().std());
    EXPECT_EQ((std::vector<std::string>{"a.txt", "sub"}), EntryNames(*d));

    // A second listing appended after decoding: the next decode starts afresh
    // and holds only the last listing.
    KVATPDirectory other("other");
    other.addDirectoryEntry(KVATPDirectoryEntry("b.bin", 1, 2, KVATPDirectoryEntry::FILE_TYPE_FILE));
    received.AddDirectoryList(other);
    d = received.GetDirectory();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("other", d->getName().std());
    EXPECT_EQ((std::vector<std::string>{"b.bin"}), EntryNames(*d));

    // Without a listing there is none.
    FTM plain(nullptr, FTM::GET_DIRECTORY_LIST, 1, nullptr);
    EXPECT_EQ((std::vector<uint16_t>{FTM::FTX_EVENT, FTM::REQUEST_ID}), BodyIds(plain));
    ReceivedFTM receivedPlain(plain);
    EXPECT_EQ(nullptr, receivedPlain.GetDirectory());
}

TEST(KVATPFileTransferMessage, AListingTooLargeLeavesTheMessageUnchanged)
{
    KVATPDirectory big("big");
    const std::string name(40, 'n');
    for (int i = 0; i < 2000; ++i)
        big.addDirectoryEntry(KVATPDirectoryEntry(name.c_str(), 1, 2, KVATPDirectoryEntry::FILE_TYPE_FILE));
    FTM m("big", FTM::DIRECTORY_LIST_ACCEPTED, 3, nullptr);
    const unsigned int before = m.GetNumFields();
    const KVThrown e = ErrorOf([&] { m.AddDirectoryList(big); });
    ASSERT_TRUE(e.thrown) << "no error";
    EXPECT_EQ(10004, e.code);
    EXPECT_EQ(before, m.GetNumFields());
}

TEST(KVATPFileTransferMessage, StoredDataSizeIsThatOfTheLastChunkAppended)
{
    std::string compressible(3000, 'z');
    const struct {
        const char* name;
        const char* data;
        unsigned short size;
        bool compress;
        unsigned int stored;
        std::vector<uint8_t> fileDataTypes;  // type bytes of the FILE_DATA fields appended
    } cases[] = {
        {"null data", nullptr, 10, false, 0, {}},
        {"size 0", "abc", 0, false, 0, {}},
        {"plain chunk", "abc", 3, false, 3, {KVATUField::ByteStream}},
        {"compressed chunk", compressible.data(), 3000, true, 3000,
         {KVATUField::ByteStream | KVATUField::COMPRESSED_FLAG}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FTM m("f", FTM::WRITE_FILE_DATA, 1, nullptr);
        EXPECT_EQ(0u, m.GetStoredDataSize());
        m.AddFileData(c.data, c.size, c.compress);
        EXPECT_EQ(c.stored, m.GetStoredDataSize());
        std::vector<uint8_t> types;
        for (const BodyField& f : BodyFields(m))
            if (f.id == FTM::FILE_DATA)
                types.push_back(f.typeByte);
        EXPECT_EQ(c.fileDataTypes, types);
    }

    // The plain chunk holds one FILE_DATA Buffer with the bytes.
    FTM m("f", FTM::WRITE_FILE_DATA, 1, nullptr);
    m.AddFileData("abc", 3, false);
    const BodyField outer = BodyFields(m).back();
    const std::vector<BodyField> inner = NestedFields(outer.text, outer.nestedCount);
    ASSERT_EQ(1u, inner.size());
    EXPECT_EQ(FTM::FILE_DATA, inner[0].id);
    EXPECT_EQ(KVATUField::Buffer, inner[0].typeByte);
    EXPECT_EQ("abc", inner[0].text);

    // A later chunk replaces the stored size.
    m.AddFileData("abcdef", 6, false);
    EXPECT_EQ(6u, m.GetStoredDataSize());
}
