#pragma once
// The sanity check of a dispatch: a dispatched message compared with the copy
// taken before its dispatch, so that a handler that changed the message it
// was given shows up in the logs. Runs on the application's thread, inside
// the dispatch; it writes to the topic log and to the error log, whose own
// locks keep the lines whole.

#include "platform/export.h"

class KVATPMessage;
class KVATUErrLog;

// Logs on the API topic when either message is missing, when their buffers
// differ in size, and when they differ in content; in that last case both
// buffers, the original's first, are dumped into errorLog. Either body is
// compared and dumped in the clear (uncompressed and deciphered). The dumps
// mask, in place and at every level of plain nested lists, the values of the
// fields KVATPIsConcealedField names and of every enciphered field.
OMBX_EXPORT void KVATICheckMessage(KVATPMessage* copy, KVATPMessage* original, KVATUErrLog& errorLog);
