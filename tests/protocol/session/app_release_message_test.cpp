/*
 * Checks the application release record and the message that carries it, from the field ids
 * written to the values read back. One helper builds a populated record, which the cases fill into
 * a C descriptor or attach to a message with AddReleaseInfo. The message cases compare the
 * sequence of body ids and then read a Received copy through its getters, so writing and decoding
 * are checked separately. A descriptor populated by fill is handed back through release on the
 * same record.
 */
#include "protocol/session/app_release_message.h"

#include "protocol/core/name_map.h"
#include "support/message_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = KVATPAppReleaseMessage;

// Sets just four members; the rest keep their defaults, and an empty supportUrl counts as no text.
KVATPComponentVersionInfo Version(const char* ident, unsigned int from, unsigned int to, const char* supportUrl)
{
    KVATPComponentVersionInfo v;
    v.setIdent(ident);
    v.setFromVersion(from);
    v.setToVersion(to);
    v.setSupportURL(supportUrl);
    return v;
}

// The two nested versions differ in shape: 5/0 has no target version, while 5/7 has both numbers.
// The support URLs at the top and in the current version differ, so a value read from the wrong
// level shows up.
KVATPAppReleaseInfo FullInfo()
{
    KVATPAppReleaseInfo info;
    info.setUpgradeMethod(3);
    info.setVersionStatus(2);
    info.setSupportURL("http://top");
    info.setSupportText("help");
    info.setSupportSOSText("sos");
    info.setCurrentVersionInfo(Version("current", 5, 0, "http://current"));
    info.setRequiredVersionInfo(Version("required", 5, 7, ""));
    return info;
}

}  // namespace

TEST(KVATPAppReleaseInfo, MinimalRecordWritesCodesAndEmptyVersions)
{
    KVATPAppReleaseInfo info;
    info.setUpgradeMethod(1);
    KVATUByteStream s;
    info.serialise(s);
    s.Start();
    // The two codes and both nested versions are written even when unset, whereas the three
    // support texts (0xFB86 to 0xFB88) are left out when empty. The version status was not set, so
    // it travels as 0.
    const std::vector<uint16_t> ids = {0xFB84, 0xFB85, 0xFB82, 0xFB83};
    ASSERT_EQ(ids.size(), s.GetNumFields());
    for (uint16_t id : ids) {
        KVATPField f;
        f << s;
        EXPECT_EQ(id, f.Id());
        if (id == 0xFB84) {
            EXPECT_EQ(1u, f.ValueUInt32Safe());
        }
        if (id == 0xFB85) {
            EXPECT_EQ(0u, f.ValueUInt32Safe());
        }
        if (id == 0xFB82 || id == 0xFB83) {
            EXPECT_EQ(KVATUField::ByteStream, f.TypeByte());
            EXPECT_EQ(0u, f.Data().stream.numFields);
        }
    }
}

TEST(KVATPAppReleaseInfo, FillLeavesTheRequestIdAndNullsEmptyTexts)
{
    KVATPAppReleaseInfo info = FullInfo();
    info.setSupportSOSText("");
    KVATI_APP_RELEASE_INFO_DESC d;
    // A marker value: fill must leave the request id to the caller, so this has to survive the
    // call.
    d.requestId = 0xDEADBEEF;
    info.fill(d);
    EXPECT_EQ(0xDEADBEEFu, d.requestId);
    EXPECT_EQ(3u, d.upgradeMethod);
    EXPECT_EQ(2u, d.versionStatus);
    EXPECT_STREQ("http://top", d.supportUrl);
    EXPECT_STREQ("help", d.supportText);
    EXPECT_EQ(nullptr, d.supportSosText);
    EXPECT_STREQ("current", d.currentVersion.ident);
    // With no target version the from number becomes the version number (5/0 gives 5). With both
    // set, the target is the version and the from number the previous one (5/7 gives 7 and 5).
    EXPECT_EQ(5u, d.currentVersion.versionNumber);
    EXPECT_EQ(7u, d.requiredVersion.versionNumber);
    EXPECT_EQ(5u, d.requiredVersion.previousVersionNumber);
    info.release(d);

    KVATPAppReleaseInfo copy;
    copy = info;
    // Going through a reference makes the next line a self-assignment, which must not lose the
    // nested texts.
    KVATPAppReleaseInfo& alias = copy;
    copy = alias;
    EXPECT_EQ("required", copy.getRequiredVersion().getIdent());
}

TEST(KVATPAppReleaseMessage, FullRoundTripKeepsTopLevelAndNestedFieldsApart)
{
    KVATI_CMD_STATUS_DESC status{144, "Upgrade refused"};
    Msg m("anna", "S1", 39, 77, &status, KVATPRoutableMessage::AM_POST);
    m.AddReleaseInfo(FullInfo());
    EXPECT_EQ(Msg::MESSAGE_TYPE, m.GetType());

    const std::vector<uint16_t> expected = {0xFF01, 0xFF04, 0xFFAC, 0xFF05, 0xFF30, 0xFF07, 0xFF08,
                                            0xFB84, 0xFB85, 0xFB86, 0xFB87, 0xFB88, 0xFB82, 0xFB83};
    EXPECT_EQ(expected, BodyIds(m));

    Received<Msg> r(m);
    EXPECT_EQ(39u, r.GetCmd());
    EXPECT_EQ(77u, r.GetRequestId());
    EXPECT_EQ(144, r.GetCmdStatus()->status);
    EXPECT_STREQ("Upgrade refused", r.GetCmdStatus()->text);
    EXPECT_STREQ("anna", r.GetUsername());
    EXPECT_STREQ("S1", r.GetSessionId());
    EXPECT_EQ(KVATPRoutableMessage::AM_POST, r.GetRouteType());
    const KVATPAppReleaseInfo& info = r.GetReleaseInfo();
    EXPECT_EQ(3u, info.getUpgradeMethod());
    EXPECT_EQ(2u, info.getVersionStatus());
    EXPECT_EQ("http://top", info.getSupportURL());
    EXPECT_EQ("help", info.getSupportText());
    EXPECT_EQ("sos", info.getSupportSOSText());
    EXPECT_EQ("current", info.getCurrentVersion().getIdent());
    EXPECT_EQ("http://current", info.getCurrentVersion().getSupportURL());
    EXPECT_EQ(5u, info.getCurrentVersion().getFromVersion());
    EXPECT_EQ("required", info.getRequiredVersion().getIdent());
    EXPECT_TRUE(info.getRequiredVersion().getSupportURL().empty());
    EXPECT_EQ(7u, info.getRequiredVersion().getToVersion());
}

TEST(KVATPAppReleaseMessage, NullStatusWritesOnlyCommandAndRequestId)
{
    Msg m("anna", "S1", 37, 5, nullptr, KVATPRoutableMessage::AM_POST);
    const std::vector<uint16_t> expected = {0xFF01, 0xFF04, 0xFFAC, 0xFF05, 0xFF30};
    EXPECT_EQ(expected, BodyIds(m));
    Received<Msg> r(m);
    // GetCmdStatus still returns a descriptor when no status was sent: code 0 and a null text.
    EXPECT_EQ(0, r.GetCmdStatus()->status);
    EXPECT_EQ(nullptr, r.GetCmdStatus()->text);

    KVATI_CMD_STATUS_DESC noText{5, nullptr};
    Msg n("anna", nullptr, 37, 5, &noText, KVATPRoutableMessage::AM_POST);
    // The null session drops 0xFF04 and the null text drops 0xFF08, but the status code 0xFF07
    // stays.
    const std::vector<uint16_t> withCode = {0xFF01, 0xFFAC, 0xFF05, 0xFF30, 0xFF07};
    EXPECT_EQ(withCode, BodyIds(n));
}

TEST(KVATPAppReleaseMessage, AddingAfterDecodingDecodesAfresh)
{
    KVATI_CMD_STATUS_DESC status{1, "first"};
    Msg m("anna", "S1", 39, 77, &status, KVATPRoutableMessage::AM_POST);
    // This getter decodes the body while it has no release record. Adding one must discard that
    // decoded state, or the getters below would still report an empty record.
    EXPECT_STREQ("first", m.GetCmdStatus()->text);
    m.AddReleaseInfo(FullInfo());
    EXPECT_EQ("current", m.GetReleaseInfo().getCurrentVersion().getIdent());
    EXPECT_EQ(7u, m.GetReleaseInfo().getRequiredVersion().getToVersion());
    EXPECT_EQ(5u, m.GetReleaseInfo().getRequiredVersion().getFromVersion());
    EXPECT_STREQ("first", m.GetCmdStatus()->text);
}

TEST(KVATPAppReleaseMessage, DescribeUsesUserCommandTextsForPostRoutes)
{
    // Runs the numeric route types 0 to 8; 1, 3, 5 and 7 take the user text and the others the
    // system text.
    for (unsigned int rt = 0; rt <= 8; ++rt) {
        SCOPED_TRACE(rt);
        Msg m("anna", "S1", 37, 1, nullptr, static_cast<KVATPRoutableMessage::RouteType>(rt));
        Received<Msg> r(m);
        const bool user = rt == 1 || rt == 3 || rt == 5 || rt == 7;
        const KVATUString command(user ? KVATPNameMap::UserCommandToString(37)
                                       : KVATPNameMap::SystemCommandToString(37));
        // The qualified call bypasses the override and yields the base class's routing text, from
        // which the expected Level1 string is put together.
        const KVATUString routing = r.KVATPRoutableMessage::Describe(KVATUMessage::Level3);
        EXPECT_EQ(command + " " + routing, r.Describe(KVATUMessage::Level1));
        EXPECT_EQ(routing, r.Describe(KVATUMessage::Level3));
        EXPECT_EQ(r.GetName(false), r.Describe(KVATUMessage::Level2));
    }
    // If both texts for command 37 were equal, the loop could not tell which one had been chosen.
    EXPECT_STRNE(KVATPNameMap::UserCommandToString(37), KVATPNameMap::SystemCommandToString(37));
}
