/*
 * Compares the type a creator was called with to its own and turns a mismatch into an exception, a
 * refusal or a logged report, as the policy says.
 */
#include "protocol/core/creator_type.h"

#include "utilities/errors/errors.h"

bool KVATPCheckCreatorType(unsigned short type, unsigned short id, KVATPWrongType policy)
{
    // Ignored passes before any text is built.
    if (policy == KVATPWrongType::Ignored || type == id)
        return true;
    // Type 5 given to creator 1 reads "Invalid message type [5] Expecting [1]".
    const KVATUErrStr text = KVATUErrStr("Invalid message type [") + static_cast<unsigned int>(type) + "] Expecting [" +
                             static_cast<unsigned int>(id) + "]";
    switch (policy) {
    case KVATPWrongType::Thrown: throw KVATUException(KVATP_ERR_MESSAGE_TYPE, KVATUErr::ERROR, text);
    case KVATPWrongType::LoggedBuiltInformation: {
        KVATUException::Report(KVATP_ERR_MESSAGE_TYPE, KVATUErr::INFORMATION, text);
        return true;
    }
    case KVATPWrongType::LoggedNull: {
        KVATUException::Report(KVATP_ERR_MESSAGE_TYPE, KVATUErr::ERROR, text);
        return false;
    }
    // LoggedBuilt lands here: the error is recorded, yet the message is still built.
    default: {
        KVATUException::Report(KVATP_ERR_MESSAGE_TYPE, KVATUErr::ERROR, text);
        return true;
    }
    }
}
