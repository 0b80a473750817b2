/*
 * Checks the KVATPNameMap lookups for login, user, component and application property codes, and
 * checks that the named type constants fit those lookups. Sampled rows go through CheckNameMaps in
 * the first test, and the property category lookup is sampled and then counted over a range in the
 * second. The third test expands the row macros for user types, component types and relationship
 * types into lists of constants, and passes each list with the matching lookup to
 * CheckConstantsNameTheirTexts.
 */
#include "protocol/core/login_enums.h"

#include "protocol/core/component_types.h"
#include "protocol/core/user_types.h"

#include <gtest/gtest.h>

#include "support/name_map_test_support.h"

using M = KVATPNameMap;

TEST(LoginEnums, MapsListTheirRowsWithTheirTexts)
{
    using U = unsigned int;
    using S = unsigned short;
    using C = unsigned char;
    // Two maps here have gaps, so they carry more "Unknown" rows than the others. UserTypeToString
    // names 0 to 5 and then 99, which makes 7, and its rows at 6, 98 and 100 pin both edges of the
    // gap and the end. ComponentTypeToString has unnamed codes at 12, 15, 19, 20, 22 and 24
    // between or after named ones, so its number 16 says nothing about its highest code, which is
    // at least 23.
    CheckNameMaps({
        MapCase<S, &M::VersionStatusToString>("VersionStatusToString", 4,
                                              {{0, "None"}, {3, "Rollback"}, {4, "Unknown"}}),
        MapCase<U, &M::FileTypeToString>("FileTypeToString", 4,
                                         {{0, "Not Specified"}, {3, "Install Package (setup)"}, {4, "Unknown"}}),
        MapCase<S, &M::LoginTypeToString>(
            "LoginTypeToString", 6,
            {{0, "Unknown"}, {1, "Initial"}, {6, "Recovered Ombrix Application"}, {7, "Unknown"}}),
        MapCase<S, &M::UpgradeMethodToString>("UpgradeMethodToString", 5,
                                              {{0, "Valid"}, {4, "Quiet Upgrade"}, {5, "Unknown"}}),
        MapCase<S, &M::LoginRequestTypeToString>("LoginRequestTypeToString", 2,
                                                 {{0, "Unknown"}, {1, "Initial"}, {2, "Recovery"}, {3, "Unknown"}}),
        MapCase<U, &M::ComponentTypeToString>("ComponentTypeToString", 16,
                                              {{0, "Unknown"},
                                               {1, "SSLProxyServer"},
                                               {11, "Client Pellmore Ombrix FX with JNI-API"},
                                               {12, "Unknown"},
                                               {15, "Unknown"},
                                               {16, "Client with JNI-API"},
                                               {18, "Client Autovane"},
                                               {19, "Unknown"},
                                               {20, "Unknown"},
                                               {21, "Client R-Tool"},
                                               {22, "Unknown"},
                                               {23, "Client taLink"},
                                               {24, "Unknown"}}),
        MapCase<U, &M::UserTypeToString>("UserTypeToString", 7,
                                         {{0, "Trader"},
                                          {5, "ZIZI Supervisor"},
                                          {6, "Unknown"},
                                          {98, "Unknown"},
                                          {99, "All-Trades User"},
                                          {100, "Unknown"}}),
        MapCase<C, &M::UserStatusToString>("UserStatusToString", 2,
                                           {{0, "Logged Out"}, {1, "Logged In"}, {2, "Unknown"}}),
        MapCase<U, &M::UserReleationShipTypeToString>(
            "UserReleationShipTypeToString", 5, {{0, "Not specified"}, {4, "Exclude (No Credit)"}, {5, "Unknown"}}),
        MapCase<U, &M::SeverityToString>("SeverityToString", 5, {{0, "Not Specified"}, {4, "Urgent"}, {5, "Unknown"}}),
        MapCase<C, &M::ServiceTypeToString>("ServiceTypeToString", 3,
                                            {{0, "Not Specified"}, {2, "Direct Dealing"}, {3, "Unknown"}}),
        MapCase<C, &M::ServiceTypeStatusToString>("ServiceTypeStatusToString", 3,
                                                  {{0, "Not Specified"}, {2, "Not Available"}, {3, "Unknown"}}),
        MapCase<S, &M::PasswordStatusToString>("PasswordStatusToString", 4,
                                               {{0, "Valid"}, {3, "Expired"}, {4, "Unknown"}}),
        MapCase<S, &M::UserIdStatusToString>("UserIdStatusToString", 3, {{0, "Valid"}, {2, "Expired"}, {3, "Unknown"}}),
        MapCase<S, &M::FeatureSetToString>("FeatureSetToString", 5,
                                           {{0, "Unknown"}, {1, "Direct Dealing"}, {5, "System"}, {6, "Unknown"}}),
        MapCase<U, &M::BuildStatusToString>("BuildStatusToString", 4,
                                            {{0, "Not Specified"}, {3, "Release"}, {4, "Unknown"}}),
    });
}

TEST(LoginEnums, ApplicationPropertyCategoryNamesTenCategories)
{
    const struct {
        unsigned int category;
        const char* text;
    } cases[] = {{0, "Unknown"},          {1, "Display"},  {5, "Instrument Portfolio"}, {9, "Registry Settings"},
                 {10, "Create Snapshot"}, {11, "Unknown"}, {0xFFFFFFFF, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(M::ApplicationPropertyCatergoryToString(c.category).c_str(), c.text) << c.category;
    // The samples alone would miss a name added at an unsampled code, so this counts the codes
    // whose text is not "Unknown". A stray name at 500, for example, would pass the table above
    // but raise the count to 11. The count stops at 0xFFFF, and the 0xFFFFFFFF sample covers the
    // far end of the range beyond it.
    int listed = 0;
    for (unsigned int category = 0; category <= 0xFFFF; ++category)
        listed += M::ApplicationPropertyCatergoryToString(category) != "Unknown" ? 1 : 0;
    EXPECT_EQ(listed, 10);
}

TEST(LoginEnums, TypeConstantsAreTheNumbersOfTheirTexts)
{
// Turns one row into a list element holding the constant's value and its spelling. The row's own
// number and text are dropped, so the value under test comes from the declared constant. The
// trailing comma separates the elements, and a braced list accepts it after the last one.
#define TYPE_CONSTANT(family, number, name, text) {family::name, #name},
// The row macros call their argument with three values, so each wrapper adds the class that owns
// the constants. TYPE_CONSTANT is looked up when a list is expanded, not here, so it has to stay
// defined until the last of the three calls below.
#define USER_TYPE_CONSTANT(number, name, text) TYPE_CONSTANT(KVATPUserType, number, name, text)
#define COMPONENT_TYPE_CONSTANT(number, name, text) TYPE_CONSTANT(KVATPComponentType, number, name, text)
#define RELATIONSHIP_CONSTANT(number, name, text) TYPE_CONSTANT(KVATPUserRelationshipType, number, name, text)
    CheckConstantsNameTheirTexts("UserTypeToString", &WidenLookup<unsigned int, &M::UserTypeToString>,
                                 {KVATP_USER_TYPE_ROWS(USER_TYPE_CONSTANT)});
    CheckConstantsNameTheirTexts("ComponentTypeToString", &WidenLookup<unsigned int, &M::ComponentTypeToString>,
                                 {KVATP_COMPONENT_TYPE_ROWS(COMPONENT_TYPE_CONSTANT)});
    CheckConstantsNameTheirTexts("UserReleationShipTypeToString",
                                 &WidenLookup<unsigned int, &M::UserReleationShipTypeToString>,
                                 {KVATP_USER_RELATIONSHIP_TYPE_ROWS(RELATIONSHIP_CONSTANT)});
#undef RELATIONSHIP_CONSTANT
#undef COMPONENT_TYPE_CONSTANT
#undef USER_TYPE_CONSTANT
#undef TYPE_CONSTANT
}
