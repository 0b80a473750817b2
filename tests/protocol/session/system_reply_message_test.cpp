#include "protocol/session/system_reply_message.h"

#include "support/message_test_support.h"
#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

KVATPTradingSystemDetails Details(unsigned int id, const char* description, const char* source)
{
    KVATPTradingSystemDetails d;
    d.tradingSystemId = id;
    d.description = description;
    d.source = source;
    return d;
}

std::vector<KVATPTradingSystemDetails*> Records(KVATPSystemReplyMessage& m)
{
    std::vector<KVATPTradingSystemDetails*> out;
    for (auto* n = m.GetTradingSystems().head; n != nullptr; n = n->next)
        out.push_back(n->value);
    return out;
}

}  // namespace

TEST(SystemReplyMessage, TradingSystemsRoundTripWithTheirOwnFeatures)
{
    KVATPSystemReplyMessage sent(1, KVATPStatusInfo(0, "ok"), 3);
    KVATPTradingSystemDetails rates = Details(7, "Rates", "EU");
    rates.featureSetInfo.instanceTradingInfo().privileges(0x0C);
    rates.featureSetInfo.instanceRFQInfo().permissions(1);
    KVATPTradingSystemDetails fx = Details(9, "", "");
    fx.featureSetInfo.instanceSystemInfo().privileges(0x10);
    fx.featureSetInfo.instanceAdminInfo();  // no information: not written
    sent.AddTradingSystem(rates);
    sent.AddTradingSystem(fx);

    using K = KVATPTradingSystemDetails;
    EXPECT_EQ((std::vector<uint16_t>{0xFF05, 0xFF07, 0xFF08, K::TS_ID, K::TS_ID, K::TS_DESC, K::TS_SOURCE, 0xFB24,
                                     0xFB24, K::TS_ID, K::TS_SOURCE, 0xFB24}),
              BodyIds(sent));
    const std::vector<BodyField> body = BodyFields(sent);
    EXPECT_EQ("", body[10].text);  // an empty source is still sent

    Received<KVATPSystemReplyMessage> received(sent);
    EXPECT_EQ(1u, received.GetCmd());
    EXPECT_EQ("ok", std::string(received.GetStatusInfo().getText().c_str()));
    ASSERT_EQ(3u, received.GetNumTradingSystems());  // the constructor's TS_ID is a record of its own
    const std::vector<KVATPTradingSystemDetails*> r = Records(received);
    EXPECT_EQ(3u, r[0]->tradingSystemId);
    EXPECT_EQ(7u, r[1]->tradingSystemId);
    EXPECT_EQ("Rates", std::string(r[1]->description.c_str()));
    EXPECT_EQ("EU", std::string(r[1]->source.c_str()));
    EXPECT_EQ(2u, r[1]->featureSetInfo.features().count);
    EXPECT_EQ(0x0Cu, r[1]->featureSetInfo.getTradingInfo().privileges());
    EXPECT_EQ(1, r[1]->featureSetInfo.getRFQInfo().permissions());
    EXPECT_EQ(9u, r[2]->tradingSystemId);
    EXPECT_TRUE(r[2]->description.empty());
    ASSERT_EQ(1u, r[2]->featureSetInfo.features().count);
    EXPECT_EQ(0x10u, r[2]->featureSetInfo.getSystemInfo().privileges());

    // Appending after decoding decodes again from scratch: no record twice.
    received.AddTradingSystem(Details(11, "New", "US"));
    EXPECT_EQ(4u, received.GetNumTradingSystems());
    EXPECT_EQ(11u, Records(received)[3]->tradingSystemId);
}

TEST(SystemReplyMessage, TradingSystemFieldsBeforeAnyTsIdBelongToNoRecord)
{
    // A body that starts with a trading system's fields but no TS_ID.
    KVATPSystemReplyMessage sent(29, KVATPStatusInfo(), 0);
    KVATUByteStream features;
    KVATPFeatureSetInfo set;
    set.instanceRFQInfo().permissions(3);
    set.serialise(features, KVATPFeatureInfo::FEATURE_SET);

    KVATUByteStream body;
    KVATPField::String(KVATPTradingSystemDetails::TS_DESC, "orphan") >> body;
    KVATPField::String(KVATPTradingSystemDetails::TS_SOURCE, "orphan") >> body;
    body += features;
    KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, 5u) >> body;
    KVATPField::String(KVATPTradingSystemDetails::TS_DESC, "five") >> body;

    ReceivedBody<KVATPSystemReplyMessage> received(body);
    ASSERT_EQ(1u, received.GetNumTradingSystems());
    const KVATPTradingSystemDetails* only = received.GetTradingSystems().head->value;
    EXPECT_EQ(5u, only->tradingSystemId);
    EXPECT_EQ("five", std::string(only->description.c_str()));
    EXPECT_TRUE(only->source.empty());
    EXPECT_EQ(0u, only->featureSetInfo.features().count);
}

