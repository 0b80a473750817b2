// Speed of the wire layer on an order-sized message: 24 fields of every kind,
// one of them a nested list of five, 272 bytes with the header. Each operation
// runs in the same process as a memcpy of the message's bytes, and the summary
// at the end prints every operation beside that memcpy with the ratio and the
// heap allocations it made:
//
//   build      a new message to send constructed and destroyed
//   pack       the 24 fields packed into a new message and its header filled
//              (timed with the build, which the summary takes away again)
//   read-back  every field of the packed message read, nested ones included
//   pack+read  both, on a new message (the build taken away as for pack)
//   receive    the wire bytes through CreateInbound, the body read into it,
//              BuildInbound, every field read, the message deleted
//
// Every benchmark runs five times and the summary takes the fastest run of
// each, the memcpy's included. Allocations are counted by replacing malloc and
// operator new in this program only; the benchmark runs on one thread.

#include "protocol/catalogue/message_catalogue.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_protocol.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
// Plain loads and stores, no locked increment: the count must not slow the
// allocations it counts.
std::atomic<unsigned long> g_allocations{0};
inline void CountAllocation()
{
    g_allocations.store(g_allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
inline unsigned long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace

extern "C" void* malloc(size_t n)
{
    CountAllocation();
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m)
{
    CountAllocation();
    return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n)
{
    CountAllocation();
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t n)
{
    if (void* p = malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

const char kAccount[] = "ACCT-0042-LDN";
const char kInstrument[] = "UST 4.25 11/15/34";
const char kTrader[] = "jsmith";
const char kReference[] = "ORD-2026-12-26-000123";

// A received order as the engine would get it: a message class of its own
// that decodes nothing, so that the benchmark measures the wire layer.
class BenchOrder : public KVATPMessage {
public:
    BenchOrder() {}  // a constructor of its own, as every message class has
    static KVATUMessage* Create(unsigned short) { return new BenchOrder(); }
};

// The message type of BenchOrder: the first free id of the message part.
unsigned short OrderType()
{
    static const unsigned short type = [] {
        // The registry as the library has it, with the catalogue's types.
        KVATPMessageCatalogue::Install();
        KVATPProtocol& p = KVATPProtocol::Instance();
        for (unsigned int id = 0xFF; id > 0; --id) {
            if (!p.GetMessageDesc(static_cast<unsigned short>(id))) {
                p.Register(KVATUMessageDesc(static_cast<unsigned short>(id), &BenchOrder::Create, "Bench Order"),
                           KVATPProtocol::KVATP);
                return static_cast<unsigned short>(id);
            }
        }
        std::fprintf(stderr, "no free message type for the benchmark\n");
        std::exit(1);
    }();
    return type;
}

// The nested list: five fields, built once like a record that a message reuses.
KVATUByteStream& Nested()
{
    static KVATUByteStream nested = [] {
        KVATUByteStream s;
        KVATPField(0x0301, 2u, KVATUField::Enumerated) >> s;
        KVATPField(0x0302, 1000000.0, KVATUField::Decimal) >> s;
        KVATPField(0x0303, "LEG1", KVATUField::String) >> s;
        KVATPField(0x0304, static_cast<short>(3)) >> s;
        KVATPField(0x0305, 20261231u, KVATUField::Date) >> s;
        return s;
    }();
    return nested;
}

void PackOrder(KVATPMessage& m)
{
    m << KVATPField(0x0101, static_cast<char>(-3)) << KVATPField(0x0102, static_cast<unsigned char>(200))
      << KVATPField(0x0103, static_cast<short>(-1234)) << KVATPField(0x0104, static_cast<unsigned short>(54321))
      << KVATPField(0x0105, 123456789, KVATUField::Int32) << KVATPField(0x0106, 3000000000u, KVATUField::UInt32)
      << KVATPField(0x0107, -9000000000LL, KVATUField::Int64) << KVATPField(0x0108, 18000000000ULL, KVATUField::UInt64)
      << KVATPField(0x0109, kAccount, KVATUField::String) << KVATPField(0x010A, kInstrument, KVATUField::String)
      << KVATPField(0x010B, kTrader, KVATUField::String) << KVATPField(0x010C, kReference, KVATUField::String)
      << KVATPField(0x010D, 99.8125, KVATUField::Decimal) << KVATPField(0x010E, 5000000.0, KVATUField::Decimal)
      << KVATPField(0x010F, 0.0425, KVATUField::FourDecimals, KVATUField::FixedDecimal)
      << KVATPField(0x0110, 99.953125, KVATUField::SixDecimals, KVATUField::FixedDecimal)
      << KVATPField(0x0111, 1766743200L) << KVATPField(0x0112, 20261226u, KVATUField::Date)
      << KVATPField(0x0113, 83000u, KVATUField::Time) << KVATPField(0x0114, 1u, KVATUField::Enumerated)
      << KVATPField(0x0115, 7u, KVATUField::Enumerated) << KVATPField(0x0116, 42, KVATUField::Int32)
      << KVATPField(0x0117) << KVATPField(0x0118, Nested(), KVATUField::NotCompressed);
}

// Reads every field, nested ones included; answers a checksum of the values
// so that nothing is optimised away.
uint64_t ReadOrder(KVATPMessage& m)
{
    uint64_t sum = 0;
    m.Start();
    KVATPField f(KVATUField::Unknown);
    const unsigned int count = m.GetNumFields();
    for (unsigned int i = 0; i < count; ++i) {
        m >> f;
        sum += f.Data().u64 + f.Id();
        if (f.Type() == KVATUField::ByteStream) {
            const KVATUDataRep& v = f.Data();
            KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
            KVATPField inner(KVATUField::Unknown);
            for (unsigned int k = 0; k < v.stream.numFields; ++k) {
                inner << nested;
                sum += inner.Data().u32;
            }
        }
    }
    return sum;
}

// The order as it travels: header and body.
const std::vector<char>& Wire()
{
    static const std::vector<char> wire = [] {
        KVATPMessage m(OrderType(), 0, 1);
        PackOrder(m);
        const char* buffer = m.GetBuffer();
        return std::vector<char>(buffer, buffer + m.GetBufferSize());
    }();
    return wire;
}

void Setup(benchmark::State& state) { state.counters["msg_bytes"] = static_cast<double>(Wire().size()); }

void SetAllocations(benchmark::State& state, unsigned long allocations)
{
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_Memcpy(benchmark::State& state)
{
    Setup(state);
    const std::vector<char>& from = Wire();
    std::vector<char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}

void BM_Build(benchmark::State& state)
{
    Setup(state);
    const unsigned short type = OrderType();
    unsigned long allocations = 0;
    for (auto _ : state) {
        const unsigned long before = Allocations();
        KVATPMessage m(type, 0, 1);
        benchmark::DoNotOptimize(m.GetData());
        allocations += Allocations() - before;
    }
    SetAllocations(state, allocations);
}

// A new message for each pass, as the engine makes one for each order it
// sends; the summary takes the time of building it away again.
template <class Work>
void OnNewMessages(benchmark::State& state, Work work)
{
    const unsigned short type = OrderType();
    unsigned long allocations = 0;
    for (auto _ : state) {
        KVATPMessage m(type, 0, 1);
        const unsigned long before = Allocations();
        work(m);
        allocations += Allocations() - before;
    }
    SetAllocations(state, allocations);
}

void BM_BuildPack(benchmark::State& state)
{
    Setup(state);
    OnNewMessages(state, [](KVATPMessage& m) {
        PackOrder(m);
        benchmark::DoNotOptimize(m.GetBuffer());
    });
}

void BM_ReadBack(benchmark::State& state)
{
    Setup(state);
    KVATPMessage m(OrderType(), 0, 1);
    PackOrder(m);
    m.GetBuffer();
    unsigned long allocations = 0;
    for (auto _ : state) {
        const unsigned long before = Allocations();
        benchmark::DoNotOptimize(ReadOrder(m));
        allocations += Allocations() - before;
    }
    SetAllocations(state, allocations);
}

void BM_BuildPackRead(benchmark::State& state)
{
    Setup(state);
    OnNewMessages(state, [](KVATPMessage& m) {
        PackOrder(m);
        benchmark::DoNotOptimize(m.GetBuffer());
        benchmark::DoNotOptimize(ReadOrder(m));
    });
}

void BM_Receive(benchmark::State& state)
{
    Setup(state);
    const std::vector<char>& wire = Wire();
    const int header = KVATPMessage::GetHeaderSize();
    unsigned long created = 0, built = 0;
    for (auto _ : state) {
        const unsigned long before = Allocations();
        KVATPMessage* m = KVATPMessage::CreateInbound(wire.data(), header);
        const unsigned long afterCreate = Allocations();
        std::memcpy(m->GetData(), wire.data() + header, m->GetDataSize());
        KVATPMessage::BuildInbound(m);
        benchmark::DoNotOptimize(ReadOrder(*m));
        built += Allocations() - afterCreate;
        delete m;
        created += afterCreate - before;
    }
    SetAllocations(state, created + built);
    state.counters["create_allocs"] = static_cast<double>(created) / static_cast<double>(state.iterations());
    state.counters["build_read_allocs"] = static_cast<double>(built) / static_cast<double>(state.iterations());
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_Memcpy)->Repetitions(kRepetitions);
BENCHMARK(BM_Build)->Repetitions(kRepetitions);
BENCHMARK(BM_BuildPack)->Repetitions(kRepetitions);
BENCHMARK(BM_ReadBack)->Repetitions(kRepetitions);
BENCHMARK(BM_BuildPackRead)->Repetitions(kRepetitions);
BENCHMARK(BM_Receive)->Repetitions(kRepetitions);

// The console report, then one summary of the run: every operation beside the
// memcpy of the same bytes.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // The fastest repetition: the one least disturbed by the machine.
            Result& r = m_results[run.run_name.function_name];
            const double ns = run.GetAdjustedRealTime();
            if (r.ns > 0 && r.ns <= ns)
                continue;
            r.ns = ns;
            for (const auto& counter : run.counters)
                r.counters[counter.first] = counter.second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto memcpyRun = m_results.find("BM_Memcpy");
        if (memcpyRun == m_results.end() || memcpyRun->second.ns <= 0)
            return;
        const double base = memcpyRun->second.ns;
        std::printf("\nOrder message of %.0f bytes; memcpy of its bytes %.2f ns\n",
                    memcpyRun->second.counters["msg_bytes"], base);
        std::printf("%-12s %10s %10s %8s   %s\n", "operation", "ns", "x memcpy", "allocs", "target");
        Row("build", "BM_Build", nullptr, base, "allocs <= 1");
        Row("pack", "BM_BuildPack", "BM_Build", base, "allocs 0");
        Row("read-back", "BM_ReadBack", nullptr, base, "allocs 0");
        Row("pack+read", "BM_BuildPackRead", "BM_Build", base, "<= 40x, allocs 0");
        Row("receive", "BM_Receive", nullptr, base, "<= 40x");
        std::printf("  pack and pack+read: a new message built, packed (and read) less the build alone\n");
        const auto receive = m_results.find("BM_Receive");
        if (receive != m_results.end())
            std::printf("  receive allocations: %.2f creating the message, %.2f building and reading it\n",
                        receive->second.counters["create_allocs"], receive->second.counters["build_read_allocs"]);
    }

private:
    struct Result {
        double ns = 0;
        std::map<std::string, double> counters;
    };

    // The time of `name`, less that of `less` when given.
    void Row(const char* label, const char* name, const char* less, double base, const char* target)
    {
        const auto it = m_results.find(name);
        if (it == m_results.end())
            return;
        double ns = it->second.ns;
        if (less) {
            const auto other = m_results.find(less);
            if (other == m_results.end())
                return;
            ns -= other->second.ns;
        }
        std::printf("%-12s %10.1f %10.1f %8.2f   %s\n", label, ns, ns / base, it->second.counters["allocs"], target);
    }

    std::map<std::string, Result> m_results;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Wire();  // the registry, the nested list and the wire bytes before any timing
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
