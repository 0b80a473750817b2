#pragma once
// The once-only initialisation of the exported interface, the interface's
// own error record and the log observer that starts every log file with the
// library's banner.
//
// The initialisation loads the profile into the preferences, opens the error
// log (which also takes the topic lines) and the transaction log, and applies
// the profile's TopicLog section to the topics. It runs on the first call
// that needs it and again on the next such call while it fails; once it has
// succeeded it never runs again. Runs of several threads are serialised.
//
// The interface error records the failures of the initialisation and of
// KVATISetLogDirectory; the exported functions reset it. Each thread reads
// and sets its own (KVATIThreadErrors).

#include "platform/export.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/log_file.h"

class OMBX_EXPORT KVATILogObserver : public KVATULogObserver {
public:
    KVATILogObserver();
    KVATILogObserver(const KVATILogObserver& other) = default;
    KVATILogObserver& operator=(const KVATILogObserver& other) = default;
    ~KVATILogObserver() override;

    // Two blanks, the library's version text and a line end, then the
    // title, the legal notice and the trailing text.
    void OnHasStarted(KVATULog& log) override;

private:
    const char* m_title;
    const char* m_legalNotice;
    const char* m_trailer;
};

class OMBX_EXPORT KVATIInitialisation {
public:
    // Runs the initialisation unless it has succeeded before: 0, or 128 when
    // a log cannot be allocated, 112 when a log file cannot be opened, 113
    // when a log directory does not exist, or the code of another error; the
    // error is then the interface error. profileName may be null.
    static int Run(const char* profileName);
    // True until both logs exist.
    static bool LogsPending();
    // Before the logs exist: makes an existing directory the directory of
    // both logs and of every log opened afterwards, and answers 0. Otherwise
    // 144 (null), 225 (the logs exist), 113 (no such directory) or 112,
    // which is then the interface error.
    static int SetLogDirectory(const char* directory);

    static KVATUErr InterfaceError();
    // Level INFORMATION, code 0, empty text.
    static void ResetInterfaceError();
    static void SetInterfaceError(const KVATUErr& error);
};
