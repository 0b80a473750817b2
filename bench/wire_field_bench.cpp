// Throughput of the wire layer: an order-sized message (about 25 fields of
// every kind, with one nested stream) packed into a KVATUMessage and read back,
// against a memcpy of the same byte count as the physical baseline.
//
// Heap allocations are counted by wrapping malloc and operator new: packing and
// reading plain fields must not allocate (field_allocs = 0); building the
// message itself allocates its stream (message_allocs).

#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_message.h"
#include "utilities/wire/wire_protocol.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<unsigned long> g_allocations{0};
}  // namespace

extern "C" void* malloc(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t n) {
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

KVATUProtocol& Protocol() { return KVATUProtocol::CreateInstance(0xABAB, 0x0105); }

const char kAccount[] = "ACCT-0042-LDN";
const char kInstrument[] = "UST 4.25 11/15/34";
const char kTrader[] = "jsmith";
const char kReference[] = "ORD-2026-12-26-000123";

// The nested stream: five fields, built once like a record that a message reuses.
const KVATUByteStream& Nested() {
    static KVATUByteStream nested = [] {
        KVATUByteStream s;
        KVATUField(0x0301, 2u, KVATUField::Enumerated) >> s;
        KVATUField(0x0302, 1000000.0, KVATUField::Decimal) >> s;
        KVATUField(0x0303, "LEG1", KVATUField::String) >> s;
        KVATUField(0x0304, static_cast<short>(3)) >> s;
        KVATUField(0x0305, 20261231u, KVATUField::Date) >> s;
        return s;
    }();
    return nested;
}

void PackOrder(KVATUMessage& m) {
    m << KVATUField(0x0101, static_cast<char>(-3))
      << KVATUField(0x0102, static_cast<unsigned char>(200))
      << KVATUField(0x0103, static_cast<short>(-1234))
      << KVATUField(0x0104, static_cast<unsigned short>(54321))
      << KVATUField(0x0105, 123456789, KVATUField::Int32)
      << KVATUField(0x0106, 3000000000u, KVATUField::UInt32)
      << KVATUField(0x0107, -9000000000LL, KVATUField::Int64)
      << KVATUField(0x0108, 18000000000ULL, KVATUField::UInt64)
      << KVATUField(0x0109, kAccount, KVATUField::String)
      << KVATUField(0x010A, kInstrument, KVATUField::String)
      << KVATUField(0x010B, kTrader, KVATUField::String)
      << KVATUField(0x010C, kReference, KVATUField::String)
      << KVATUField(0x010D, 99.8125, KVATUField::Decimal)
      << KVATUField(0x010E, 5000000.0, KVATUField::Decimal)
      << KVATUField(0x010F, 0.0425, KVATUField::FourDecimals, KVATUField::FixedDecimal)
      << KVATUField(0x0110, 99.953125, KVATUField::SixDecimals, KVATUField::FixedDecimal)
      << KVATUField(0x0111, 1766743200L)
      << KVATUField(0x0112, 20261226u, KVATUField::Date)
      << KVATUField(0x0113, 83000u, KVATUField::Time)
      << KVATUField(0x0114, 1u, KVATUField::Enumerated)
      << KVATUField(0x0115, 7u, KVATUField::Enumerated)
      << KVATUField(0x0116, 42, KVATUField::Int32)
      << KVATUField(0x0117)
      << KVATUField(0x0118, const_cast<KVATUByteStream&>(Nested()), KVATUField::NotCompressed);
}

// Reads every field back, nested ones included; answers a checksum of the values.
uint64_t ReadOrder(KVATUMessage& m) {
    uint64_t sum = 0;
    m.Start();
    KVATUField f(KVATUField::Unknown);
    for (unsigned int i = 0; i < m.GetNumFields(); ++i) {
        m >> f;
        sum += f.Data().u64 + f.Id();
        if (f.Type() == KVATUField::ByteStream) {
            const KVATUDataRep& v = f.Data();
            KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
            KVATUField inner(KVATUField::Unknown);
            for (unsigned int k = 0; k < v.stream.numFields; ++k) {
                inner << nested;
                sum += inner.Data().u32;
            }
        }
    }
    return sum;
}

unsigned int OrderSize() {
    KVATUMessage m(Protocol(), 1, 0, 0);
    PackOrder(m);
    return m.GetBufferSize();
}

void BM_PackAndReadOrder(benchmark::State& state) {
    Nested();
    const unsigned int size = OrderSize();
    unsigned long messageAllocs = 0, fieldAllocs = 0;
    for (auto _ : state) {
        const unsigned long a = g_allocations.load(std::memory_order_relaxed);
        KVATUMessage m(Protocol(), 1, 0, 1);
        const unsigned long b = g_allocations.load(std::memory_order_relaxed);
        PackOrder(m);
        benchmark::DoNotOptimize(m.GetBuffer());
        benchmark::DoNotOptimize(ReadOrder(m));
        const unsigned long c = g_allocations.load(std::memory_order_relaxed);
        messageAllocs += b - a;
        fieldAllocs += c - b;
    }
    const double n = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["msg_bytes"] = size;
    state.counters["msgs_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["message_allocs"] = messageAllocs / n;
    state.counters["field_allocs"] = fieldAllocs / n;
}
BENCHMARK(BM_PackAndReadOrder);

void BM_MemcpyBaseline(benchmark::State& state) {
    const unsigned int size = OrderSize();
    std::vector<char> from(size, 'x'), to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["msg_bytes"] = size;
}
BENCHMARK(BM_MemcpyBaseline);

}  // namespace

BENCHMARK_MAIN();
