/*
 * Unpacks the fields through a second view of the same bytes, so the read position of `s` itself
 * does not move.
 */
#include "protocol/session/nested_fields.h"

#include "protocol/core/routable_message.h"

void KVATPAppendFields(KVATPNamedMessage& m, const KVATUByteStream& s)
{
    if (s.GetStreamSize() == 0)
        return;
    KVATUByteStream view(s.GetData(), s.GetStreamSize(), s.GetNumFields());
    view.Start();
    while (view.Loc() < static_cast<int>(view.GetStreamSize())) {
        KVATPField f;
        f << view;
        m << f;
    }
}
