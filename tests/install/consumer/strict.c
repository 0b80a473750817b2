/* A C application of the installed library built with the strict flags of
 * C89 code: -std=c89 -pedantic -Wall -Wextra -Werror. It includes the C
 * header and then each descriptor header by its installed path, so that a
 * header moved without a forwarding header fails here too. */
#include "api/core_descriptors.h"
#include "api/dealing_descriptors.h"
#include "api/ombx_api.h"
#include "api/order_info_descriptors.h"
#include "api/session_descriptors.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    KVATI_CMD_STATUS_DESC status;
    KVATI_ORDER_DESC order;
    const char* version;

    memset(&order, 0, sizeof order);
    order.instrument = "GB 5Y";
    order.price = 99.25;
    status.status = 0;
    status.text = "C89";
    version = KVATIVersion();
    if (version == NULL || version[0] == '\0') {
        fprintf(stderr, "no version text\n");
        return 1;
    }
    printf("%s: %s, %s at %g\n", status.text, version, order.instrument, order.price);
    return 0;
}
