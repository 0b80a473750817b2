// A C++ application of the installed library built with the strict flags
// some consumers use: -Wall -Wextra -Wshadow -Wconversion -pedantic -Werror.
// Besides including the C++ header it copies a property collection and
// switches a log topic, so that the headers' inline code is compiled here.
#include "api/ombx_api_cpp.h"

#include <cstdio>
#include <cstring>

int main()
{
    KVATIApplicationPropertyCollection properties("strict consumer", "1.0", 1);
    properties.setProperty("colour", "blue", true);
    const KVATIApplicationPropertyCollection copy(properties);
    if (std::strcmp(copy.getProperty("colour"), "blue") != 0) {
        std::fprintf(stderr, "the copy lost the property\n");
        return 1;
    }
    const bool wasOn = API_BEAT_TOPIC.IsEnabled();
    API_BEAT_TOPIC.Enable(!wasOn);
    API_BEAT_TOPIC.Enable(wasOn);
    std::printf("%s: %s\n", copy.getComponentName(), copy.getProperty("colour"));
    return 0;
}
