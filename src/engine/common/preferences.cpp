/*
 * Keeps the process-wide settings and fills them in six load steps from an ini profile, falling
 * back to built-in defaults. The constructor runs the steps with no profile open, which yields the
 * defaults; loadProfile swaps m_profile and runs the same steps again. Each step asks hasSection
 * before it reads through m_profile, so a missing profile and a missing section take the same
 * path. Texts and the topic dictionary are replaced without a lock, so a load has to come before
 * other threads read them; the application paths have their own mutex.
 */
#include "engine/common/preferences.h"

#include "engine/common/api_topics.h"
#include "platform/files.h"
#include "protocol/trading/notify_message.h"
#include "utilities/profile/ini_profile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Section names as they are looked up in the profile. Two load steps use kLogging: the error log
// takes its settings from it, the transaction log its directory.
const char* const kLogging = "Logging";
const char* const kTransactionLog = "TransactionLog";
const char* const kTopicLog = "TopicLog";
const char* const kCompatibility = "Compatibility";
const char* const kFeatures = "Features";
const char* const kPerformance = "Performance";

// A text value with its trailing blanks removed; the default when the key is
// missing.
KVATUString textOf(SDKIniFile& profile, const char* section, const char* key, const KVATUString& fallback)
{
    KVATUString value;
    if (profile.GetProfString(value, section, key, fallback))
        value.trim(KVATUString::trailing, ' ');
    return value;
}

// A switch read as a short text: on only when it says "true", in any case.
bool trueTextOf(SDKIniFile& profile, const char* section, const char* key, bool fallback)
{
    // The fallback is turned into text first, so one comparison decides both cases. Words such as
    // "yes" or "1" do not match and switch the setting off, even when the fallback is true.
    char text[16];
    profile.GetProfString(section, key, fallback ? "true" : "false", text, sizeof text);
    return KVATUString(text).compareTo("true", KVATUString::ignoreCase) == 0;
}

// A decimal number as "%d" reads it: the default when the key is missing or
// does not begin with a number.
unsigned int numberOf(SDKIniFile& profile, const char* section, const char* key, unsigned int fallback)
{
    // The profile reads signed numbers, so the value passes through int both ways: the text "-1"
    // comes out as 4294967295, not as the fallback.
    int value = static_cast<int>(fallback);
    profile.GetProfInt(value, section, key, static_cast<int>(fallback));
    return static_cast<unsigned int>(value);
}

// Matches the word against the table without regard to case, so "debug" gives DEBUG. An unknown or
// empty word falls through to INFORMATION, the level that also applies without a profile.
KVATUErr::ErrorLevel levelOf(const KVATUString& word)
{
    static const struct {
        const char* word;
        KVATUErr::ErrorLevel level;
    } kLevels[] = {
        {"DEBUG", KVATUErr::DEBUG}, {"INFO", KVATUErr::INFORMATION}, {"WARNING", KVATUErr::WARNING},
        {"ERROR", KVATUErr::ERROR}, {"FATAL", KVATUErr::FATAL},
    };
    for (const auto& row : kLevels) {
        if (word.compareTo(row.word, KVATUString::ignoreCase) == 0)
            return row.level;
    }
    return KVATUErr::INFORMATION;
}

}  // namespace

const char* const KVATIPreferences::sm_iniFilename = "ombrixapi.ini";

KVATIPreferences& KVATIPreferences::instance()
{
    // Made once, whichever thread comes first; never deleted, so that the
    // engine's threads may read it while the process ends.
    static KVATIPreferences* const preferences = [] {
        // The nothrow form returns null on failure, which becomes the library's own exception
        // here. Leaving the initialiser by an exception keeps the static unset, so the next call
        // tries again.
        KVATIPreferences* created = new (std::nothrow) KVATIPreferences();
        if (created == nullptr)
            throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to create preferences");
        return created;
    }();
    return *preferences;
}

// m_profile is still null, so the steps stop at their defaults. They are needed all the same: the
// log names and directories have no initialiser in the class and get their first values here.
KVATIPreferences::KVATIPreferences()
{
    loadErrorLog();
    loadTransactionLog();
    loadTopicLog();
    loadCompatibility();
    loadFeatures();
    loadPerformance();
    // A process that uses the interface never gets the warning about
    // decoding a message built for sending.
    KVATPNotifyMessage::gs_NotifiedPerformanceWarning = true;
}

// Defined here because the header only declares SDKIniFile, and the unique_ptr needs the complete
// type to delete it.
KVATIPreferences::~KVATIPreferences() = default;

void KVATIPreferences::loadProfile(const char* name)
{
    std::string file;
    // Only a profile that the application chose is worth a word when it
    // gives no settings: the default one is optional.
    bool named = true;
    // The first non-empty source wins: the argument, then the environment variable, then the
    // built-in name. With a null name and OMBRIX_API_INI unset, file becomes "ombrixapi.ini" and
    // named turns false, which silences the warning below.
    if (name != nullptr && *name != '\0') {
        file = name;
    } else if (!OMBXGetEnvironment("OMBRIX_API_INI", file) || file.empty()) {
        file = sm_iniFilename;
        named = false;
    }

    // The old profile goes before the new one is opened, so a failed open leaves m_profile null
    // and the steps below give defaults instead of values from the previous file.
    m_profile.reset();
    m_profileWarning.clear();
    std::unique_ptr<SDKIniFile> profile(new SDKIniFile());
    const char* unusable = nullptr;
    // A file that opens but holds no section still becomes m_profile: the settings stay at their
    // defaults, yet getProfileString and setProfileString work on it.
    if (profile->SetFile(file.c_str())) {
        if (profile->GetSectionList().count == 0)
            unusable = "holds no section";
        m_profile = std::move(profile);
    } else {
        unusable = OMBXIsDirectory(file) ? "is a directory" : "cannot be opened";
    }
    if (named && unusable != nullptr)
        m_profileWarning = "Profile \"" + file + "\" " + unusable + ": the defaults apply";

    loadErrorLog();
    loadTransactionLog();
    loadTopicLog();
    loadCompatibility();
    loadFeatures();
    loadPerformance();
}

bool KVATIPreferences::hasSection(const char* section) const
{
    // A null profile counts as having no section; this is what lets the load steps dereference
    // m_profile once the result is true.
    return m_profile && m_profile->CheckIfSectionExists(section) == 1;
}

void KVATIPreferences::loadErrorLog()
{
    m_errorLogLevel = KVATUErr::INFORMATION;
    m_errorLogCount = 1;
    m_errorLogkBytes = 128;
    // Level, count and size were just reset, but a name or directory already set survives a reload
    // and then serves as the fallback for a missing key.
    if (m_errorLogName.empty())
        m_errorLogName = "OMBX_log";
    if (m_errorLogDir.empty())
        m_errorLogDir = ".";
    if (!hasSection(kLogging))
        return;
    m_errorLogName = textOf(*m_profile, kLogging, "name", m_errorLogName);
    m_errorLogLevel = levelOf(textOf(*m_profile, kLogging, "level", "INFO"));
    m_errorLogCount = numberOf(*m_profile, kLogging, "count", 1);
    m_errorLogkBytes = numberOf(*m_profile, kLogging, "kBytes", 128);
    m_errorLogDir = textOf(*m_profile, kLogging, "dir", m_errorLogDir);
}

void KVATIPreferences::loadTransactionLog()
{
    m_transLogCount = 1;
    m_transLogkBytes = 1024;
    if (m_transLogName.empty())
        m_transLogName = "OMBX_transaction";
    if (m_transLogBinName.empty())
        m_transLogBinName = "OMBX_bin";
    if (m_transLogDir.empty())
        m_transLogDir = ".";
    if (hasSection(kTransactionLog)) {
        m_transLogName = textOf(*m_profile, kTransactionLog, "name", m_transLogName);
        m_transLogBinName = textOf(*m_profile, kTransactionLog, "transBinName", m_transLogBinName);
        // GetProfBoolean writes to a plain bool, so the atomic is copied out and back. Its current
        // value is also the default, which keeps a choice made through transLogBin unless the
        // profile has the key.
        bool binary = m_logBinaryMessages;
        m_profile->GetProfBoolean(binary, kTransactionLog, "logBinaryMessages", binary);
        m_logBinaryMessages = binary;
        m_transLogCount = numberOf(*m_profile, kTransactionLog, "count", 1);
        m_transLogkBytes = numberOf(*m_profile, kTransactionLog, "kBytes", 1024);
    }
    // Tested apart from the section above, so a profile with Logging but no TransactionLog still
    // sets this directory.
    if (hasSection(kLogging))
        m_transLogDir = textOf(*m_profile, kLogging, "dir", m_transLogDir);
}

void KVATIPreferences::loadTopicLog()
{
    // Cleared even when the section is absent, so that topics of an earlier profile do not linger.
    m_topicValues.clear();
    if (hasSection(kTopicLog))
        m_profile->GetSectionPairs(kTopicLog, m_topicValues);
}

void KVATIPreferences::loadCompatibility()
{
    m_compatibilityLegacyLoginFormat = false;
    if (!hasSection(kCompatibility))
        return;
    m_compatibilityLegacyLoginFormat = trueTextOf(*m_profile, kCompatibility, "useLegacyLoginFormat", false);
    if (m_compatibilityLegacyLoginFormat)
        KVATILogTopicLine(API_TOPIC, "Using Legacy Login Format");
}

void KVATIPreferences::loadFeatures()
{
    // The two caches are programmatic until a profile has the section, so a
    // load without it keeps them as they are.
    static const struct {
        const char* key;
        std::atomic<bool> KVATIPreferences::*setting;
        bool fallback;
        bool programmatic;
    } kSwitches[] = {
        {"MonitorCPUUsage", &KVATIPreferences::m_monitorCPUUsage, false, false},
        {"LogMarketDataMessagesOnExecuted", &KVATIPreferences::m_logMktDataDuringTrade, false, false},
        {"LogMessageTimes", &KVATIPreferences::m_logMessageTimes, false, false},
        {"SanityCheck", &KVATIPreferences::m_featuresSanityCheck, false, false},
        {"LogFailedMessages", &KVATIPreferences::m_featuresLogFailedMessages, false, false},
        {"OOBMarketDataCache", &KVATIPreferences::m_OOBMarketDataCacheEnabled, true, true},
        {"AllMarketDataCache", &KVATIPreferences::m_AllMarketDataCacheEnabled, false, true},
        {"ProxyStrictlyHTTP", &KVATIPreferences::m_proxyCommandStrictlyHTTP, false, false},
        {"ProxyLineFeedHTTP", &KVATIPreferences::m_proxyCommandLineFeedHTTP, false, false},
    };
    // With the section present, a missing key takes the row's fallback, so OOBMarketDataCache
    // comes back on even if the application had turned it off. Without the section the plain
    // switches go off and the two caches stay untouched.
    const bool present = hasSection(kFeatures);
    for (const auto& row : kSwitches) {
        if (present)
            (this->*row.setting) = trueTextOf(*m_profile, kFeatures, row.key, row.fallback);
        else if (!row.programmatic)
            (this->*row.setting) = false;
    }
    m_logMktDataDuringTradeTimespan = present ? numberOf(*m_profile, kFeatures, "LogMarketDataTimeSpan", 2000) : 2000;
}

void KVATIPreferences::loadPerformance()
{
    static const struct {
        const char* key;
        std::atomic<unsigned int> KVATIPreferences::*setting;
        unsigned int fallback;
    } kNumbers[] = {
        {"receiveBufferSize", &KVATIPreferences::m_performanceReceiveBufferSize, 0},
        {"warnTimeInboundQ", &KVATIPreferences::m_warnTimeInInboundQ, 500},
        {"warnLimitInboundQ", &KVATIPreferences::m_warnLimitInboundQ, 40},
        {"warnLimitOutboundQ", &KVATIPreferences::m_warnLimitOutboundQ, 20},
    };
    // No row is exempt here: a load without the section restores the table's values, so a
    // warnLimitInboundQ of 100 set by the application becomes 40 again.
    const bool present = hasSection(kPerformance);
    for (const auto& row : kNumbers)
        (this->*row.setting) = present ? numberOf(*m_profile, kPerformance, row.key, row.fallback) : row.fallback;
}

unsigned int KVATIPreferences::getProfileString(const char* section, const char* key, const char* defaultValue,
                                                char* buffer, unsigned int length)
{
    if (length == 0)
        return 0;
    if (m_profile) {
        // The profile takes an int length, so a larger one is capped: 3000000000 is passed as
        // 2147483647.
        m_profile->GetProfString(section, key, defaultValue, buffer,
                                 static_cast<int>(std::min<unsigned int>(length, INT_MAX)));
        return static_cast<unsigned int>(std::strlen(buffer));
    }
    // One byte is kept for the terminator: a default of "abc" with length 3 places "ab" and
    // returns 2.
    const size_t placed = defaultValue == nullptr ? 0 : std::min<size_t>(std::strlen(defaultValue), length - 1);
    // Skipped for zero bytes because defaultValue may be null then, and memcpy must not be given a
    // null pointer.
    if (placed != 0)
        std::memcpy(buffer, defaultValue, placed);
    buffer[placed] = '\0';
    return static_cast<unsigned int>(placed);
}

void KVATIPreferences::setProfileString(const char* section, const char* key, const char* value)
{
    if (m_profile)
        m_profile->SetProfString(section, key, value);
}

void KVATIPreferences::addApplicationPath(const std::string& path)
{
    std::string converted(path);
    std::replace(converted.begin(), converted.end(), '\\', '/');
    // Taken after the conversion, so the lock covers just the append.
    std::lock_guard<std::mutex> guard(m_pathsMutex);
    m_applicationPaths.push_back(converted);
}

std::vector<std::string> KVATIPreferences::getApplicationPaths() const
{
    // The result is copied before the guard is released, so a concurrent addApplicationPath cannot
    // move the elements during the copy.
    std::lock_guard<std::mutex> guard(m_pathsMutex);
    return m_applicationPaths;
}
