// The example client: opens a session with a session manager, logs a user
// in, connects to a trading system, posts an order and a market, prints the
// notifications and statuses it receives, logs out and closes the session.
//
//   ombx_example [--logs DIR] [--user NAME] [--password TEXT] [--system ID]
//                [--server PROGRAM] [HOST:PORT]
//
// Without HOST:PORT it starts the bundled local session manager (PROGRAM,
// by default ombx_local_session_manager beside this program) on a loopback
// port, requiring the default password ("example"), and talks to it. The
// library's logs go to DIR (default ./ombx-logs) unless a profile's [Logging]
// dir names another. It exits 0 once every step got its answer, 1 when one
// failed or the session with the session manager was lost (the line before
// says which step and why), 2 for a bad command line.
//
// It uses only the public headers. Callbacks run on this program's one
// thread, inside KVATIWaitMessage.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kWaitMs = 10000;  // for each answer
constexpr const char* kDefaultPassword = "example";
const char* EventName(unsigned int event)
{
    static const struct {
        unsigned int event;
        const char* name;
    } names[] = {
        {KVATI_SYSTEM_CMD_LOGIN_ACCEPTED, "Login Accepted"},
        {KVATI_SYSTEM_CMD_LOGIN_REJECTED, "Login Rejected"},
        {KVATI_SYSTEM_CMD_LOGIN_TERMINATED, "Login Terminated"},
        {KVATI_SYSTEM_CMD_MARKET_ACCEPTED, "Market Accepted"},
        {KVATI_SYSTEM_CMD_MARKET_REJECTED, "Market Rejected"},
        {KVATI_SYSTEM_CMD_MARKET_EXECUTED, "Market Executed"},
        {KVATI_SYSTEM_CMD_MARKET_CANCELLED, "Market Cancelled"},
        {KVATI_SYSTEM_CMD_ORDER_QUEUED, "Order Queued"},
        {KVATI_SYSTEM_CMD_ORDER_REJECTED, "Order Rejected"},
        {KVATI_SYSTEM_CMD_ORDER_EXECUTED, "Order Executed"},
        {KVATI_SYSTEM_CMD_ORDER_CANCELLED, "Order Cancelled"},
        {KVATI_SYSTEM_CMD_CONNECTION_ACCEPTED, "Connection Accepted"},
        {KVATI_SYSTEM_CMD_CONNECTION_REJECTED, "Connection Rejected"},
        {KVATI_SYSTEM_CMD_CONNECTION_TERMINATED, "Connection Terminated"},
        {KVATI_SYSTEM_CMD_DISCONNECT_ACCEPTED, "Disconnect Accepted"},
        {KVATI_SYSTEM_CMD_DISCONNECT_REJECTED, "Disconnect Rejected"},
        {KVATI_SYSTEM_CMD_STATUS, "Status"},
        {KVATI_SYSTEM_CMD_LOGOUT_ACCEPTED, "Logout Accepted"},
        {KVATI_SYSTEM_CMD_LOGOUT_REJECTED, "Logout Rejected"},
    };
    for (const auto& row : names)
        if (row.event == event)
            return row.name;
    return "Event";
}

const char* Text(const char* s) { return s != nullptr ? s : ""; }

// What the callbacks have seen, read by the steps of main.
struct State {
    std::vector<unsigned int> systemEvents;
    std::vector<unsigned int> tradingEvents;
    std::string sessionId;
    unsigned int firstTradingSystem = 0;
    unsigned int connectionId = 0;
    bool lost = false;  // the first loss of the session, with its status
    int lostStatus = 0;
    std::string lostText;
};

// Both callbacks get the Status of a lost session; the first one counts.
// The library reconnects by itself, but the requests in flight are lost, so
// the example stops there.
void NoteLoss(State& state, unsigned int event, const KVATI_CMD_STATUS_DESC* status)
{
    if (state.lost || event != KVATI_SYSTEM_CMD_STATUS || status == nullptr || status->status != KVATI_ERR_SESSION_LOST)
        return;
    state.lost = true;
    state.lostStatus = status->status;
    state.lostText = Text(status->text);
}

void PrintStatus(const char* source, unsigned int event, const KVATI_CMD_STATUS_DESC* status)
{
    std::printf("%s: %s (%u)", source, EventName(event), event);
    if (status != nullptr) {
        std::printf(", status %d", status->status);
        if (status->text != nullptr && status->text[0] != '\0')
            std::printf(" \"%s\"", status->text);
    }
    std::printf("\n");
}

void SystemCallback(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
{
    auto* state = static_cast<State*>(userData);
    state->systemEvents.push_back(event);
    PrintStatus("system", event, status);
    NoteLoss(*state, event, status);
    if (event == KVATI_SYSTEM_CMD_LOGIN_ACCEPTED && data != nullptr) {
        const auto* login = static_cast<const KVATI_PRIVATE_LOGIN_INFO_DESC*>(data);
        state->sessionId = Text(login->sessionId);
        std::printf("  session %s, user %s\n", state->sessionId.c_str(), Text(login->userName));
        for (KVATI_TRADING_SYS_DESC** ts = login->tradingSystems; ts != nullptr && *ts != nullptr; ++ts) {
            std::printf("  trading system %u \"%s\"\n", (*ts)->tradingSystemId, Text((*ts)->description));
            if (state->firstTradingSystem == 0)
                state->firstTradingSystem = (*ts)->tradingSystemId;
        }
    }
}

void TradingCallback(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
{
    auto* state = static_cast<State*>(userData);
    state->tradingEvents.push_back(event);
    PrintStatus("trading", event, status);
    NoteLoss(*state, event, status);
    if (data == nullptr)
        return;
    if (event == KVATI_SYSTEM_CMD_CONNECTION_ACCEPTED) {
        const auto* info = static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(data);
        state->connectionId = info->connectionId;
        std::printf("  connection %u to trading system %u\n", info->connectionId, info->tradingSystemId);
    } else if (event >= KVATI_SYSTEM_CMD_ORDER_QUEUED && event <= KVATI_SYSTEM_CMD_ORDER_CANCELLED) {
        const auto* order = static_cast<const KVATI_ORDER_DESC*>(data);
        std::printf("  order %u: %s %s %g at %g\n", order->id, order->indicator == 3 ? "sell" : "buy",
                    Text(order->instrument), order->size, order->price);
    } else if (event >= KVATI_SYSTEM_CMD_MARKET_ACCEPTED && event <= KVATI_SYSTEM_CMD_MARKET_CANCELLED) {
        const auto* market = static_cast<const KVATI_MARKET_DESC*>(data);
        std::printf("  market %u: %s %s %g at %g\n", market->id, market->side == 1 ? "bid" : "offer",
                    Text(market->instrument), market->size, market->price);
    }
}

// Handles messages until done() holds; false, with the reason printed, when
// the session is lost first or the wait runs out.
bool Await(const char* step, const State& state, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        if (state.lost) {
            std::printf("FAILED: %s: the session was lost: status %d", step, state.lostStatus);
            if (!state.lostText.empty())
                std::printf(" \"%s\"", state.lostText.c_str());
            std::printf("\n");
            return false;
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline) {
            std::printf("FAILED: %s: no answer within %d ms\n", step, kWaitMs);
            return false;
        }
        KVATIWaitMessage(50);
    }
}

bool Fail(const char* step, int status)
{
    std::printf("FAILED: %s: status %d", step, status);
    const char* why = KVATIGetLastError();
    if (why != nullptr && why[0] != '\0')
        std::printf(" \"%s\"", why);
    std::printf("\n");
    return false;
}

// Handles messages until the step is answered, among the events of one
// callback, with accepted or rejected; false, with the reason printed, unless
// it was accepted.
bool AwaitAnswer(const char* step, const State& state, const std::vector<unsigned int>& events, unsigned int accepted,
                 unsigned int rejected)
{
    auto saw = [&events](unsigned int event) { return std::find(events.begin(), events.end(), event) != events.end(); };
    if (!Await(step, state, [&] { return saw(accepted) || saw(rejected); }))
        return false;
    if (saw(accepted))
        return true;
    std::printf("FAILED: %s: answered %s (%u)\n", step, EventName(rejected), rejected);
    return false;
}

// The bundled session manager, a child process: it prints its address and
// serves until its standard input is closed.
class LocalServer {
public:
    ~LocalServer() { stop(); }

    bool start(const std::string& program, const std::vector<std::string>& arguments)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0)
            return false;
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_input = toChild[1];
        if (rc != 0) {
            m_pid = -1;
            close(fromChild[0]);
            std::printf("cannot start %s: %s\n", program.c_str(), std::strerror(rc));
            return false;
        }
        FILE* out = fdopen(fromChild[0], "r");
        char line[128] = {0};
        const bool read = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
        if (out != nullptr)
            std::fclose(out);
        m_address = line;
        while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == '\r'))
            m_address.pop_back();
        return read && !m_address.empty();
    }

    // Closing its input ends it; it is waited for.
    void stop()
    {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
        if (m_pid > 0) {
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
        }
        m_pid = -1;
    }

    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    std::string m_address;
};

std::string ProgramDirectory()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string s(path);
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

// mkdir -p; true when the directory exists afterwards.
bool MakeDirectories(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Options {
    std::string logs = "ombx-logs";
    std::string user = "example";
    std::string password = kDefaultPassword;
    unsigned int system = 0;  // 0: the first the login offers
    std::string server;
    std::string address;
};

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--logs DIR] [--user NAME] [--password TEXT] [--system ID] [--server PROGRAM] "
                 "[HOST:PORT]\n",
                 program);
    return 2;
}

// Where the library writes its logs: a profile's [Logging] dir wins over
// the directory set from --logs. The first open reads the profile.
std::string LogDirectory(const Options& options)
{
    char dir[4096];
    KVATIGetProfileString("Logging", "dir", "", dir, sizeof dir);
    return dir[0] != '\0' ? dir : options.logs;
}

// The steps, in order; false once one fails.
bool Run(const Options& options, const std::string& address, State& state)
{
    int rc = KVATIOpenSession(address.c_str(), nullptr, nullptr);
    std::printf("logs in %s\n", LogDirectory(options).c_str());
    if (rc != 0)
        return Fail("open the session", rc);
    std::printf("session opened with %s\n", address.c_str());

    rc = KVATILogin(options.user.c_str(), options.password.c_str(), 0, &SystemCallback, &state, nullptr);
    if (rc != 0)
        return Fail("log in", rc);
    if (!AwaitAnswer("log in", state, state.systemEvents, KVATI_SYSTEM_CMD_LOGIN_ACCEPTED,
                     KVATI_SYSTEM_CMD_LOGIN_REJECTED))
        return false;

    const unsigned int system = options.system != 0 ? options.system : state.firstTradingSystem;
    if (system == 0) {
        std::printf("FAILED: connect: the login offers no trading system (name one with --system)\n");
        return false;
    }
    rc = KVATIConnect(state.sessionId.c_str(), options.password.c_str(), system, 0, &TradingCallback, &state, nullptr);
    if (rc != 0)
        return Fail("connect", rc);
    if (!AwaitAnswer("connect", state, state.tradingEvents, KVATI_SYSTEM_CMD_CONNECTION_ACCEPTED,
                     KVATI_SYSTEM_CMD_CONNECTION_REJECTED))
        return false;

    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = "GB 5Y";
    order.price = 99.25;
    order.size = 10;
    order.indicator = KVATI_ACTION_BUY;
    std::printf("posting an order: buy GB 5Y 10 at 99.25\n");
    rc = KVATIPostMessage(state.sessionId.c_str(), state.connectionId, KVATI_USER_CMD_SUBMIT_ORDER, &order, 0);
    if (rc != 0)
        return Fail("post the order", rc);
    if (!AwaitAnswer("post the order", state, state.tradingEvents, KVATI_SYSTEM_CMD_ORDER_QUEUED,
                     KVATI_SYSTEM_CMD_ORDER_REJECTED))
        return false;

    KVATI_MARKET_DESC market;
    std::memset(&market, 0, sizeof market);
    market.instrument = "GB 5Y";
    market.price = 99.20;
    market.size = 5;
    market.side = KVATI_ACTION_BID;
    std::printf("posting a market: bid GB 5Y 5 at 99.2\n");
    rc = KVATIPostMessage(state.sessionId.c_str(), state.connectionId, KVATI_USER_CMD_POST_MARKET, &market, 0);
    if (rc != 0)
        return Fail("post the market", rc);
    if (!AwaitAnswer("post the market", state, state.tradingEvents, KVATI_SYSTEM_CMD_MARKET_ACCEPTED,
                     KVATI_SYSTEM_CMD_MARKET_REJECTED))
        return false;

    rc = KVATILogout(state.sessionId.c_str(), 0);
    if (rc != 0)
        return Fail("log out", rc);
    if (!AwaitAnswer("log out", state, state.systemEvents, KVATI_SYSTEM_CMD_LOGOUT_ACCEPTED,
                     KVATI_SYSTEM_CMD_LOGOUT_REJECTED))
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--logs" && hasValue)
            options.logs = argv[++i];
        else if (arg == "--user" && hasValue)
            options.user = argv[++i];
        else if (arg == "--password" && hasValue)
            options.password = argv[++i];
        else if (arg == "--system" && hasValue)
            options.system = static_cast<unsigned int>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--server" && hasValue)
            options.server = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && options.address.empty())
            options.address = arg;
        else
            return Usage(argv[0]);
    }
    // Lines in order even when the output is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (!MakeDirectories(options.logs)) {
        std::printf("FAILED: cannot make the log directory %s: %s\n", options.logs.c_str(), std::strerror(errno));
        return 1;
    }
    int rc = KVATISetLogDirectory(options.logs.c_str());
    if (rc != 0) {
        Fail("set the log directory", rc);
        return 1;
    }
    std::printf("library %s\n", KVATIVersion());

    LocalServer local;
    std::string address = options.address;
    if (address.empty()) {
        const std::string program =
            options.server.empty() ? ProgramDirectory() + "/ombx_local_session_manager" : options.server;
        if (!local.start(program, {"--password", kDefaultPassword})) {
            std::printf("FAILED: cannot start the local session manager %s\n", program.c_str());
            return 1;
        }
        address = local.address();
        std::printf("local session manager on %s\n", address.c_str());
    }

    State state;
    const bool ok = Run(options, address, state);
    KVATICloseSession();
    std::printf("session closed\n");
    local.stop();
    std::printf(ok ? "example finished\n" : "example failed\n");
    return ok ? 0 : 1;
}
