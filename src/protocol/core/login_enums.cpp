// Names of login, user, component, service and build enumerations and the
// categories of application properties.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/login_enums.h"

#include "protocol/core/component_types.h"
#include "protocol/core/user_types.h"
#include "utilities/text/string_value.h"

#include <iterator>

namespace {

// A name-map row from a row of the user-type, relationship-type or
// component-type lists.
#define KVATP_TYPE_ROW(number, name, text) {number, text},

// With four rows the search starts at index 2, so value 2 gives "Expired" at once. Value 4 moves
// low to 3 and then to 4, which empties the range and gives "Unknown".
constexpr KVATPNameMap::ValueRow kVersionStatusRows[] = {
    {0, "None"},
    {1, "Required"},
    {2, "Expired"},
    {3, "Rollback"},
};
// IsAscending compares neighbours with >=, so a duplicated value stops the build just as a
// misplaced one does. Without this check, a search by halves over unsorted rows could miss a
// listed value and answer "Unknown".
static_assert(KVATPNameMap::IsAscending(kVersionStatusRows, std::size(kVersionStatusRows)), "rows must ascend");

// Zero is a listed value here and takes its text from this table, while a value above 3 falls
// through to "Unknown".
constexpr KVATPNameMap::ValueRow kFileTypeRows[] = {
    {0, "Not Specified"},
    {1, "Ombrix GUI Patch"},
    {2, "Ombrix GUI Executable"},
    {3, "Install Package (setup)"},
};
static_assert(KVATPNameMap::IsAscending(kFileTypeRows, std::size(kFileTypeRows)), "rows must ascend");

// The numbers start at 1, so 0 has no row and gives "Unknown". Value 5 is found by way of indexes
// 3, 5 and 4.
constexpr KVATPNameMap::ValueRow kLoginTypeRows[] = {
    {1, "Initial"},
    {2, "Recovery"},
    {3, "Initial OmbrixGUI"},
    {4, "Recovery OmbrixGUI"},
    {5, "Initial Ombrix Application"},
    {6, "Recovered Ombrix Application"},
};
static_assert(KVATPNameMap::IsAscending(kLoginTypeRows, std::size(kLoginTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kUpgradeMethodRows[] = {
    {0, "Valid"}, {1, "Upgrade Available"}, {2, "Expiry Reminder"}, {3, "Force Upgrade"}, {4, "Quiet Upgrade"},
};
static_assert(KVATPNameMap::IsAscending(kUpgradeMethodRows, std::size(kUpgradeMethodRows)), "rows must ascend");

// The two texts match the first two login types, but values 3 to 6 are listed only there and give
// "Unknown" here.
constexpr KVATPNameMap::ValueRow kLoginRequestTypeRows[] = {
    {1, "Initial"},
    {2, "Recovery"},
};
static_assert(KVATPNameMap::IsAscending(kLoginRequestTypeRows, std::size(kLoginRequestTypeRows)), "rows must ascend");

// The rows come from the shared component-type list; KVATP_TYPE_ROW keeps the number and text of
// an entry and drops its name. An entry added to that list appears here without an edit, but it
// has to stand in ascending order or the assert below fails.
constexpr KVATPNameMap::ValueRow kComponentTypeRows[] = {KVATP_COMPONENT_TYPE_ROWS(KVATP_TYPE_ROW)};
static_assert(KVATPNameMap::IsAscending(kComponentTypeRows, std::size(kComponentTypeRows)), "rows must ascend");

// Built from the user-type list in the same way. The numbers may have gaps, because the lookup
// compares values and does not use them as indexes.
constexpr KVATPNameMap::ValueRow kUserTypeRows[] = {KVATP_USER_TYPE_ROWS(KVATP_TYPE_ROW)};
static_assert(KVATPNameMap::IsAscending(kUserTypeRows, std::size(kUserTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kUserStatusRows[] = {
    {0, "Logged Out"},
    {1, "Logged In"},
};
static_assert(KVATPNameMap::IsAscending(kUserStatusRows, std::size(kUserStatusRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kUserReleationShipTypeRows[] = {KVATP_USER_RELATIONSHIP_TYPE_ROWS(KVATP_TYPE_ROW)};
static_assert(KVATPNameMap::IsAscending(kUserReleationShipTypeRows, std::size(kUserReleationShipTypeRows)),
              "rows must ascend");

constexpr KVATPNameMap::ValueRow kSeverityRows[] = {
    {0, "Not Specified"}, {1, "Low"}, {2, "Medium"}, {3, "High"}, {4, "Urgent"},
};
static_assert(KVATPNameMap::IsAscending(kSeverityRows, std::size(kSeverityRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kServiceTypeRows[] = {
    {0, "Not Specified"},
    {1, "Trade"},
    {2, "Direct Dealing"},
};
static_assert(KVATPNameMap::IsAscending(kServiceTypeRows, std::size(kServiceTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kServiceTypeStatusRows[] = {
    {0, "Not Specified"},
    {1, "Available"},
    {2, "Not Available"},
};
static_assert(KVATPNameMap::IsAscending(kServiceTypeStatusRows, std::size(kServiceTypeStatusRows)), "rows must ascend");

// Value 2 is "Force Change" here but "Expired" in kUserIdStatusRows, so the two status codes
// cannot share a table or be passed to each other's map.
constexpr KVATPNameMap::ValueRow kPasswordStatusRows[] = {
    {0, "Valid"},
    {1, "Expiry Warning"},
    {2, "Force Change"},
    {3, "Expired"},
};
static_assert(KVATPNameMap::IsAscending(kPasswordStatusRows, std::size(kPasswordStatusRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kUserIdStatusRows[] = {
    {0, "Valid"},
    {1, "Expiry Warning"},
    {2, "Expired"},
};
static_assert(KVATPNameMap::IsAscending(kUserIdStatusRows, std::size(kUserIdStatusRows)), "rows must ascend");

// There is no row for 0, so an unset feature set shows as "Unknown", not as "Not Specified" like
// severity or service type.
constexpr KVATPNameMap::ValueRow kFeatureSetRows[] = {
    {1, "Direct Dealing"}, {2, "Indicative Pricing"}, {3, "Trading"}, {4, "Admin"}, {5, "System"},
};
static_assert(KVATPNameMap::IsAscending(kFeatureSetRows, std::size(kFeatureSetRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kBuildStatusRows[] = {
    {0, "Not Specified"},
    {1, "Development"},
    {2, "Beta"},
    {3, "Release"},
};
static_assert(KVATPNameMap::IsAscending(kBuildStatusRows, std::size(kBuildStatusRows)), "rows must ascend");

// The rows read left to right and then down, and the ascending order follows that path. Value 8 is
// reached through indexes 5, 8 and 7 and gives "Keyboard Config".
constexpr KVATPNameMap::ValueRow kApplicationPropertyCatergoryRows[] = {
    {1, "Display"},          {2, "User System"},          {3, "Application System"},
    {4, "Config"},           {5, "Instrument Portfolio"}, {6, "Instrument Options"},
    {7, "All Categories"},   {8, "Keyboard Config"},      {9, "Registry Settings"},
    {10, "Create Snapshot"},
};
static_assert(KVATPNameMap::IsAscending(kApplicationPropertyCatergoryRows,
                                        std::size(kApplicationPropertyCatergoryRows)),
              "rows must ascend");

#undef KVATP_TYPE_ROW

}  // namespace

// The array overload of LookupValue deduces the row count from the table's type, so a new row
// needs no change here. It works only while the table is a true array, not a pointer.
const char* KVATPNameMap::VersionStatusToString(unsigned short value) { return LookupValue(kVersionStatusRows, value); }

const char* KVATPNameMap::FileTypeToString(unsigned int value) { return LookupValue(kFileTypeRows, value); }

const char* KVATPNameMap::LoginTypeToString(unsigned short value) { return LookupValue(kLoginTypeRows, value); }

const char* KVATPNameMap::UpgradeMethodToString(unsigned short value) { return LookupValue(kUpgradeMethodRows, value); }

const char* KVATPNameMap::LoginRequestTypeToString(unsigned short value)
{
    return LookupValue(kLoginRequestTypeRows, value);
}

const char* KVATPNameMap::ComponentTypeToString(unsigned int value) { return LookupValue(kComponentTypeRows, value); }

const char* KVATPNameMap::UserTypeToString(unsigned int value) { return LookupValue(kUserTypeRows, value); }

// The parameter is one byte wide, so a larger argument is cut to its low eight bits before the
// search: 257 arrives as 1 and gives "Logged In".
const char* KVATPNameMap::UserStatusToString(unsigned char value) { return LookupValue(kUserStatusRows, value); }

const char* KVATPNameMap::UserReleationShipTypeToString(unsigned int value)
{
    return LookupValue(kUserReleationShipTypeRows, value);
}

const char* KVATPNameMap::SeverityToString(unsigned int value) { return LookupValue(kSeverityRows, value); }

const char* KVATPNameMap::ServiceTypeToString(unsigned char value) { return LookupValue(kServiceTypeRows, value); }

const char* KVATPNameMap::ServiceTypeStatusToString(unsigned char value)
{
    return LookupValue(kServiceTypeStatusRows, value);
}

const char* KVATPNameMap::PasswordStatusToString(unsigned short value)
{
    return LookupValue(kPasswordStatusRows, value);
}

const char* KVATPNameMap::UserIdStatusToString(unsigned short value) { return LookupValue(kUserIdStatusRows, value); }

const char* KVATPNameMap::FeatureSetToString(unsigned short value) { return LookupValue(kFeatureSetRows, value); }

const char* KVATPNameMap::BuildStatusToString(unsigned int value) { return LookupValue(kBuildStatusRows, value); }

// Unlike the other maps here, this one wraps the text in a new KVATUString that belongs to the
// caller. LookupValue never returns null, so an unlisted category such as 11 becomes a string
// holding "Unknown".
KVATUString KVATPNameMap::ApplicationPropertyCatergoryToString(unsigned int category)
{
    return KVATUString(LookupValue(kApplicationPropertyCatergoryRows, category));
}
