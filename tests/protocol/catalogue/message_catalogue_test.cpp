/*
 * Checks the table of registered message types against the protocol singleton that serves it. The
 * first tests read the rows and the dump made from them, the next build messages by number and
 * look descriptors up by number or name, and the last call the creators with their own type and
 * with a foreign one. A creator can report an error without throwing, so the wrong-type tests
 * install an error capture before the call and read its records afterwards. The caller owns a
 * created message, which is why the tests hold them in unique_ptr.
 */
#include "protocol/catalogue/message_catalogue.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/user_details_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_status_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/protocol_registry_environment.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Types whose messages are routable.
const std::set<unsigned short> kRoutableTypes = {20, 21, 22, 23, 24, 25, 26, 28, 29, 32, 33, 34, 35,
                                                 38, 39, 41, 42, 43, 44, 48, 49, 50, 54, 55, 56, 59,
                                                 60, 61, 62, 63, 64, 66, 67, 68, 69, 70, 71};

}  // namespace

TEST(MessageCatalogue, RowsAreTheRegisteredTypes)
{
    std::set<unsigned short> ids;
    size_t longest = 0;
    for (const KVATPMessageCatalogueEntry& e : KVATPMessageCatalogue::Entries()) {
        // The second member is false for an id already in the set, so a duplicate row fails here
        // with its number, and the size checked after the loop counts distinct ids.
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        // A null name has to stop the test at this point, because strlen below would read through
        // it.
        ASSERT_NE(nullptr, e.name);
        ASSERT_NE(nullptr, e.creator);
        longest = std::max(longest, std::strlen(e.name));
    }
    // The ids run from 1 to 71 with eight gaps (19, 36, 45, 46, 47, 53, 57 and 58), which gives 71
    // - 8 = 63; 72 is the first number past the end. Registering another type changes this count
    // and also calls for a row in the policy table further down.
    EXPECT_EQ(63u, ids.size());
    EXPECT_EQ(30u, longest);  // "Subscribe to one or more Users" fits a descriptor's 31 characters
    for (unsigned short missing : {19, 36, 45, 46, 47, 53, 57, 58, 72})
        EXPECT_EQ(0u, ids.count(missing)) << missing;
    EXPECT_EQ(1u, ids.count(63));
}

// The expected lines are built from the catalogue itself, so a new row needs no edit here; what is
// fixed is the line format and the order.
TEST(MessageCatalogue, DumpListsTheRowsInIdOrder)
{
    std::vector<std::string> expected;
    std::vector<KVATPMessageCatalogueEntry> rows(KVATPMessageCatalogue::Entries().begin(),
                                                 KVATPMessageCatalogue::Entries().end());
    // A copy is sorted because the catalogue's own order is not relied on, only the order of the
    // dump.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const auto& r : rows) {
        // Each row gets a fresh stream because std::hex stays in force once set; with a shared one
        // the decimal id of the next row would come out in hex.
        std::ostringstream line;
        // The id is written twice, first in decimal and then in hex: type 26 ends in ",26,0x1a".
        line << "KVATP," << r.name << ',' << r.id << ",0x" << std::hex << r.id;
        expected.push_back(line.str());
    }
    std::ostringstream dump;
    KVATPProtocol::Instance().DumpMessages(dump);
    std::istringstream in(dump.str());
    std::string line;
    std::getline(in, line);  // the header
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // Comparing whole vectors catches a missing, extra or misplaced line as well as a wrong text.
    EXPECT_EQ(expected, lines);
}

// Each type is made in both ways a message comes into being: by the factory from its number, and
// from a packed header as on receipt. One capture spans the whole loop, so a report from either
// path, for whichever type, fails the check after it.
TEST(MessageCatalogue, EveryCreatorMakesAnEmptyMessageOfItsType)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    KVATPProtocol& p = KVATPProtocol::Instance();
    for (const KVATPMessageCatalogueEntry& e : KVATPMessageCatalogue::Entries()) {
        SCOPED_TRACE(e.name);
        std::unique_ptr<KVATUMessage> m(p.MessageFactory(e.id));
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(e.id, m->GetType());
        // Both sides are booleans, so the test fails in either direction: a listed type whose
        // class is not routable, or a routable class whose type is missing from the list.
        EXPECT_EQ(kRoutableTypes.count(e.id) != 0, dynamic_cast<KVATPRoutableMessage*>(m.get()) != nullptr);
        EXPECT_STREQ(e.name, p.GetMessageDesc(e.id)->GetName());

        // A received message of the type: no body made by the creator, so no
        // complaint from the inbound path.
        char header[15];
        // The header's flag has to agree with the class, so the routable bit is set for exactly
        // the types in the list above.
        const unsigned char flags = kRoutableTypes.count(e.id) ? KVATPMessage::ROUTABLE : 0;
        p.PackHeader(header, 1, e.id, flags, 0, 0);
        std::unique_ptr<KVATPMessage> in(KVATPMessage::CreateInbound(header, 15));
        // BuildInbound gets the raw pointer while the unique_ptr keeps ownership, so the message
        // can still be read on the next line and is freed at the end of the pass.
        KVATPMessage::BuildInbound(in.get());
        EXPECT_EQ(e.id, in->GetType());
    }
    EXPECT_TRUE(errors.records().empty());
    // The temporary unique_ptr lives until the end of the full expression, so the cast pointer is
    // compared with null before the message is destroyed.
    EXPECT_NE(nullptr, dynamic_cast<KVATPRatifyMessage*>(std::unique_ptr<KVATUMessage>(p.MessageFactory(11)).get()));
}

// The three refused numbers are a gap inside the range (47), the value below the first type (0)
// and the one after the last (72). Type 63 is the counterexample, a registered number in the same
// region.
TEST(MessageCatalogue, UnregisteredTypesHaveNoCreator)
{
    KVATPProtocol& p = KVATPProtocol::Instance();
    EXPECT_EQ(nullptr, p.MessageFactory(47));
    EXPECT_EQ(nullptr, p.MessageFactory(0));
    EXPECT_EQ(nullptr, p.MessageFactory(72));
    std::unique_ptr<KVATUMessage> details(p.MessageFactory(63));
    EXPECT_NE(nullptr, details);
    EXPECT_STREQ("User Details", p.GetMessageDesc(63)->GetName());
}

// The lookup is case-sensitive: "EXTENDED" finds type 30, while "Extended" finds nothing and
// returns null rather than the nearest match.
TEST(MessageCatalogue, LookupByNameIsExact)
{
    KVATPProtocol& p = KVATPProtocol::Instance();
    ASSERT_NE(nullptr, p.GetMessageDesc("EXTENDED"));
    EXPECT_EQ(30, p.GetMessageDesc("EXTENDED")->GetId());
    EXPECT_EQ(nullptr, p.GetMessageDesc("Extended"));
    EXPECT_EQ(1, p.GetMessageDesc("Login")->GetId());
}

// Runs the shared type check once for each policy, with received type 2 against various expected
// types. The outcome has three independent parts, which is why a case lists them separately:
// whether the message may be built, whether an error is thrown, and at what level one is logged.
TEST(MessageCatalogue, WrongTypePolicies)
{
    struct Case {
        const char* what;
        std::function<bool()> check;
        bool built;
        bool thrown;
        int loggedLevel;  // -1: nothing logged
    };
    const Case cases[] = {
        {"logged, built", [] { return KVATPCheckCreatorType(2, 1, KVATPWrongType::LoggedBuilt); }, true, false,
         KVATUErr::ERROR},
        {"logged at INFORMATION, built",
         [] { return KVATPCheckCreatorType(2, 4, KVATPWrongType::LoggedBuiltInformation); }, true, false,
         KVATUErr::INFORMATION},
        {"logged, null", [] { return KVATPCheckCreatorType(2, 27, KVATPWrongType::LoggedNull); }, false, false,
         KVATUErr::ERROR},
        {"thrown", [] { return KVATPCheckCreatorType(2, 44, KVATPWrongType::Thrown); }, false, true, KVATUErr::ERROR},
        {"ignored", [] { return KVATPCheckCreatorType(2, 60, KVATPWrongType::Ignored); }, true, false, -1},
        {"own type", [] { return KVATPCheckCreatorType(44, 44, KVATPWrongType::Thrown); }, true, false, -1},
        {"ratify's creator, logged, built",
         [] {
             // The creator's result is a real message, so it is held and freed here and only the
             // fact that it was built is passed on.
             std::unique_ptr<KVATUMessage> m(KVATPRatifyMessage::CreateInstance(2));
             return m != nullptr;
         },
         true, false, KVATUErr::ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture is made anew for each case, so the single record expected below cannot come
        // from an earlier one.
        KVCapturedErrors errors;
        ASSERT_TRUE(errors.installed());
        bool built = false;
        // If the check throws, the assignment never happens and built keeps its false, which is
        // the value the thrown case expects.
        const KVThrown e = ErrorOf([&] { built = c.check(); });
        EXPECT_EQ(c.built, built);
        EXPECT_EQ(c.thrown, e.thrown);
        if (e.thrown) {
            EXPECT_EQ(20002, e.code);
            EXPECT_EQ(KVATUErr::ERROR, e.level);
            // The fixed text is enough because only one case throws, the one that expects type 44.
            EXPECT_EQ("Invalid message type [2] Expecting [44]", e.text);
        }
        const auto records = errors.records();
        if (c.loggedLevel < 0) {
            EXPECT_TRUE(records.empty());
        } else {
            // The thrown case comes through here too: a throwing policy also leaves one record, at
            // ERROR level.
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ(20002, records[0].code);
            EXPECT_EQ(c.loggedLevel, records[0].level);
            // Only the start of the text is compared, since the expected type differs from case to
            // case; a position of 0 means the record begins with it.
            EXPECT_EQ(0u, records[0].text.find("Invalid message type [2] Expecting ["));
        }
    }
}

// What each registered class creator does with its own type (builds its own
// class, without a report) and with another type (by the type's policy).
TEST(MessageCatalogue, EveryClassCreatorHandlesAWrongTypeByItsPolicy)
{
    // NoRow is no policy but the answer for an id the table lacks, so that a forgotten row is told
    // apart from a real policy.
    enum Policy { Built, BuiltInformation, Null, Thrown, Ignored, NoRow };
    struct PolicyRow {
        unsigned short id;
        Policy policy;
    };
    const PolicyRow policies[] = {
        // The session and administration messages: 20002 recorded and the
        // message built, recorded and null, thrown, or the type not looked at.
        {1, Built},
        {2, Built},
        {3, Built},
        {8, Built},
        {11, Built},
        {12, Built},
        {13, Built},
        {14, Built},
        {15, Built},
        {17, Built},
        {18, Built},
        {31, Built},
        // Trading messages.
        {7, Built},
        {65, Null},
        {26, Thrown},
        {29, Thrown},
        {40, Thrown},
        {48, Thrown},
        {49, Thrown},
        {50, Thrown},
        {55, Thrown},
        {56, Thrown},
        {63, Thrown},
        {52, Ignored},
        {60, Ignored},
        {62, Ignored},
        // Connections, components, properties, releases and the rest.
        {4, BuiltInformation},
        {5, Built},
        {6, Built},
        {30, Built},
        {51, Built},
        // Trading messages.
        {10, Built},
        {28, Thrown},
        {61, Thrown},
        {67, Thrown},
        {68, Thrown},
        {69, Thrown},
        {70, Thrown},
        {27, Null},
        {37, Null},
        {32, Thrown},
        {41, Thrown},
        // Direct dealing and RFQ registration.
        {20, Thrown},
        {21, Thrown},
        {22, Thrown},
        {23, Thrown},
        {25, Thrown},
        {34, Thrown},
        {38, Thrown},
        {24, Thrown},
        {9, Built},
        {42, Thrown},
        {16, Built},
        {43, Thrown},
        {66, Thrown},
        {33, Thrown},
        {35, Thrown},
        // Trading messages whose creators throw.
        {39, Thrown},
        {44, Thrown},
        {54, Thrown},
        {64, Thrown},
        {59, Thrown},
        {71, Thrown},
    };
    auto policyOf = [&](unsigned short id) {
        for (const PolicyRow& r : policies)
            if (r.id == id)
                return r.policy;
        return NoRow;
    };
    int checked = 0;
    for (const KVATPMessageCatalogueEntry& e : KVATPMessageCatalogue::Entries()) {
        SCOPED_TRACE(e.name);
        ++checked;
        {
            // This capture sits in its own block so that it is gone before the one for the wrong
            // type is installed, and the two calls' records cannot mix.
            KVCapturedErrors quiet;
            ASSERT_TRUE(quiet.installed());
            std::unique_ptr<KVATUMessage> own(e.creator(e.id));
            ASSERT_NE(nullptr, own);
            EXPECT_EQ(e.id, own->GetType());
            EXPECT_TRUE(quiet.records().empty());
            // Every type decodes with a class of its own, never a bare base.
            EXPECT_NE(typeid(KVATPRoutableMessage), typeid(*own));
            EXPECT_NE(typeid(KVATPTSRoutableMessage), typeid(*own));
        }
        // Type 2 serves as the foreign type for every row but its own, which uses 1. Type 44 thus
        // expects "Invalid message type [2] Expecting [44]", and type 2 expects "Invalid message
        // type [1] Expecting [2]".
        const unsigned short wrong = e.id == 2 ? 1 : 2;
        const std::string text =
            "Invalid message type [" + std::to_string(wrong) + "] Expecting [" + std::to_string(e.id) + "]";
        KVCapturedErrors errors;
        ASSERT_TRUE(errors.installed());
        std::unique_ptr<KVATUMessage> m;
        // When the creator throws, reset is never reached and m stays null, so a null m alone does
        // not tell a throw from a null return; x.thrown does.
        const KVThrown x = ErrorOf([&] { m.reset(e.creator(wrong)); });
        if (x.thrown) {
            EXPECT_EQ(20002, x.code);
            EXPECT_EQ(KVATUErr::ERROR, x.level);
            EXPECT_EQ(text, x.text);
        }
        const Policy policy = policyOf(e.id);
        // A catalogue row without a policy row stops the test here, so a new type cannot be
        // registered without its wrong-type behaviour being stated.
        ASSERT_NE(NoRow, policy) << "no policy row for type " << e.id;
        EXPECT_EQ(policy == Thrown, x.thrown);
        EXPECT_EQ(policy == Built || policy == BuiltInformation || policy == Ignored, m != nullptr);
        if (m != nullptr) {
            EXPECT_EQ(e.id, m->GetType());  // built all the same, as its own type
        }
        const auto records = errors.records();
        if (policy == Ignored) {
            EXPECT_TRUE(records.empty());
        } else {
            // Building, returning null and throwing all leave exactly one record with the same
            // code and text; only BuiltInformation lowers the level. Type 65, for example, logs at
            // ERROR and returns null.
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ(20002, records[0].code);
            EXPECT_EQ(policy == BuiltInformation ? KVATUErr::INFORMATION : KVATUErr::ERROR, records[0].level);
            EXPECT_EQ(text, records[0].text);
        }
    }
    EXPECT_EQ(static_cast<int>(KVATPMessageCatalogue::Entries().count), checked);
}

// The rows of the user, subscription, trace-route and event messages: each
// creates its own class, and answers another type by its policy.
TEST(MessageCatalogue, UserTraceAndEventRowsCreateTheirClasses)
{
    enum Policy { Thrown, Ignored };
    const struct {
        unsigned short type;
        Policy policy;
        // A plain function pointer is enough, because the lambdas in the rows capture nothing and
        // convert to it.
        bool (*isOwnClass)(const KVATUMessage*);
    } rows[] = {
        {26, Thrown, [](const KVATUMessage* m) { return dynamic_cast<const KVATPRoutableUserMessage*>(m) != nullptr; }},
        {29, Thrown, [](const KVATUMessage* m) { return dynamic_cast<const KVATPHTTPMessage*>(m) != nullptr; }},
        {48, Thrown, [](const KVATUMessage* m) { return dynamic_cast<const KVATPUserStatusMessage*>(m) != nullptr; }},
        {52, Ignored, [](const KVATUMessage* m) { return dynamic_cast<const KVEventServiceMessage*>(m) != nullptr; }},
        {55, Thrown,
         [](const KVATUMessage* m) { return dynamic_cast<const KVATPQuerySubscribeUserMessage*>(m) != nullptr; }},
        {56, Thrown,
         [](const KVATUMessage* m) { return dynamic_cast<const KVATPSubscribeUserMessage*>(m) != nullptr; }},
        {60, Ignored,
         [](const KVATUMessage* m) {
             // A dynamic_cast also accepts derived classes, so type 60 must in addition fail the
             // cast to the class of type 62; otherwise a creator that made the wrong one of the
             // two could pass.
             return dynamic_cast<const KVATPTraceRouteMessage*>(m) != nullptr &&
                    dynamic_cast<const KVATPUserTraceRouteMessage*>(m) == nullptr;
         }},
        {62, Ignored,
         [](const KVATUMessage* m) { return dynamic_cast<const KVATPUserTraceRouteMessage*>(m) != nullptr; }},
        {63, Thrown, [](const KVATUMessage* m) { return dynamic_cast<const KVATPUserDetailsMessage*>(m) != nullptr; }},
    };
    KVATPProtocol& p = KVATPProtocol::Instance();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        // The creator is taken from the registry's descriptor here, not from the catalogue row, so
        // this also shows that the registration carries the right function.
        const KVATUMessageDesc::Creator create = p.GetMessageDesc(r.type)->GetCreator();
        KVCapturedErrors errors;
        ASSERT_TRUE(errors.installed());
        std::unique_ptr<KVATUMessage> own(create(r.type));
        EXPECT_TRUE(r.isOwnClass(own.get()));
        std::unique_ptr<KVATUMessage> other;
        // Type 3 is in none of these rows, so it is foreign to all of them.
        const KVThrown e = ErrorOf([&] { other.reset(create(3)); });
        EXPECT_EQ(r.policy == Thrown, e.thrown) << e;
        if (r.policy == Ignored) {
            EXPECT_TRUE(r.isOwnClass(other.get()));
            EXPECT_EQ(r.type, other->GetType());
        }
        // The capture covers both calls, so a count of 1 for a throwing type also means that the
        // call with its own type reported nothing.
        EXPECT_EQ(r.policy == Thrown ? 1u : 0u, errors.records().size());
    }
}
