/*
 * Checks exchange accounts, lists of them, and the messages that carry such lists. An account is
 * written as one nested field with its name, version and properties; a list decodes such fields
 * and adds them to what it already holds. getMessageList splits a long list over several messages,
 * and the tests read these back to compare order, sizes and the last-message mark. Structs from
 * fill borrow the account's name but carry arrays that release must free.
 */
#include "protocol/trading-data/exchange_account.h"

#include "protocol/core/protocol_registry.h"
#include "protocol/trading/exchange_account_message.h"
#include "support/captured_output.h"
#include "support/error_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef KVATPExchangeAccount A;
typedef KVATPExchangeAccountList L;
typedef KVATPExchangeAccountMessage M;

enum : uint8_t { U32 = KVATUField::UInt32, TEXT = KVATUField::String, LIST = KVATUField::ByteStream };

// An id the field dictionary does not hold.
constexpr unsigned short kUnregistered = 0x7A01;

// The value stays zero, so a text or buffer property made here has a null pointer until the caller
// sets one.
KVATI_EXT_PROPERTY_DESC Property(uint32_t id, uint32_t type)
{
    KVATI_EXT_PROPERTY_DESC p = {};
    p.propertyId = id;
    p.propertyType = type;
    return p;
}

KVATI_EXT_PROPERTY_DESC Number(uint32_t id, uint32_t value)
{
    KVATI_EXT_PROPERTY_DESC p = Property(id, KVATUField::UInt32);
    p.value.u32 = value;
    return p;
}

// Only the pointer is stored. The text must live until addProperty has taken it over.
KVATI_EXT_PROPERTY_DESC Text(uint32_t id, const char* text)
{
    KVATI_EXT_PROPERTY_DESC p = Property(id, KVATUField::String);
    p.value.str = text;
    return p;
}

// An account whose EXCH_ACCOUNT field takes `bytes` bytes on the wire: a
// two-character name, its version and one text property padding it out.
A AccountOfSize(unsigned int index, unsigned int bytes)
{
    // The index becomes a letter and a digit, so 0 gives "A0" and 12 gives "B2". Each name has the
    // same length, which keeps the size sum below valid, and it differs for each position in a
    // test list.
    char name[3] = {static_cast<char>('A' + index / 10), static_cast<char>('0' + index % 10), 0};
    A a(index, name, 1);
    // Field head 7, name 3 + 3, version 7, property 3 + text + 1.
    const std::string padding(bytes - 24, 'x');
    a.addProperty(Text(kUnregistered, padding.c_str()));
    return a;
}

L ListOfSizes(const std::vector<unsigned int>& sizes)
{
    L list;
    for (unsigned int i = 0; i < sizes.size(); ++i)
        list.append(AccountOfSize(i, sizes[i]));
    return list;
}

// Copies the names in list order, so that one comparison checks content, order and number.
std::vector<std::string> Names(const L& l)
{
    std::vector<std::string> names;
    for (unsigned int i = 0; i < l.entries(); ++i)
        names.push_back(l.at(i)->name().c_str());
    return names;
}

// The account list of a field as a received list holds it.
L Decoded(const KVATPField& f)
{
    L list;
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a list.
    EXPECT_TRUE(list.decode(f));
    return list;
}

}  // namespace

// ---------------------------------------------------------------- account

TEST(ExchangeAccount, SerialisesNameVersionAndPropertiesInOneNestedField)
{
    // The id 7 appears nowhere in the expected fields: it is not sent, and a receiver does not
    // learn it from the account field.
    A a(7, "acc", 3);
    a.addProperty(Number(kUnregistered, 42));
    // A text property without text is still sent, as an empty string, so the nested list has four
    // fields.
    a.addProperty(Text(0x7A02, nullptr));
    const std::vector<KVWritten> written = Written([&](KVATUByteStream& s) { a.serialise(s); });
    ASSERT_EQ(1u, written.size());
    EXPECT_EQ((KVWritten{A::EXCH_ACCOUNT, LIST, "{4}"}), written[0]);

    KVATUByteStream s;
    a.serialise(s);
    const std::vector<KVATPField> fields = FieldsOf(s);
    const std::vector<KVWritten> inner = NestedWritten(fields.at(0));
    const std::vector<KVWritten> expected = {{A::EXCH_ACCOUNT_NAME, TEXT, "acc"},
                                             {A::EXCH_ACCOUNT_VERSION, U32, "3"},
                                             {kUnregistered, U32, "42"},
                                             {0x7A02, TEXT, ""}};
    EXPECT_EQ(expected, inner);

    // Without a name the name field still goes, empty.
    const A none;
    KVATUByteStream empty;
    none.serialise(empty);
    EXPECT_EQ((std::vector<KVWritten>{{A::EXCH_ACCOUNT_NAME, TEXT, ""}, {A::EXCH_ACCOUNT_VERSION, U32, "0"}}),
              NestedWritten(FieldsOf(empty).at(0)));
}

TEST(ExchangeAccount, OnlyPropertiesOfAValueClassAreAdded)
{
    A a;
    // The type is compared as a whole number. 300 and 0x108 do not fit a byte, and a check that
    // looked at the low byte alone would take 0x108 for type 8.
    for (uint32_t type : {0u, 11u, 12u, 13u, 16u, 17u, 300u, 0x108u})
        a.addProperty(Property(1, type));
    EXPECT_EQ(0u, a.numProperties());
    a.addProperty(Property(0x12345, KVATUField::Buffer));  // no bytes: kept without them
    ASSERT_EQ(1u, a.numProperties());
    // Property ids are kept in 16 bits, so 0x12345 becomes 0x2345. Asking for a property past the
    // end gives null.
    EXPECT_EQ(0x2345, a.property(0)->id());
    EXPECT_EQ(nullptr, a.property(1));
}

TEST(ExchangeAccount, DecodesItsListAndKeepsUnknownFieldsAsProperties)
{
    const ListField field(A::EXCH_ACCOUNT,
                          {KVATPField::String(A::EXCH_ACCOUNT_NAME, "acc"),
                           KVATPField::UInt32(A::EXCH_ACCOUNT_VERSION, 9u), KVATPField::UInt32(kUnregistered, 5u),
                           KVATPField::String(0x7A02, "text"), KVATPField(0x7A03)});
    // The account starts with other values to show what decode replaces and what it keeps: name
    // and version are overwritten, the id stays 1, and properties are added. One held before plus
    // two with a value makes three.
    A a(1, "old", 1);
    a.addProperty(Number(0x7A09, 1));
    ASSERT_TRUE(a.decode(field));
    EXPECT_STREQ("acc", a.name().c_str());
    EXPECT_EQ(9u, a.version());
    EXPECT_EQ(1u, a.id());
    // The property already held stays; the field without a value class is skipped.
    ASSERT_EQ(3u, a.numProperties());
    EXPECT_EQ(0x7A09, a.property(0)->id());
    EXPECT_EQ(5u, a.property(1)->UInt32());
    EXPECT_STREQ("text", a.property(2)->String());

    // A wrong type and a wrong id are both refused, and neither attempt touches the properties.
    EXPECT_FALSE(a.decode(KVATPField::String(A::EXCH_ACCOUNT, "no list")));
    const ListField other(L::EXCH_ACCOUNT_LIST, {});
    EXPECT_FALSE(a.decode(other));
    EXPECT_EQ(3u, a.numProperties());
}

TEST(ExchangeAccount, NameAndVersionOfAnotherWireTypeReadAsAbsent)
{
    for (const KVTypedField& t : FieldsOfEachType(A::EXCH_ACCOUNT_NAME)) {
        if (t.field.Type() == KVATUField::String)
            continue;
        SCOPED_TRACE(t.name);
        const ListField field(A::EXCH_ACCOUNT, {t.field});
        A a(1, "old", 1);
        ASSERT_TRUE(a.decode(field));
        // The old name is gone although the new one could not be read. The field also does not
        // fall through to the properties, because its id is known.
        EXPECT_STREQ("", a.name().c_str());
        EXPECT_EQ(0u, a.numProperties());
    }
    for (const KVTypedField& t : FieldsOfEachType(A::EXCH_ACCOUNT_VERSION)) {
        SCOPED_TRACE(t.name);
        const ListField field(A::EXCH_ACCOUNT, {t.field});
        A a(1, "old", 1);
        ASSERT_TRUE(a.decode(field));
        // Integer types numbered up to Byte are expected to read as 0 as well. The account starts
        // with version 1, so a 0 shows that the old version was overwritten and not left alone.
        const bool number = IntegerTypes().count(t.field.Type()) != 0 && t.field.Type() > KVATUField::Byte;
        EXPECT_EQ(number ? 7u : 0u, a.version());
    }
}

TEST(ExchangeAccount, CopiesOwnTheirPropertiesAndOutliveTheirSource)
{
    std::unique_ptr<A> source(new A(2, "src", 4));
    source->addProperty(Text(0x7A02, "kept"));
    A copy(*source);
    A assigned;
    // The target holds a property of its own first. Ending with exactly one property shows that
    // assignment replaces and does not append.
    assigned.addProperty(Number(0x7A05, 1));
    assigned = *source;
    // Assigning to itself must not free the properties before they are copied.
    assigned = assigned;
    // The source is destroyed before the checks, so a copy that shared its properties or texts
    // would read freed memory.
    source.reset();
    for (const A* a : {&copy, &assigned}) {
        EXPECT_STREQ("src", a->name().c_str());
        EXPECT_EQ(2u, a->id());
        EXPECT_EQ(4u, a->version());
        ASSERT_EQ(1u, a->numProperties());
        EXPECT_STREQ("kept", a->property(0)->String());
    }
}

TEST(ExchangeAccount, FillPointsIntoTheAccountAndReleaseFreesTheArray)
{
    A a(1, "acc", 2);
    a.addProperty(Number(kUnregistered, 42));
    a.addProperty(Text(0x7A02, "v"));
    KVATI_EXCHANGE_ACCOUNT_DESC d = {};
    // The struct's name points into the account, so the account has to outlive every use of the
    // struct. The properties array is separate and goes back through release, which also sets the
    // count to 0.
    a.fill(d);
    EXPECT_STREQ("acc", d.name);
    EXPECT_EQ(2u, d.version);
    ASSERT_EQ(2u, d.numProperties);
    ASSERT_NE(nullptr, d.properties);
    EXPECT_EQ(kUnregistered, d.properties[0].propertyId);
    EXPECT_EQ(static_cast<uint32_t>(KVATUField::UInt32), d.properties[0].propertyType);
    EXPECT_EQ(42u, d.properties[0].value.u32);
    EXPECT_STREQ("v", d.properties[1].value.str);
    a.release(d);
    EXPECT_EQ(nullptr, d.properties);
    EXPECT_EQ(0u, d.numProperties);

    const A bare;
    // An account without a name fills "", not null, so callers can print it unchecked. Without
    // properties there is no array, and release accepts that.
    bare.fill(d);
    EXPECT_STREQ("", d.name);
    EXPECT_EQ(nullptr, d.properties);
    bare.release(d);
}

TEST(ExchangeAccount, PrintsNameAndProperties)
{
    A a(1, "acc", 2);
    a.addProperty(Number(1, 42));  // property type 1, "Order Type"
    a.addProperty(Text(kUnregistered, "text"));
    std::ostringstream os;
    os << a;
    // The version is not printed. An id without a known label still gets its line, as "Unknown".
    EXPECT_EQ("\t\tAccount Name\t\t[acc]\n\t\tOrder Type\t\t[42]\n\t\tUnknown\t\t[text]\n", os.str());
}

// ---------------------------------------------------------------- list

TEST(ExchangeAccountList, RemoveNameAndContainsWithDuplicates)
{
    L l;
    l.append(A(1, "x", 1));
    l.insert(A(2, "y", 1));
    l.append(A(1, "x", 2));
    l.append(A(3, "z", 1));
    EXPECT_EQ(4u, l.entries());
    EXPECT_STREQ("x", l.name(1).c_str());
    EXPECT_TRUE(l.name(9).empty());
    EXPECT_TRUE(l.contains("x"));
    EXPECT_FALSE(l.contains("X"));
    EXPECT_FALSE(l.contains(nullptr));

    // One call removes one account, the first with that name. Names may occur twice, so getting
    // rid of all of them takes repeated calls.
    l.remove("x");
    ASSERT_EQ(3u, l.entries());
    EXPECT_EQ(2u, l.at(1)->version());  // the second "x" stays
    // Removing an unknown name or null changes nothing.
    l.remove("nobody");
    l.remove(nullptr);
    EXPECT_EQ(3u, l.entries());

    // The name of the last account with an id.
    L ids;
    // Ids may repeat too, but here the later account wins, the opposite of remove.
    ids.append(A(5, "first", 1));
    ids.append(A(5, "second", 1));
    EXPECT_STREQ("second", ids.name(5).c_str());
}

TEST(ExchangeAccountList, AppendingListsCopiesTheirAccountsInOrder)
{
    L a;
    a.append(A(1, "a1", 1));
    L b;
    b.append(A(2, "b1", 1));
    b.append(A(3, "b2", 1));
    a.append(&b);
    a.append(nullptr);
    // Adding a list to itself must stop at the length it had at the start: three accounts become
    // six. A loop that checked the growing length would not end.
    a.addList(a);
    EXPECT_EQ((std::vector<std::string>{"a1", "b1", "b2", "a1", "b1", "b2"}), Names(a));

    std::unique_ptr<L> source(new L(b));
    L assigned;
    assigned = *source;
    // The assigned list is read after its source is gone, so it must own its accounts.
    source.reset();
    EXPECT_EQ((std::vector<std::string>{"b1", "b2"}), Names(assigned));
}

TEST(ExchangeAccountList, DecodingSeveralListsAccumulatesTheirAccounts)
{
    L sent;
    sent.append(A(1, "first", 1));
    sent.append(A(2, "second", 2));
    KVATUByteStream one;
    sent.at(0)->serialise(one);
    KVATUByteStream two;
    sent.at(1)->serialise(two);
    std::vector<KVATPField> firstFields = FieldsOf(one);
    // Both stray fields are skipped: one has another id, the other has the account id but is no
    // list. Neither makes decode fail for the whole list.
    firstFields.push_back(KVATPField::String(A::EXCH_ACCOUNT_NAME, "stray"));  // not an account
    firstFields.push_back(KVATPField::String(A::EXCH_ACCOUNT, "no list"));
    const ListField first(L::EXCH_ACCOUNT_LIST, firstFields);
    const ListField second(L::EXCH_ACCOUNT_LIST, FieldsOf(two));

    L l;
    ASSERT_TRUE(l.decode(first));
    // The second decode adds to the first, so a list spread over several fields or messages can be
    // collected in one object. To start afresh, a caller has to clear the list first.
    ASSERT_TRUE(l.decode(second));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Names(l));
    EXPECT_EQ(2u, l.at(1)->version());
    EXPECT_FALSE(l.decode(KVATPField::String(L::EXCH_ACCOUNT_LIST, "no list")));
    EXPECT_FALSE(l.decode(KVATPField(A::EXCH_ACCOUNT, one, KVATUField::NotCompressed)));
    EXPECT_EQ(2u, l.entries());
}

TEST(ExchangeAccountList, ListsWhoseCountsPassTheirDataDecodeWhatIsThere)
{
    KVATUByteStream account;
    A(1, "only", 1).serialise(account);
    // One account is stored but more are claimed, up to 65535. Decoding must end with the data and
    // must not add empty accounts for the missing ones.
    for (int declared : {2, 1000, 65535}) {
        SCOPED_TRACE(declared);
        KVATUByteStream overstated(account.GetData(), account.GetStreamSize(), declared);
        const KVATPField f(L::EXCH_ACCOUNT_LIST, overstated, KVATUField::NotCompressed);
        EXPECT_EQ((std::vector<std::string>{"only"}), Names(Decoded(f)));
    }
    // An account whose own list claims more fields than it holds.
    KVATUByteStream inner;
    KVATPField::String(A::EXCH_ACCOUNT_NAME, "short") >> inner;
    // The same false count one level deeper: the outer list is correct, but the account inside
    // claims 500 fields and holds one.
    KVATUByteStream claimed(inner.GetData(), inner.GetStreamSize(), 500);
    KVATUByteStream list;
    KVATPField(A::EXCH_ACCOUNT, claimed, KVATUField::NotCompressed) >> list;
    const KVATPField f(L::EXCH_ACCOUNT_LIST, list, KVATUField::NotCompressed);
    EXPECT_EQ((std::vector<std::string>{"short"}), Names(Decoded(f)));
}

TEST(ExchangeAccountList, ReleaseWalksTheStructItFilledWhateverTheListHoldsNow)
{
    L l;
    A a(1, "with", 1);
    a.addProperty(Number(kUnregistered, 1));
    l.append(a);
    l.append(A(2, "without", 1));
    // Only the first of the two accounts has properties, so release has to free one inner array
    // and pass over a null one before it frees the outer array.
    KVATI_EXCHANGE_ACCOUNT_LIST_DESC d = {};
    l.fill(d);
    ASSERT_EQ(2u, d.count);
    ASSERT_NE(nullptr, d.accounts);
    EXPECT_STREQ("with", d.accounts[0].name);
    EXPECT_EQ(1u, d.accounts[0].numProperties);
    EXPECT_STREQ("without", d.accounts[1].name);
    EXPECT_EQ(nullptr, d.accounts[1].properties);

    // The list changes before the struct goes back: nothing read out of
    // bounds, nothing left behind (LeakSanitizer).
    l.clear();
    l.append(A(3, "a", 1));
    l.append(A(4, "b", 1));
    l.append(A(5, "c", 1));
    // The struct was filled from two accounts and the list now holds three. release must go by the
    // count in the struct; going by the list, it would read a third entry that does not exist.
    l.release(d);
    EXPECT_EQ(0u, d.count);
    EXPECT_EQ(nullptr, d.accounts);

    const L empty;
    // The struct was released just before, so filling it again loses nothing. An empty list fills
    // a null array.
    empty.fill(d);
    EXPECT_EQ(0u, d.count);
    EXPECT_EQ(nullptr, d.accounts);
    empty.release(d);
}

TEST(ExchangeAccountList, PrintsEveryAccount)
{
    L l;
    l.append(A(1, "one", 1));
    l.append(A(2, "two", 1));
    std::ostringstream os;
    os << l;
    EXPECT_EQ("\t\tAccount Name\t\t[one]\n\t\tAccount Name\t\t[two]\n", os.str());
}

// ---------------------------------------------------------------- the answers of a list

TEST(ExchangeAccountList, MessageListSplitsAfterTheAccountThatCrossesTheBudget)
{
    // The sizes are wire bytes per account, and perMessage is the number of accounts expected in
    // each message. The four accounts of 10,000 show the rule: 30,000 bytes are still under the
    // budget, so the fourth joins and crosses it, and then the message is closed. Ten such
    // accounts therefore go out as 4, 4 and 2.
    struct Case {
        const char* what;
        std::vector<unsigned int> sizes;
        std::vector<unsigned int> perMessage;
    };
    const std::vector<unsigned int> tenThousand(10, 10000);
    const Case cases[] = {
        {"no account", {}, {}},
        {"one small account", {100}, {1}},
        {"four crossing in the first", {10000, 10000, 10000, 10000}, {4}},
        {"ten of 10,000 bytes", tenThousand, {4, 4, 2}},
        {"one past the budget alone", {33000, 100}, {1, 1}},
        // The second would take the first message past 65,535 bytes: it
        // waits for a message of its own.
        {"two that do not fit one message", {20000, 50000, 100}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const L list = ListOfSizes(c.sizes);
        // The capture starts before the call because getMessageList prints its progress while it
        // splits.
        KVCapturedOutput out;
        KVTPtrSlist<KVATPMessage> messages = list.getMessageList(187, nullptr, "S1", KVATPTSSessionId(1u, 2u), 7);
        ASSERT_EQ(c.perMessage.size(), messages.count);
        std::string lines;
        unsigned int from = 0, index = 0;
        for (const KVSListNode<KVATPMessage*>* n = messages.head; n != nullptr; n = n->next, ++index) {
            std::unique_ptr<M> in = RoundTrip<M>(*n->value);
            ASSERT_NE(nullptr, in);
            EXPECT_LE(in->GetBufferSize(), 65535u + 15u);
            EXPECT_EQ(187u, in->GetCmd());
            EXPECT_EQ(0u, in->GetStatus()->getState());
            // Just the final message carries the last mark, which tells a receiver when the list
            // is complete.
            EXPECT_EQ(index + 1 == c.perMessage.size(), in->IsLastMessage());
            const L& got = *in->GetAccountList();
            ASSERT_EQ(c.perMessage[index], got.entries());
            // from is the position in the full list where this message begins, so account i here
            // must be account from + i there. This catches lost, doubled and reordered accounts.
            for (unsigned int i = 0; i < got.entries(); ++i)
                EXPECT_EQ(list.at(from + i)->name(), got.at(i)->name());
            // The end in the printed range is not included: the ten accounts give 0 to 4, 4 to 8
            // and 8 to 10.
            lines +=
                "Serialised from [" + std::to_string(from) + "] to [" + std::to_string(from + got.entries()) + "]\n";
            from += got.entries();
        }
        EXPECT_EQ(c.sizes.size(), from);
        // An empty list gives no message, yet its one line is still printed.
        if (c.sizes.empty())
            lines = "Serialised from [0] to [0]\n";
        EXPECT_EQ(lines, out.output());
    }
}

TEST(ExchangeAccountList, AnAccountTooLargeForAnyMessageIsRefused)
{
    // The first account would fit, but the call throws and returns no partial answer. 65,500 bytes
    // is already refused although it is below 65,535, so the account's own size is not the only
    // thing that counts.
    const L list = ListOfSizes({100, 65500});
    KVCapturedOutput out;
    const KVThrown e = ErrorOf([&] { list.getMessageList(187, nullptr, "S1", KVATPTSSessionId(1u, 2u), 7); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(10004, e.code);
}
