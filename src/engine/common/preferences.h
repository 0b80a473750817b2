#pragma once
// KVATIPreferences, the process's one holder of the library's settings: those
// read from the ini profile (sections Logging, TransactionLog, TopicLog,
// Compatibility, Features and Performance) and those the application sets
// through the exported functions. Every other part of the library reads them
// through the accessors below.
//
// The instance is created on first use, from any thread, and lives to the end
// of the process. The profile is loaded on the application's thread by the
// interface's initialisation, before the engine's threads start; afterwards
// the engine's threads read the settings while the application may still set
// the programmatic ones. Numbers and switches are atomic, so any thread may
// read or set them; the texts and the topic dictionary are set only before
// the engine starts, and the application paths are kept under a lock.

#include "platform/export.h"
#include "utilities/containers/hash_table.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SDKIniFile;

class OMBX_EXPORT KVATIPreferences {
public:
    using TopicValues = KVATUStringDictionary<KVATUString>;

    // "ombrixapi.ini", the profile read when neither a name nor the
    // environment variable OMBRIX_API_INI gives one.
    static const char* const sm_iniFilename;

    // The instance, created with every default on the first call. Throws
    // KVATUException 128 "Failed to create preferences" when it cannot be
    // allocated.
    static KVATIPreferences& instance();

    KVATIPreferences(const KVATIPreferences&) = delete;
    KVATIPreferences& operator=(const KVATIPreferences&) = delete;

    // Opens the profile (name when given and not empty, else OMBRIX_API_INI
    // when set and not empty, else sm_iniFilename; looked for in the current
    // directory first) and reloads every section from it. A profile that
    // cannot be opened leaves none, and every profile setting at its default.
    // Programmatic settings are kept, and so are names and directories set
    // before, unless the profile gives others.
    void loadProfile(const char* name);
    // What the last loadProfile has to say about a profile that the
    // application named (through name or OMBRIX_API_INI) and that gives no
    // settings: it cannot be opened, is a directory or holds no section. The
    // text names the path and says that the defaults apply; empty when the
    // profile was read, or when the default profile is absent.
    const std::string& profileWarning() const { return m_profileWarning; }

    // The key's value, trimmed, into buffer: at most length - 1 characters
    // and a terminating zero; the result is the number of characters placed.
    // Without a profile the default is placed (nothing for a null default).
    // With a profile, a missing key and a null default throw the profile's
    // KVATUException "Failed to get ...". REQUIRES: buffer holds length bytes.
    unsigned int getProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                  unsigned int length);
    // Writes "key=value" into the section of the loaded profile's file; does
    // nothing without a profile. Settings change only at the next load.
    void setProfileString(const char* section, const char* key, const char* value);

    // Appends the path with every backslash turned into "/"; no check for
    // duplicates or for the directory.
    void addApplicationPath(const std::string& path);
    // The paths in the order added (a copy, so that it may be read while the
    // application adds one).
    std::vector<std::string> getApplicationPaths() const;

    // [Logging]
    const KVATUString& errorLogName() const { return m_errorLogName; }
    const KVATUString& errorLogDir() const { return m_errorLogDir; }
    void errorLogDir(const KVATUString& dir) { m_errorLogDir = dir; }
    KVATUErr::ErrorLevel errorLogLevel() const { return m_errorLogLevel; }
    unsigned int errorLogCount() const { return m_errorLogCount; }
    unsigned int errorLogkBytes() const { return m_errorLogkBytes; }

    // [TransactionLog]; the directory comes from [Logging] dir.
    const KVATUString& transLogName() const { return m_transLogName; }
    const KVATUString& transLogBinName() const { return m_transLogBinName; }
    const KVATUString& transLogDir() const { return m_transLogDir; }
    void transLogDir(const KVATUString& dir) { m_transLogDir = dir; }
    unsigned int transLogCount() const { return m_transLogCount; }
    unsigned int transLogkBytes() const { return m_transLogkBytes; }
    bool logBinaryMessages() const { return m_logBinaryMessages; }
    void transLogBin(bool on) { m_logBinaryMessages = on; }

    // [TopicLog]: every key with its value.
    const TopicValues& topicValues() const { return m_topicValues; }

    // [Compatibility]
    bool compatibilityLegacyLoginFormat() const { return m_compatibilityLegacyLoginFormat; }
    void compatibilityLegacyLoginFormat(bool on) { m_compatibilityLegacyLoginFormat = on; }

    // [Features]
    bool featuresSanityCheck() const { return m_featuresSanityCheck; }
    void featuresSanityCheck(bool on) { m_featuresSanityCheck = on; }
    bool featuresLogFailedMessages() const { return m_featuresLogFailedMessages; }
    void featuresLogFailedMessages(bool on) { m_featuresLogFailedMessages = on; }
    bool OOBMarketDataCacheEnabled() const { return m_OOBMarketDataCacheEnabled; }
    void enableOOBMarketDataCache(bool on) { m_OOBMarketDataCacheEnabled = on; }
    bool AllMarketDataCacheEnabled() const { return m_AllMarketDataCacheEnabled; }
    void enableAllMarketDataCache(bool on) { m_AllMarketDataCacheEnabled = on; }
    bool proxyCommandStrictlyHTTP() const { return m_proxyCommandStrictlyHTTP; }
    bool proxyCommandLineFeedHTTP() const { return m_proxyCommandLineFeedHTTP; }
    bool logMktDataDuringTrade() const { return m_logMktDataDuringTrade; }
    void enableLogMktDataDuringTrade(bool on) { m_logMktDataDuringTrade = on; }
    unsigned int logMktDataDuringTradeTimespan() const { return m_logMktDataDuringTradeTimespan; }
    void mktDataLoggingTimeSpan(unsigned int milliseconds) { m_logMktDataDuringTradeTimespan = milliseconds; }
    bool logMessageTimes() const { return m_logMessageTimes; }
    void logMessageTimes(bool on) { m_logMessageTimes = on; }
    bool monitorCPUUsage() const { return m_monitorCPUUsage; }
    void enableMonitorCPUUsage(bool on) { m_monitorCPUUsage = on; }

    // [Performance]
    unsigned int performanceReceiveBufferSize() const { return m_performanceReceiveBufferSize; }
    void performanceReceiveBufferSize(unsigned int bytes) { m_performanceReceiveBufferSize = bytes; }
    unsigned int warnTimeInInboundQ() const { return m_warnTimeInInboundQ; }
    void warnTimeInboundQ(unsigned int milliseconds) { m_warnTimeInInboundQ = milliseconds; }
    unsigned int warnLimitInboundQ() const { return m_warnLimitInboundQ; }
    void warnLimitInboundQ(unsigned int messages) { m_warnLimitInboundQ = messages; }
    unsigned int warnLimitOutboundQ() const { return m_warnLimitOutboundQ; }
    void warnLimitOutboundQ(unsigned int messages) { m_warnLimitOutboundQ = messages; }

    // Programmatic settings.
    unsigned int allowFileUpload() const { return m_allowFileUpload ? 1u : 0u; }
    void enableFileUpload(bool on) { m_allowFileUpload = on; }
    unsigned int fileTransferBufferSize() const { return m_fileTransferBufferSize; }
    void setFileTransferBufferSize(unsigned int bytes) { m_fileTransferBufferSize = bytes; }
    bool allTradesFeedEnabled() const { return m_allTradesFeedEnabled; }
    void enableAllTradesFeed(bool on = true) { m_allTradesFeedEnabled = on; }
    bool hivecoreSupportEnabled() const { return m_hivecoreSupportEnabled; }
    void enableHivecoreSupport() { m_hivecoreSupportEnabled = true; }
    bool multiUserDecodeEnabled() const { return m_multiUserDecodeEnabled; }
    void enableMultiUserDecode(bool on) { m_multiUserDecodeEnabled = on; }

private:
    KVATIPreferences();
    ~KVATIPreferences();

    // The load steps, in this order; each reads its section when the profile
    // has it and otherwise leaves the defaults.
    void loadErrorLog();
    void loadTransactionLog();
    void loadTopicLog();
    void loadCompatibility();
    void loadFeatures();
    void loadPerformance();
    bool hasSection(const char* section) const;

    std::unique_ptr<SDKIniFile> m_profile;
    std::string m_profileWarning;
    std::atomic<unsigned int> m_fileTransferBufferSize{0x8000};
    std::atomic<bool> m_allowFileUpload{true};
    std::atomic<bool> m_compatibilityLegacyLoginFormat{false};
    std::atomic<bool> m_featuresSanityCheck{false};
    std::atomic<bool> m_featuresLogFailedMessages{false};
    std::atomic<unsigned int> m_performanceReceiveBufferSize{0};
    std::atomic<unsigned int> m_warnTimeInInboundQ{500};
    std::atomic<unsigned int> m_warnLimitInboundQ{40};
    std::atomic<unsigned int> m_warnLimitOutboundQ{20};
    std::atomic<bool> m_allTradesFeedEnabled{false};
    std::atomic<bool> m_hivecoreSupportEnabled{false};
    std::atomic<bool> m_OOBMarketDataCacheEnabled{true};
    std::atomic<bool> m_AllMarketDataCacheEnabled{false};
    std::atomic<bool> m_proxyCommandStrictlyHTTP{false};
    std::atomic<bool> m_proxyCommandLineFeedHTTP{false};
    std::atomic<bool> m_multiUserDecodeEnabled{false};
    std::atomic<bool> m_logMktDataDuringTrade{false};
    std::atomic<bool> m_logMessageTimes{false};
    std::atomic<unsigned int> m_logMktDataDuringTradeTimespan{2000};
    std::atomic<bool> m_monitorCPUUsage{false};
    KVATUString m_errorLogName;
    KVATUString m_errorLogDir;
    std::atomic<KVATUErr::ErrorLevel> m_errorLogLevel{KVATUErr::INFORMATION};
    std::atomic<unsigned int> m_errorLogCount{1};
    std::atomic<unsigned int> m_errorLogkBytes{128};
    KVATUString m_transLogName;
    KVATUString m_transLogBinName;
    KVATUString m_transLogDir;
    std::atomic<unsigned int> m_transLogCount{1};
    std::atomic<unsigned int> m_transLogkBytes{1024};
    std::atomic<bool> m_logBinaryMessages{false};
    TopicValues m_topicValues;
    mutable std::mutex m_pathsMutex;
    std::vector<std::string> m_applicationPaths;
};
