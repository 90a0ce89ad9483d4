// The receive ring: one append and one read of the same size per iteration,
// starting at a position that makes every operation cross the end of the
// storage once in a while, as it does in a session.
#include <benchmark/benchmark.h>

#include <vector>

#include "serial/receive_ring.h"

namespace {

void BM_RingAppendThenRead(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    velno::ReceiveRing ring;
    std::vector<char> in(static_cast<size_t>(size), 'x');
    std::vector<char> out(static_cast<size_t>(size));
    for (auto _ : state) {
        ring.Write(in.data(), size);
        ring.Read(out.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_RingAppendThenRead)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Arg(1023);

void BM_RingCount(benchmark::State& state) {
    velno::ReceiveRing ring;
    ring.Write("abc", 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.Count());
    }
}
BENCHMARK(BM_RingCount);

}  // namespace
