#include "utilities/containers/hash_table.h"

uint32_t KVATUStringHashFun::hash(const KVATUString& key)
{
    uint32_t h = 5381;
    const char* text = key.data();
    // The terminating NUL takes part too: it multiplies by 33 once more.
    for (unsigned int i = 0, n = key.length(); i <= n; ++i) {
        signed char c = i < n ? static_cast<signed char>(text[i]) : 0;
        if (c == ' ')
            continue;
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(c));
    }
    return h;
}
