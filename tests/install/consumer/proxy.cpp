// A C++ application of the installed library: includes the C++ header and
// calls a function of C++ linkage.
#include "api/ombx_api_cpp.h"

#include <cstdio>

int main()
{
    if (KVATIGetProxy() != nullptr) {
        std::fprintf(stderr, "a proxy is set before any was asked for\n");
        return 1;
    }
    std::printf("no proxy\n");
    return 0;
}
