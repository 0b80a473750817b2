#include "protocol/core/creator_type.h"

#include "utilities/errors/errors.h"

bool KVATPCheckCreatorType(unsigned short type, unsigned short id, KVATPWrongType policy)
{
    if (policy == KVATPWrongType::Ignored || type == id)
        return true;
    const KVATUErrStr text = KVATUErrStr("Invalid message type [") + static_cast<unsigned int>(type) +
                             "] Expecting [" + static_cast<unsigned int>(id) + "]";
    switch (policy) {
    case KVATPWrongType::Thrown:
        throw KVATUException(20002, KVATUErr::ERROR, text);
    case KVATPWrongType::LoggedBuiltInformation: {
        KVATUException report(20002, KVATUErr::INFORMATION, text);
        (void)report;
        return true;
    }
    case KVATPWrongType::LoggedNull: {
        KVATUException report(20002, KVATUErr::ERROR, text);
        (void)report;
        return false;
    }
    default: {
        KVATUException report(20002, KVATUErr::ERROR, text);
        (void)report;
        return true;
    }
    }
}
