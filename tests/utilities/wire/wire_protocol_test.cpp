/*
 * Checks the protocol object, which packs and unpacks 15-byte headers and keeps tables of field
 * and message descriptors that are searched by id or by name. Header and lookup tests use a
 * TestProtocol with empty tables; the factory and instance tests use the shared KVATUProtocol and
 * leave their registrations in it. The first descriptor for an id stays, and a shared name answers
 * with its lowest id. The lookup tests hold to that rule through late registration and clearing,
 * and one searches while another thread registers.
 */
#include "utilities/wire/wire_protocol.h"

#include "support/protocol_name_scan.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A protocol of its own for each test, so that registrations do not meet.
class TestProtocol : public KVATUProtocol {
public:
    TestProtocol() : KVATUProtocol(0xABAB, 0x0105) {}
};

using Bytes = std::vector<unsigned char>;

// A creator returns a new message that the caller must delete. This one builds on Instance(), so
// CreateInstance() must have run before it is called; the lookup tests only store its address.
KVATUMessage* MakeMessage(unsigned short type) { return new KVATUMessage(*KVATUProtocol::Instance(), type, 0, 0); }
KVATUMessage* FailToMakeMessage(unsigned short) { throw KVATUException(20002, KVATUErr::ERROR, "no message"); }

}  // namespace

TEST(WireProtocol, PacksTheHeaderBigEndian)
{
    TestProtocol p;
    char header[15];
    // Without the last two arguments the header carries the protocol's own id and version. The
    // second call overrides both and sets the other values to their maximum, to show that none is
    // narrowed.
    p.PackHeader(header, 0x01020304, 11, 0x11, 2, 20);
    EXPECT_EQ((Bytes{0xAB, 0xAB, 0x01, 0x05, 0x01, 0x02, 0x03, 0x04, 0x00, 0x0B, 0x11, 0x00, 0x02, 0x00, 0x14}),
              Bytes(header, header + 15));
    p.PackHeader(header, 0xFFFFFFFF, 0xFFFF, 0xFF, 0xFFFF, 0xFFFF, 0x1234, 0x0207);
    EXPECT_EQ((Bytes{0x12, 0x34, 0x02, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
              Bytes(header, header + 15));
    EXPECT_EQ(15u, p.HeaderSize());
    EXPECT_EQ(0u, p.ExtendedHeaderSize());
    EXPECT_EQ(1, p.GetMajorVersion());
    EXPECT_EQ(5, p.GetMinorVersion());
}

TEST(WireProtocol, ChecksProtocolIdThenMajorThenMinorVersion)
{
    TestProtocol p;
    // Rows with two mismatches fix the order of the checks: 0xABAC with 0x0205 answers 10007 for
    // the id, not 10011, and 0x02FF answers 10011 for the major version, not 10009 for the minor.
    struct Row {
        unsigned short id, version;
        unsigned int answer;
    } rows[] = {
        {0xABAB, 0x0105, 0},     {0xABAC, 0x0105, 10007}, {0xABAC, 0x0205, 10007}, {0xABAB, 0x0005, 10010},
        {0xABAB, 0x0205, 10011}, {0xABAB, 0x0104, 10008}, {0xABAB, 0x0106, 10009}, {0xABAB, 0x02FF, 10011},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        char header[15];
        p.PackHeader(header, 0xA1B2C3D4, 0x0102, 0x1F, 7, 300, r.id, r.version);
        unsigned short id = 0, version = 0, type = 0, fields = 0, size = 0;
        unsigned int seqno = 0;
        unsigned char flags = 0;
        // The outputs are filled in even when the answer is an error code, so a caller can
        // tolerate a different minor version, 10008 or 10009, and still use the values.
        EXPECT_EQ(r.answer, p.UnpackHeader(header, id, version, seqno, type, flags, fields, size));
        EXPECT_EQ(r.id, id);
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(0xA1B2C3D4u, seqno);
        EXPECT_EQ(0x0102, type);
        EXPECT_EQ(0x1F, flags);
        EXPECT_EQ(7, fields);
        EXPECT_EQ(300, size);
    }
}

TEST(WireProtocol, FirstRegistrationOfAnIdWins)
{
    TestProtocol p;
    p.Register(KVATUFieldDesc(0, KVATUField::String, "ZERO"));
    p.Register(KVATUFieldDesc(0xFF02, KVATUField::Buffer, "PASSWORD"));
    p.Register(KVATUFieldDesc(0xFF02, KVATUField::String, "OTHER"));
    // Id 0 is not stored, for messages as for fields, and Logout below changes neither name nor
    // creator of id 1.
    p.Register(KVATUMessageDesc(0, &MakeMessage, "Nothing"));
    p.Register(KVATUMessageDesc(1, &MakeMessage, "Login"));
    p.Register(KVATUMessageDesc(1, nullptr, "Logout"));

    // The cast selects the lookup by id; a plain 0 could also convert to a null name pointer,
    // which makes the call ambiguous.
    EXPECT_EQ(nullptr, p.GetFieldDesc(static_cast<unsigned short>(0)));
    EXPECT_EQ(nullptr, p.GetMessageDesc(static_cast<unsigned short>(0)));
    ASSERT_NE(nullptr, p.GetFieldDesc(0xFF02));
    EXPECT_EQ("PASSWORD", p.GetFieldDesc(0xFF02)->GetName());
    EXPECT_EQ(static_cast<unsigned int>(KVATUField::Buffer), p.GetFieldDesc(0xFF02)->GetType());
    ASSERT_NE(nullptr, p.GetMessageDesc(1));
    EXPECT_STREQ("Login", p.GetMessageDesc(1)->GetName());
    EXPECT_EQ(&MakeMessage, p.GetMessageDesc(1)->GetCreator());

    p.UnRegisterAll();
    EXPECT_EQ(nullptr, p.GetFieldDesc(0xFF02));
    EXPECT_EQ(nullptr, p.GetMessageDesc(1));
}

TEST(WireProtocol, LooksUpNamesExactly)
{
    TestProtocol p;
    p.Register(KVATUMessageDesc(3, &MakeMessage, "Login"));
    p.Register(KVATUMessageDesc(7, &MakeMessage, "Login"));
    p.Register(KVATUFieldDesc(9, KVATUField::String, "USER_NAME"));
    ASSERT_NE(nullptr, p.GetMessageDesc("Login"));
    EXPECT_EQ(3, p.GetMessageDesc("Login")->GetId());
    EXPECT_EQ(nullptr, p.GetMessageDesc("login"));
    EXPECT_EQ(nullptr, p.GetMessageDesc(static_cast<const char*>(nullptr)));
    ASSERT_NE(nullptr, p.GetFieldDesc("USER_NAME"));
    EXPECT_EQ(9, p.GetFieldDesc("USER_NAME")->GetId());
    EXPECT_EQ(nullptr, p.GetFieldDesc("user_name"));
}

TEST(WireProtocol, NameLookupsAnswerAsAScanInIdOrder)
{
    TestProtocol p;
    // Names shared by several ids, registered from the highest id down, so
    // that a later registration must take a name over; an empty name and a
    // null one; names that differ in case; a message name that is cut.
    const char* const shared[] = {"PRICE", "Quote", ""};
    // Ids 900, 800 and so on down to 100 get PRICE, the id after each gets Quote and the next an
    // empty name. Each round must move the three names to a lower id.
    for (unsigned int id = 900; id >= 100; id -= 100)
        for (unsigned int k = 0; k < 3; ++k)
            p.Register(KVATUFieldDesc(static_cast<unsigned short>(id + k), KVATUField::String, shared[k]));
    // A null field name is stored as an empty one, so 50 and not 102 answers for the empty name.
    // The next two differ from PRICE only in case and by a trailing space.
    p.Register(KVATUFieldDesc(50, KVATUField::Int32, nullptr));
    p.Register(KVATUFieldDesc(60, KVATUField::Int32, "price"));
    p.Register(KVATUFieldDesc(70, KVATUField::Int32, "PRICE "));
    const std::string longName(40, 'm');
    for (unsigned int id = 40; id >= 10; id -= 10) {
        p.Register(KVATUMessageDesc(static_cast<unsigned short>(id), &MakeMessage, "Login"));
        p.Register(KVATUMessageDesc(static_cast<unsigned short>(id + 1), &MakeMessage, ""));
        p.Register(KVATUMessageDesc(static_cast<unsigned short>(id + 2), &MakeMessage, longName.c_str()));
    }
    // Higher ids under the same names after them change no lookup, nor does
    // a second registration of an id.
    for (unsigned int k = 0; k < 3; ++k)
        p.Register(KVATUFieldDesc(static_cast<unsigned short>(1000 + k), KVATUField::String, shared[k]));
    p.Register(KVATUMessageDesc(50, &MakeMessage, "Login"));
    p.Register(KVATUFieldDesc(100, KVATUField::String, "OTHER"));
    const std::set<std::string> others = {"NoSuchName",         "price ",       "login",        longName,
                                          std::string(31, 'm'), "Message 0x1b", "Message 0x1B", "Message 0x99"};
    wire_test::ExpectLookupsAsTheScan(p, others);
    EXPECT_EQ(50, p.GetFieldDesc("")->GetId());
    EXPECT_EQ(100, p.GetFieldDesc("PRICE")->GetId());
    EXPECT_EQ(10, p.GetMessageDesc("Login")->GetId());
    // Id 100 was taken when OTHER was registered for it, so the refused name must not be found
    // either.
    EXPECT_EQ(nullptr, p.GetFieldDesc("OTHER"));

    // Late registrations, a lower id among them, and emptying the tables.
    p.Register(KVATUFieldDesc(7, KVATUField::String, "PRICE"));
    p.Register(KVATUFieldDesc(8, KVATUField::String, "LATE"));
    EXPECT_EQ(7, p.GetFieldDesc("PRICE")->GetId());
    wire_test::ExpectLookupsAsTheScan(p, others);
    p.UnRegisterAll();
    EXPECT_EQ(nullptr, p.GetFieldDesc("PRICE"));
    EXPECT_EQ(nullptr, p.GetFieldDesc(""));
    EXPECT_EQ(nullptr, p.GetMessageDesc("Login"));
    // Had clearing left old names behind, PRICE would not lead to 900, since 7 was its last
    // holder.
    p.Register(KVATUFieldDesc(900, KVATUField::String, "PRICE"));
    EXPECT_EQ(900, p.GetFieldDesc("PRICE")->GetId());
    wire_test::ExpectLookupsAsTheScan(p, others);
}

TEST(WireProtocol, NamesAreLookedUpWhileFieldsAreRegistered)
{
    TestProtocol p;
    p.Register(KVATUFieldDesc(0xFF01, KVATUField::String, "USERNAME"));
    std::atomic<bool> done{false};
    std::thread registrar([&] {
        // Registers while the main thread searches, with no lock in the test. The new ids stay
        // below 0xFF01, so USERNAME must remain findable while the tables grow.
        for (unsigned int id = 1; id <= 2000; ++id)
            p.Register(KVATUFieldDesc(static_cast<unsigned short>(id), KVATUField::Int32,
                                      ("FIELD_" + std::to_string(id)).c_str()));
        done = true;
    });
    while (!done) {
        const KVATUFieldDesc* user = p.GetFieldDesc("USERNAME");
        ASSERT_NE(nullptr, user);
        EXPECT_EQ(0xFF01, user->GetId());
        // Null is a valid answer until the registrar reaches id 1000, but a descriptor that is
        // found must already carry its id.
        if (const KVATUFieldDesc* late = p.GetFieldDesc("FIELD_1000")) {
            EXPECT_EQ(1000, late->GetId());
        }
    }
    registrar.join();
    ASSERT_NE(nullptr, p.GetFieldDesc("FIELD_2000"));
    EXPECT_EQ(2000, p.GetFieldDesc("FIELD_2000")->GetId());
}

TEST(WireProtocol, DescriptorNamesDefaultAndAreCut)
{
    TestProtocol p;
    // For messages, an empty or null name gives a default made from the id in hex, and a search
    // finds it like a given name. A field descriptor keeps a null name as an empty one.
    p.Register(KVATUMessageDesc(0x1a, &MakeMessage, ""));
    p.Register(KVATUMessageDesc(0x1b, &MakeMessage, nullptr));
    EXPECT_STREQ("Message 0x1a", p.GetMessageDesc(0x1a)->GetName());
    EXPECT_STREQ("Message 0x1b", p.GetMessageDesc(0x1b)->GetName());
    EXPECT_NE(nullptr, p.GetMessageDesc("Message 0x1a"));

    const std::string longName(40, 'n');
    KVATUMessageDesc cut(2, nullptr, longName.c_str());
    EXPECT_EQ(std::string(31, 'n'), cut.GetName());

    EXPECT_STREQ("unknown", KVATUMessageDesc().GetName());
    EXPECT_EQ("unknown", KVATUFieldDesc().GetName());
    EXPECT_EQ("", KVATUFieldDesc(1, 8, nullptr).GetName());
    KVATUFieldDesc part(1, 8, "X");
    part.SetPart(6);
    KVATUFieldDesc copy(part);
    EXPECT_EQ(6u, copy.GetPart());
    // Equality ignores type and name and looks at the id, which is also the hash. Equal
    // descriptors therefore hash alike, as a hashed container needs.
    EXPECT_TRUE(copy == KVATUFieldDesc(1, 9, "Y"));
    EXPECT_EQ(1u, KVATUFieldDesc::Hash(copy));
}

TEST(WireProtocol, FactoryAnswersNullWhenItCannotMakeAMessage)
{
    // The shared instance is needed because MakeMessage builds on it. Ids 40 to 42 stay registered
    // afterwards, so other tests on it should use different ones.
    KVATUProtocol& p = KVATUProtocol::CreateInstance(0xABAB, 0x0105);
    p.Register(KVATUMessageDesc(40, &MakeMessage, "Made"));
    p.Register(KVATUMessageDesc(41, &FailToMakeMessage, "Fails"));
    p.Register(KVATUMessageDesc(42, nullptr, "No creator"));
    KVATUMessage* made = p.MessageFactory(40);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(40, made->GetType());
    delete made;
    // Null covers id 0, a creator that throws, a null creator and an id with no descriptor; the
    // exception does not reach the caller.
    EXPECT_EQ(nullptr, p.MessageFactory(0));
    EXPECT_EQ(nullptr, p.MessageFactory(41));
    EXPECT_EQ(nullptr, p.MessageFactory(42));
    EXPECT_EQ(nullptr, p.MessageFactory(43));
}

TEST(WireProtocol, InstanceIsCreatedOnce)
{
    // The other callers pass this same id and version, so the test holds in whatever order they
    // run. The 1 and 2 below come too late and are ignored.
    KVATUProtocol& first = KVATUProtocol::CreateInstance(0xABAB, 0x0105);
    KVATUProtocol& again = KVATUProtocol::CreateInstance(1, 2);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(&first, KVATUProtocol::Instance());
    EXPECT_EQ(0xABAB, again.GetId());
    EXPECT_EQ(0x0105, again.GetVersion());

    // A copy has the id and version but none of the registrations.
    first.Register(KVATUFieldDesc(5, 8, "FIVE"));
    KVATUProtocol copy(first);
    EXPECT_EQ(0xABAB, copy.GetId());
    EXPECT_EQ(nullptr, copy.GetFieldDesc(5));
    EXPECT_NE(nullptr, first.GetFieldDesc(5));
}
