/* Compiled as C (not run): the public header must stay usable from C. */
#include "api/ombx_api.h"

int ombx_api_c_check(void)
{
    KVATI_FIELD_DESC field;
    KVATI_CMD_STATUS_DESC status;
    field.id = 1;
    status.status = 0;
    return (int)field.id + (int)status.status;
}
