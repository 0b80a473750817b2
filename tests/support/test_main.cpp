// Entry point of every test executable: fixes the time zone so that date
// formatting is deterministic, then runs the tests.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
