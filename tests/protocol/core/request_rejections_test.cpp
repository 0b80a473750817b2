// The one list of requests and their rejections: the wire numbers of each
// pair as the connections and the manager have always sent them, one row a
// request, and each rejection a command whose text says it rejects.
#include "protocol/core/request_rejections.h"

#include "protocol/core/command_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>
#include <string>

namespace {

TEST(RequestRejections, EachRequestIsRejectedWithItsWireCommand)
{
    struct Pair {
        unsigned int request;
        unsigned int rejection;
    };
    const Pair pairs[] = {
        {1, 5},    {2, 9},    {69, 229}, {72, 239}, {3, 11},   {4, 16},   {16, 0},  {17, 0},   {73, 241},
        {9, 11},   {13, 71},  {14, 75},  {82, 268}, {15, 78},  {5, 18},   {6, 20},  {27, 109}, {7, 22},
        {26, 107}, {11, 64},  {18, 80},  {19, 82},  {20, 84},  {21, 88},  {22, 90}, {23, 92},  {24, 98},
        {25, 100}, {66, 223}, {67, 225}, {68, 227}, {75, 246}, {81, 263},
    };
    ASSERT_EQ(std::size(pairs), std::size(KVATPRequestRejections));
    for (const Pair& p : pairs) {
        const KVATPRequestRejection& row = KVATPRequestRejectionOf(p.request);
        EXPECT_EQ(p.request, row.request) << "request " << p.request;
        EXPECT_EQ(p.rejection, row.rejection) << "request " << p.request;
    }
}

TEST(RequestRejections, OneRowARequestAndEveryRejectionRejects)
{
    std::set<unsigned int> requests;
    for (const KVATPRequestRejection& row : KVATPRequestRejections) {
        EXPECT_TRUE(requests.insert(row.request).second) << "request " << row.request << " twice";
        if (row.rejection == 0)
            continue;
        std::string text = KVATPNameMap::SystemCommandToString(row.rejection);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(std::string::npos, text.find("rejected")) << "request " << row.request << ": " << text;
    }
}

TEST(RequestRejections, CommandWithoutRowHasNoRejection)
{
    const KVATPRequestRejection& none = KVATPRequestRejectionOf(KVATPUserCommand::REFRESH_REQUEST);
    EXPECT_EQ(0u, none.rejection);
    EXPECT_EQ(KVATPRequestPayload::NONE, none.payload);
    EXPECT_EQ(nullptr, none.refusal);
    EXPECT_EQ(nullptr, none.unsent);
    // The builders read the refusal text through Refusal(), empty here.
    EXPECT_STREQ("", none.Refusal());
    EXPECT_STREQ("Cannot post 2-way order - action disabled",
                 KVATPRequestRejectionOf(KVATPUserCommand::CREATE_2_WAY_ORDER).Refusal());
}

}  // namespace
