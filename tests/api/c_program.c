/* A C application: linked against the shared library and run as a test, it
 * calls the plain functions of the public header as C code does. It runs in
 * a temporary directory of its own, where the logs go, and answers the
 * number of failed checks. */
#define _POSIX_C_SOURCE 200809L

#include "api/ombx_api.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures = 0;

/* A failed check is counted and reported but does not stop the run, so the later calls still
   happen in the same order. */
static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

/* Removes the directory and the files in it; false when it held none. */
static int remove_directory(const char* path)
{
    int files = 0;
    struct dirent* entry;
    DIR* d = opendir(path);
    if (d == NULL)
        return 0;
    while ((entry = readdir(d)) != NULL) {
        char name[4096];
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        /* Entry names are relative to the directory being read, so the path is put in front before
           unlink. */
        snprintf(name, sizeof name, "%s/%s", path, entry->d_name);
        /* Only files really removed count. An entry unlink refuses, such as a subdirectory, stays,
           and rmdir then leaves the directory in place. */
        if (unlink(name) == 0)
            ++files;
    }
    closedir(d);
    rmdir(path);
    return files > 0;
}

static void on_status(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* user_data)
{
    (void)event;
    (void)status;
    (void)data;
    (void)user_data;
}

int main(void)
{
    /* An array, not a pointer to a literal, because mkdtemp writes the final name over the X
       characters. */
    char directory[] = "/tmp/ombx_c_program_XXXXXX";
    KVATI_IDENTIFICATION_DESC identification = {"Company", "Blotter", "1.0", "x86-64", "Linux"};
    KVATI_TS_SESSION_INFO_DESC other = {5, 0, 4};
    KVATI_TS_SESSION_INFO_DESC info;
    KVATI_API_CONNECTION_INFO_DESC* connections;
    KVATI_FIELD_DESC field;
    /* Starts out non-null so that the later test for NULL shows that the decode call itself
       cleared it. */
    void* result = &field;

    if (mkdtemp(directory) == NULL || chdir(directory) != 0) {
        perror(directory);
        return 1;
    }
    /* Removed before the first call into the library, so that values from the surrounding shell do
       not steer the run. */
    unsetenv("OMBRIX_API_INI");
    unsetenv("OMBX_LOG_PATH");
    unsetenv("KVATI_LOG_PATH");

    check(strcmp(KVATIVersion(), "Ombrix API 1.4.13.0 [Apr 28 2006]") == 0, "version");
    /* Has to precede the calls that are expected to fail, since it expects an empty error text. */
    check(strcmp(KVATIGetLastError(), "") == 0, "no error after load");

    check(KVATIOpenSession("sm.example:0", NULL, &identification) == 142, "open session");
    check(strcmp(KVATIGetLastError(), "Port not specified in primary session manager address \"sm.example:0\"") == 0,
          "open session error text");
    /* access answers non-zero when the file is missing; the relative name refers to the temporary
       directory. */
    check(access("ombrixapi.ini", F_OK) != 0, "no profile is made");

    /* The open above is expected to fail, so these calls run without an open session and most
       expect 132. Authenticate brings its own address and expects 142, as the open did. */
    check(KVATILogin("bob", "secret", 0, on_status, NULL, NULL) == 132, "login");
    check(KVATILogout("S1", 0) == 132, "logout");
    check(KVATISetPassword("S1", "a", "b", "b") == 132, "set password");
    check(KVATIConnect("S1", "secret", 3, 0, on_status, NULL, NULL) == 132, "connect");
    check(KVATIDisconnect("S1", 1, 0) == 132, "disconnect");
    check(KVATIPostMessage("S1", 1, 1, NULL, 0) == 132, "post");
    check(KVATIAuthenticate("bob", "secret", "sm.example:0", NULL, 0, on_status, NULL, NULL) == 142, "authenticate");
    check(KVATIUnregisterTSSession("S1", 3, 1) == 132, "unregister trading session");
    check(KVATIRegisterTSSession("S1", 3, &other) == 0, "register a trading session of another system");

    memset(&field, 0, sizeof field);
    /* && evaluates left to right, so `result` is read only after the call has had its chance to
       set it. */
    check(KVATIDecodeField("S1", 1, &field, &result) == 132 && result == NULL, "decode field");
    check(KVATIDecodeFieldExt("S1", 1, &field, NULL, &result) == 132, "decode field ext");
    check(KVATIDecodeDataField("S1", 1, NULL, &result) == 144, "decode without data");

    info = KVATIGetTSSessionInfo("S1", 1);
    check(info.sessionId == 0 && info.legacySessionId == 0 && info.tradingSystemId == 0, "trading session info");

    check(KVATIGetMessage() == 134, "get message");
    check(strcmp(KVATIGetLastError(), "No message to process") == 0, "get message error text");
    check(KVATIPeekMessage() == 134, "peek message");
    check(KVATIWaitMessage(1) == 146, "timed wait");

    connections = KVATIGetAPIConnectionInfo();
    /* The pointer is tested before `count` is read through it. */
    check(connections != NULL && connections->count > 0, "connection information");
    check(KVATISelectConnectionMode("none best") == 0, "connection mode");
    check(KVATISelectConnectionMode("carrier-pigeon") == 65, "unknown connection mode");
    /* These calls have no result to check; they show that the functions link and return, with an
       address and with NULL. */
    KVATISetProxy("proxy.example:8080", NULL);
    KVATISetProxy(NULL, NULL);
    KVATICloseSession();

    /* Runs last, after the session is closed, and passes only if at least one file was removed,
       which is the evidence that something was written there. */
    check(remove_directory(directory), "logs in the temporary directory");
    if (failures == 0)
        printf("c program: every check passed\n");
    return failures;
}
