#pragma once
// How the market-data caches open the nested field lists they keep: a kept
// value or field descriptor is a list only when its wire type is ByteStream
// (15) with any compression already undone, as the field values and the
// field lists of received messages hold them; a list nested inside one is
// inflated first when it came compressed. Anything else holds no list.
//
// A malformed list throws KVATUException (KVATU_ERR_STREAM_SPACE,
// KVATU_ERR_FIELD_TYPE) from the field where it goes wrong. Used by one
// thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "protocol/core/field_value.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"

// Calls fn(KVATPField&) for every field of the list in `d` and answers true;
// false (fn never called) when `d` is no list.
template <class Fn>
bool KVATIForEachCachedListField(const KVATI_FIELD_DESC& d, Fn fn)
{
    if (d.type != KVATUField::ByteStream)
        return false;
    return KVATPForEachNestedField(KVATPField(d), fn);
}

// The same for a kept field value; its bytes must not change while fn runs.
template <class Fn>
bool KVATIForEachCachedListField(const KVATPFieldValue& v, Fn fn)
{
    return KVATIForEachCachedListField(v.field(), fn);
}

// The same for a field read out of such a list.
template <class Fn>
bool KVATIForEachInnerListField(const KVATPField& f, Fn fn)
{
    KVATPKeptBytes keep;
    KVATPField scratch;
    const KVATPField* list = KVATPPlainList(f, keep, scratch);
    return list != nullptr && KVATPForEachNestedField(*list, fn);
}
