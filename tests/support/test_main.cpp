// Entry point of every test executable: fixes the time zone so that date
// formatting is deterministic, installs the message catalogue in the
// protocol registry as the library's start-up does (a test may use the
// protocol or the engine without the application object), then runs the
// tests.
#include "protocol/catalogue/message_catalogue.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    KVATPMessageCatalogue::Install();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
