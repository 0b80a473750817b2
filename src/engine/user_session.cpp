#include "engine/user_session.h"

KVATIUserSession::KVATIUserSession(KVATIManager* /*manager*/, const KVATIUserSessionInfo& info, bool primaryUser)
    : m_primaryUser(primaryUser), m_info(info)
{
}

KVATIUserSession::~KVATIUserSession() = default;

const char* KVATIUserSession::GetClassName() const
{
    return "KVATIUserSession";
}
