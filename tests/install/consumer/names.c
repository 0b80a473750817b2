/* A C application of the installed library that names its numbers: the
 * commands it posts, the events its callbacks receive and the codes the
 * functions return, through api/ombx_api.h alone. Built as C89 and as C++
 * with the strict flags of consumers, conversion and sign warnings included,
 * so that the names compare, switch and choose with the unsigned events and
 * commands without a warning in either language. */
#include "api/ombx_api.h"

#include <stdio.h>
#include <string.h>

/* What an event means to this application; the numbers as a front end
 * meets them. */
static const char* Meaning(uint32_t event)
{
    switch (event) {
    case KVATI_SYSTEM_CMD_CONNECTION_ACCEPTED: return "connected";
    case KVATI_SYSTEM_CMD_ORDER_QUEUED: return "order queued";
    case KVATI_SYSTEM_CMD_MARKET_ACCEPTED: return "market accepted";
    case KVATI_SYSTEM_CMD_DISCONNECT_ACCEPTED: return "disconnected";
    case KVATI_SYSTEM_CMD_STATUS: return "status";
    default: return "other";
    }
}

static void Callback(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
{
    (void)data;
    (void)userData;
    if (event == KVATI_SYSTEM_CMD_STATUS && status != NULL && status->status == KVATI_ERR_SESSION_LOST)
        printf("the session is lost\n");
}

int main(void)
{
    static const struct {
        unsigned int name;
        unsigned int number;
    } numbers[] = {
        {KVATI_USER_CMD_POST_MARKET, 1},
        {KVATI_USER_CMD_SUBMIT_ORDER, 3},
        {KVATI_USER_CMD_TRADE_MODIFY_REQUEST, 82},
        {KVATI_SYSTEM_CMD_LOGIN_ACCEPTED, 1},
        {KVATI_SYSTEM_CMD_MARKET_ACCEPTED, 4},
        {KVATI_SYSTEM_CMD_ORDER_QUEUED, 10},
        {KVATI_SYSTEM_CMD_CONNECTION_ACCEPTED, 24},
        {KVATI_SYSTEM_CMD_DISCONNECT_ACCEPTED, 27},
        {KVATI_SYSTEM_CMD_STATUS, 29},
        {KVATI_SYSTEM_CMD_HTTP_MESSAGE, 136},
        {KVATI_SYSTEM_CMD_EXECUTION_WATERFALL, 269},
    };
    KVATI_ORDER_DESC order;
    const int buy = 1;
    const unsigned int command = buy ? KVATI_USER_CMD_SUBMIT_ORDER : KVATI_USER_CMD_POST_MARKET;
    size_t i;
    int failures = 0;
    int rc;

    for (i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        if (numbers[i].name != numbers[i].number) {
            printf("row %u: the name stands for %u, not %u\n", (unsigned int)i, numbers[i].name, numbers[i].number);
            ++failures;
        }
    }
    if (strcmp(Meaning(KVATI_SYSTEM_CMD_CONNECTION_ACCEPTED), "connected") != 0) {
        printf("event 24 is not the connection's acceptance\n");
        ++failures;
    }

    /* No session: nothing is queued, and a login and a post have no session
     * to go to. */
    rc = KVATIGetMessage();
    if (rc != KVATI_ERR_NO_MESSAGE) {
        printf("KVATIGetMessage without a session: %d, not KVATI_ERR_NO_MESSAGE\n", rc);
        ++failures;
    }
    rc = KVATILogin("trader", "secret", 0, &Callback, NULL, NULL);
    if (rc != KVATI_ERR_NO_SESSION) {
        printf("a login without a session: %d, not KVATI_ERR_NO_SESSION\n", rc);
        ++failures;
    }
    memset(&order, 0, sizeof order);
    order.instrument = "GB 5Y";
    order.indicator = KVATI_ACTION_BUY;
    rc = KVATIPostMessage("no session", 1, command, &order, 0);
    if (rc != KVATI_ERR_NO_SESSION) {
        printf("a post without a session: %d, not KVATI_ERR_NO_SESSION\n", rc);
        ++failures;
    }
    if (failures != 0)
        return 1;
    printf("names: commands, events and codes by name\n");
    return 0;
}
