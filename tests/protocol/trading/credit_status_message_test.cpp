/*
 * Checks how a credit status message writes its command, credit type and three credit figures, and
 * how it reads them back. Writing and reading differ: the figures are put on the wire for any
 * credit type used here, but a receiver takes them only after it has read credit type 1, which
 * makes the field order matter. Tests either send a message through a full round trip or assemble
 * a body field by field, then compare one text made of the type and the figures. Further cases
 * cover number conversion, descriptions, damaged frames and the factory.
 */
#include "protocol/trading/credit_status_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPCreditStatusMessage M;
typedef KVATPCreditInfo C;
typedef KVATPRoutableMessage R;

enum : uint8_t {
    U8 = KVATUField::Byte,
    U16 = KVATUField::UInt16,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    LIST = KVATUField::ByteStream
};

const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);
constexpr unsigned int kCreditUpdate = 252;

std::string Figures(M& m)
{
    const C& c = m.GetCreditInfo();
    return std::to_string(m.GetCreditType()) + ":" + std::to_string(c.getInitial()) + "/" +
           std::to_string(c.getCurrent()) + "/" + std::to_string(c.getLow());
}

// A received credit status whose body is the fields given.
std::unique_ptr<M> ReceivedOf(const std::vector<KVATPField>& fields)
{
    KVATUByteStream body;
    for (const KVATPField& f : fields)
        f >> body;
    return ReceiveBody<M>(M::MESSAGE_TYPE, body, R::ROUTABLE);
}

// Packing yields a single list field holding the three figures, so callers take element 0 of
// FieldsOf to place it where they want in a body.
KVATUByteStream CreditList()
{
    KVATUByteStream s;
    C(100.0, 60.0, 40.0).pack(s);
    return s;
}

}  // namespace

TEST(CreditStatusMessage, WritesTheCommandTheTypeAndTheFiguresWhateverTheType)
{
    const M m(kCreditUpdate, 2, C(100.0, 60.0, 40.0), "S1", kTs, 7);
    EXPECT_EQ(64, m.GetType());
    EXPECT_EQ(R::ROUTABLE, m.GetFlags() & R::ROUTABLE);
    // "{3}" is a nested list with three fields, here initial, current and low. It is present
    // although the credit type is 2.
    const std::vector<KVWritten> expected = {
        {R::TS_SESSION_LIST, LIST, "{2}"}, {R::SESSIONID, TEXT, "S1"},        {R::TS_ID, U32, "7"},
        {R::ROUTE_TYPE, U8, "2"},          {R::DESTINATION, U8, "2"},         {R::CMD, U32, "252"},
        {M::CREDIT_TYPE, U16, "2"},        {C::FX_CREDIT_STATUS, LIST, "{3}"}};
    EXPECT_EQ(expected, WrittenOf(m.GetByteStream()));
    // A null session id is refused with an exception, so no message comes into being.
    const KVThrown e = ErrorOf([] { M none(kCreditUpdate, 1, C(), nullptr, kTs, 7); });
    EXPECT_EQ(20006, e.code);
}

TEST(CreditStatusMessage, FiguresAreReadAfterCreditTypeOneOnly)
{
    M fx(kCreditUpdate, 1, C(100.0, 60.0, 40.0), "S1", kTs, 7);
    std::unique_ptr<M> m = RoundTrip<M>(fx);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(kCreditUpdate, m->GetCmd());
    EXPECT_EQ("1:100.000000/60.000000/40.000000", Figures(*m));
    // fill copies the figures into the plain descriptor; 60.0 is the second constructor argument,
    // the current credit.
    KVATI_CREDIT_STATUS_DESC d = {};
    m->GetCreditInfo().fill(d);
    EXPECT_EQ(60.0, d.currentCredit);
    const std::string first = Figures(*m);
    *m << KVATPField::UInt32(0x7A01, 1u);
    // The appended field has an id unrelated to credit, and reading again after it must neither
    // reset nor change the figures.
    EXPECT_EQ(first, Figures(*m));

    M other(kCreditUpdate, 2, C(100.0, 60.0, 40.0), "S1", kTs, 7);
    // The same figures were sent with type 2, so the receiver leaves them at 0 while still
    // reporting the type.
    EXPECT_EQ("2:0.000000/0.000000/0.000000", Figures(*RoundTrip<M>(other)));

    KVATUByteStream credit = CreditList();
    const std::vector<KVATPField> figures = FieldsOf(credit);
    // With the figures in front, the credit type is still 0 when they are reached, and they are
    // not picked up later when type 1 arrives.
    EXPECT_EQ("1:0.000000/0.000000/0.000000",
              Figures(*ReceivedOf({figures[0], KVATPField::UInt16(M::CREDIT_TYPE, 1)})));
}

TEST(CreditStatusMessage, NumbersOfEveryWireType)
{
    struct Case {
        const char* what;
        KVATPField field;
        unsigned int cmd;
        uint16_t creditType;
    };
    // A signed value is sign-extended before it is stored: int16 -1 becomes 0xFFFFFFFF as a
    // command and 0xFFFF as a 16-bit credit type. Larger values lose their high bits, so 0x12345
    // gives 0x2345. A date-time counts as a number, while byte, int8, string and decimal values
    // read as 0.
    const Case cases[] = {
        {"CMD int16 -1", KVATPField::Int16(R::CMD, -1), 0xFFFFFFFFu, 0},
        {"CMD uint16 65535", KVATPField::UInt16(R::CMD, 65535), 65535u, 0},
        {"CMD uint32", KVATPField::UInt32(R::CMD, 0x12345678u), 0x12345678u, 0},
        {"CMD byte", KVATPField::Byte(R::CMD, 5), 0, 0},
        {"CMD string", KVATPField::String(R::CMD, "252"), 0, 0},
        {"CMD decimal", KVATPField::Decimal(R::CMD, 252.0), 0, 0},
        {"type int16 -1", KVATPField::Int16(M::CREDIT_TYPE, -1), 0, 0xFFFF},
        {"type uint32", KVATPField::UInt32(M::CREDIT_TYPE, 0x12345u), 0, 0x2345},
        {"type date-time", KVATPField::DateTime(M::CREDIT_TYPE, 1L), 0, 1},
        {"type string", KVATPField::String(M::CREDIT_TYPE, "1"), 0, 0},
        {"type int8", KVATPField::Char(M::CREDIT_TYPE, 1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<M> m = ReceivedOf({c.field});
        EXPECT_EQ(c.cmd, m->GetCmd());
        EXPECT_EQ(c.creditType, m->GetCreditType());
    }
    // A credit type of the wrong kind keeps the figures at 0.
    KVATUByteStream credit = CreditList();
    EXPECT_EQ("0:0.000000/0.000000/0.000000",
              Figures(*ReceivedOf({KVATPField::String(M::CREDIT_TYPE, "1"), FieldsOf(credit)[0]})));
}

TEST(CreditStatusMessage, DescribesItsCommand)
{
    M m(kCreditUpdate, 1, C(1.0, 2.0, 3.0), "S1", kTs, 7);
    // The figures do not appear at any of these levels, and Level0 names the message kind instead
    // of the command.
    ExpectDescriptions({
        {&m, KVATUMessage::Level1, "Credit Status Update"},
        {&m, KVATUMessage::Level2, "Credit Status Update"},
        {&m, KVATUMessage::Level0, "Credit Status"},
    });
}

TEST(CreditStatusMessage, DamagedBodiesAreSafe)
{
    M sent(kCreditUpdate, 1, C(100.0, 60.0, 40.0), "S1", kTs, 7);
    // Reads the values and descriptions of each damaged frame. The results are dropped, since only
    // getting through the reads matters.
    ExpectDamagedFramesAreSafe<M>(FrameOf(sent), [](M& m) {
        (void)Figures(m);
        (void)m.GetCmd();
        DescribeAtEveryLevel(m);
    });
}

TEST(CreditStatusMessage, CreatesOnlyItsOwnType)
{
    // CreateInstance hands over ownership, so the result goes straight into a unique_ptr.
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(64));
    ASSERT_NE(nullptr, dynamic_cast<M*>(own.get()));
    // The unique_ptr inside the lambda frees the object should the call return one instead of
    // throwing.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage> m(M::CreateInstance(63)); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [63] Expecting [64]", e.text);
}
