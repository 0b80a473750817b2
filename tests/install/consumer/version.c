/* A C application of the installed library: includes the C header and calls
 * a plain function. */
#include "api/ombx_api.h"

#include <stdio.h>

int main(void)
{
    const char* version = KVATIVersion();
    if (version == NULL || version[0] == '\0') {
        fprintf(stderr, "no version text\n");
        return 1;
    }
    printf("%s\n", version);
    return 0;
}
