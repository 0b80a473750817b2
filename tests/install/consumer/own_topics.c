/* A C application whose own global variables have the names of the
 * library's log topics, API_TOPIC and ERROR_TOPIC. It opens a session through
 * the shared library with the session manager at the address given, logs in
 * and out, and checks that the library left its variables alone.
 *
 *   own_topics HOST:PORT */
#include "api/ombx_api.h"

#include <stdio.h>
#include <string.h>

int API_TOPIC = 7;
int ERROR_TOPIC = 11;

struct Login {
    unsigned int lastEvent;
    char sessionId[64];
};

static void SystemCallback(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
{
    struct Login* login = (struct Login*)userData;
    (void)status;
    login->lastEvent = event;
    if (event == KVATI_SYSTEM_CMD_LOGIN_ACCEPTED && data != NULL) {
        const KVATI_PRIVATE_LOGIN_INFO_DESC* info = (const KVATI_PRIVATE_LOGIN_INFO_DESC*)data;
        snprintf(login->sessionId, sizeof login->sessionId, "%s", info->sessionId != NULL ? info->sessionId : "");
    }
}

/* Handles messages until one of the two events came, for ten seconds at
 * most; the event that came, or 0. */
static unsigned int Await(struct Login* login, unsigned int yes, unsigned int no)
{
    int round;
    for (round = 0; round < 200; ++round) {
        if (login->lastEvent == yes || login->lastEvent == no)
            return login->lastEvent;
        KVATIWaitMessage(50);
    }
    return 0;
}

int main(int argc, char** argv)
{
    struct Login login;
    int rc;

    if (argc != 2) {
        fprintf(stderr, "usage: %s HOST:PORT\n", argv[0]);
        return 2;
    }
    memset(&login, 0, sizeof login);
    rc = KVATIOpenSession(argv[1], NULL, NULL);
    if (rc != 0) {
        fprintf(stderr, "open the session: %d %s\n", rc, KVATIGetLastError());
        return 1;
    }
    rc = KVATILogin("own-topics", "any", 0, &SystemCallback, &login, NULL);
    if (rc != 0 || Await(&login, KVATI_SYSTEM_CMD_LOGIN_ACCEPTED, KVATI_SYSTEM_CMD_LOGIN_REJECTED) !=
                       KVATI_SYSTEM_CMD_LOGIN_ACCEPTED) {
        fprintf(stderr, "log in: %d, event %u\n", rc, login.lastEvent);
        return 1;
    }
    rc = KVATILogout(login.sessionId, 0);
    if (rc != 0 || Await(&login, KVATI_SYSTEM_CMD_LOGOUT_ACCEPTED, KVATI_SYSTEM_CMD_LOGOUT_REJECTED) !=
                       KVATI_SYSTEM_CMD_LOGOUT_ACCEPTED) {
        fprintf(stderr, "log out: %d, event %u\n", rc, login.lastEvent);
        return 1;
    }
    KVATICloseSession();
    if (API_TOPIC != 7 || ERROR_TOPIC != 11) {
        fprintf(stderr, "the library changed the program's variables: %d %d\n", API_TOPIC, ERROR_TOPIC);
        return 1;
    }
    printf("session %s opened and closed beside the program's own API_TOPIC and ERROR_TOPIC\n", login.sessionId);
    return 0;
}
