// A C++ application with global functions and a class of its own that have
// the names of the library's internals: sleepMilliseconds,
// startCPUUsageMonitor and MatrixRow. It links the archive or the shared
// library beside them, and opens a session with the session manager at the
// address given under a profile that starts the library's CPU monitor: the
// library must start its own, never call the program's function.
//
//   own_names HOST:PORT
#include "api/ombx_api_cpp.h"

#include <cstdio>
#include <fstream>

namespace {
int sleeps = 0;
int monitorStarts = 0;
}  // namespace

void sleepMilliseconds(int n) { sleeps += n; }

bool startCPUUsageMonitor()
{
    ++monitorStarts;
    return true;
}

class MatrixRow {
public:
    explicit MatrixRow(unsigned short id);
    unsigned short id() const { return m_id; }

private:
    unsigned short m_id;
};

MatrixRow::MatrixRow(unsigned short id) : m_id(id) {}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOST:PORT\n", argv[0]);
        return 2;
    }
    sleepMilliseconds(3);
    const MatrixRow row(5);
    if (sleeps != 3 || row.id() != 5) {
        std::fprintf(stderr, "the program's own functions were not called\n");
        return 1;
    }

    const char* profile = "own_names.ini";
    std::ofstream(profile) << "[Features]\nMonitorCPUUsage=true\n";
    const int rc = KVATIOpenSession(argv[1], nullptr, nullptr, profile);
    if (rc != 0) {
        std::fprintf(stderr, "open the session: %d %s\n", rc, KVATIGetLastError());
        return 1;
    }
    KVATICloseSession();
    if (monitorStarts != 0) {
        std::fprintf(stderr, "the library called the program's startCPUUsageMonitor\n");
        return 1;
    }
    std::printf("session opened and closed beside the program's own sleepMilliseconds, startCPUUsageMonitor and "
                "MatrixRow\n");
    return 0;
}
