// CRC-32 throughput: the launcher's updateCrc against zlib's crc32 over the
// same 256 MiB buffer, in the same run. Both must agree on the result.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "format/crc32.h"

namespace {

constexpr size_t kBufferSize = 256u << 20;

// Filled once, on the first call, from a fixed seed, so each run and each benchmark hashes the
// same bytes.
const std::vector<uint8_t>& buffer() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> data(kBufferSize);
        std::mt19937_64 generator(42);
        for (size_t i = 0; i < data.size(); i += 8) {
            uint64_t word = generator();
            // Writes eight bytes per step without a bounds check, so kBufferSize must stay a
            // multiple of 8. The low byte goes first, which keeps the content the same on a host
            // of either byte order.
            for (int k = 0; k < 8; ++k) data[i + k] = static_cast<uint8_t>(word >> (8 * k));
        }
        return data;
    }();
    return bytes;
}

vexa::CrcState& tables() {
    static auto crc = [] {
        auto state = std::make_unique<vexa::CrcState>();
        vexa::buildCrcTables(*state);
        return state;
    }();
    return *crc;
}

// In the launcher's blocks (its 1 MiB work buffer), as a stream copy feeds it;
// zlib gets the same blocks.
constexpr size_t kBlockSize = 1 << 20;

void VexaUpdateCrc(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    uint32_t result = 0;
    for (auto _ : state) {
        vexa::resetCrc(tables());
        for (size_t at = 0; at < data.size(); at += kBlockSize) result = vexa::updateCrc(tables(), &data[at], kBlockSize);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["crc"] = result;
}

void ZlibCrc32(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    uLong result = 0;
    for (auto _ : state) {
        // With Z_NULL zlib returns its starting value; the running CRC then lives in result, not
        // in a shared state.
        result = crc32(0L, Z_NULL, 0);
        for (size_t at = 0; at < data.size(); at += kBlockSize) result = crc32(result, &data[at], kBlockSize);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["crc"] = static_cast<double>(result);
}

void VexaCrcBytewise(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    uint32_t result = 0;
    for (auto _ : state) {
        vexa::resetCrc(tables());
        result = vexa::updateCrcBytewise(tables(), data.data(), data.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

BENCHMARK(VexaUpdateCrc)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ZlibCrc32)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// A fixed two passes, 512 MiB in all, instead of a minimum time.
BENCHMARK(VexaCrcBytewise)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    vexa::resetCrc(tables());
    uint32_t ours = vexa::updateCrc(tables(), buffer().data(), buffer().size());
    uLong theirs = crc32(crc32(0L, Z_NULL, 0), buffer().data(), static_cast<uInt>(buffer().size()));
    std::printf("CRC-32 of the 256 MiB buffer: updateCrc %08x, zlib %08lx%s\n", ours, theirs,
                ours == theirs ? "" : "  MISMATCH");
    if (ours != theirs) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
