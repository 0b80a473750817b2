#pragma once
// KVATIUserSession: one login of one user on the session manager. The
// manager creates one for each login it accepts, registers it with the user
// manager (user_manager.h), finds it there by user name, session id or
// trading-session id, and deletes it once the login has ended.
//
// A login keeps its own copy of the login record; the first login of the
// engine is its primary user. Used on the application's thread.

#include "engine/session_records.h"
#include "platform/export.h"

#include <atomic>

class KVATIManager;

class OMBX_EXPORT KVATIUserSession {
public:
    // manager: the engine that owns the login (not owned); info is copied.
    KVATIUserSession(KVATIManager* manager, const KVATIUserSessionInfo& info, bool primaryUser);
    KVATIUserSession(const KVATIUserSession&) = delete;
    KVATIUserSession& operator=(const KVATIUserSession&) = delete;
    virtual ~KVATIUserSession();

    // "KVATIUserSession".
    virtual const char* GetClassName() const;

    // The login's user name and session id, never null ("" when empty).
    const char* GetName() const { return m_info.getUsername().c_str(); }
    const char* GetSessionId() const { return m_info.getSessionId().c_str(); }
    bool IsPrimaryUser() const { return m_primaryUser; }
    const KVATIUserSessionInfo& GetUserSessionInfo() const { return m_info; }

    // Marks the login as ending: the engine is closing and deletes it next.
    void SetPendingDestruction() { m_pendingDestruction = true; }
    bool IsPendingDestruction() const { return m_pendingDestruction.load(); }

private:
    std::atomic<bool> m_pendingDestruction{false};
    bool m_primaryUser;
    KVATIUserSessionInfo m_info;
};
