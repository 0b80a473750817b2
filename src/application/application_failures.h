#pragma once
// The failures the application object's operations report: each builds the
// KVATUException its callers store as the last error (application_object.h).
// For the application object's sources only.

#include "application/application_object.h"
#include "utilities/errors/error_codes.h"
#include "utilities/errors/errors.h"

// Records a failure as the last error and answers its code.
inline int KVATIRefuse(const KVATUErr& error)
{
    KVATIApp::SetLastError(error);
    return error.GetError();
}

inline KVATUException KVATINoSessionManager()
{
    return KVATUException(KVATI_ERR_NO_SESSION, KVATUErr::ERROR, "No session manager");
}

inline KVATUException KVATIInvalidArgument(const char* text)
{
    return KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR, text);
}

inline KVATUException KVATIUnsupportedCommand(unsigned int command)
{
    return KVATUException(KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::ERROR,
                          KVATUErrStr("Command ") + command + " not supported");
}

// Throws the error (code, level ERROR, text) unless the condition holds; the
// error is built only when it is thrown.
inline void KVATIRequire(bool condition, int code, const char* text)
{
    if (!condition)
        throw KVATUException(code, KVATUErr::ERROR, text);
}
