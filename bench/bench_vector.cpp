// The element-wise slots of the function table at each accelerated level on
// 4096-float arrays that stay in cache: the AVX level should run clearly
// ahead of SSE2 where the processor's 256-bit units are wider.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vectorlib/vynf.h"
#include "BenchLevels.h"

namespace
{
constexpr int kLength = 4096;

enum class Op
{
    Add,
    Mul,
    Div,
    Sqrt,
    MulC,
    Magnitude,
    Max
};

struct Buffer
{
    const VynfFunctionTable& table;
    float* p;
    Buffer(const VynfFunctionTable& t, int n) : table(t), p(t.Alloc(n)) {}
    ~Buffer() { table.Free(&p); }
    float* data() const { return p; }
};

void Slot(benchmark::State& state, int level, Op op)
{
    if (!LevelRuns(level))
    {
        state.SkipWithError("level not supported by this processor");
        return;
    }
    const VynfFunctionTable& t = *vynfGetLevelTable(level);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(0.5f, 2.0f);
    // The arrays come from the level's own allocator, aligned to its vector
    // width as the analysers' buffers are.
    Buffer a(t, kLength), b(t, kLength), ones(t, kLength), out(t, kLength);
    for (int i = 0; i < kLength; ++i)
    {
        a.p[i] = dist(rng);
        b.p[i] = dist(rng);
        ones.p[i] = 1.0f;
    }
    for (auto _ : state)
    {
        switch (op)
        {
        // Repeated products and quotients use ones, so that the data never
        // drifts into subnormals or infinities; square roots converge to 1.
        case Op::Add: t.Add_I(a.data(), b.data(), kLength); break;
        case Op::Mul: t.Mul_I(a.data(), ones.data(), kLength); break;
        case Op::Div: t.Div_I(a.data(), ones.data(), kLength); break;
        case Op::Sqrt: t.Sqrt_I(a.data(), kLength); break;
        case Op::MulC: t.MulC_I(a.data(), 1.0f, kLength); break;
        case Op::Magnitude: t.MagnitudePerm(out.data(), b.data(), kLength / 2); break;
        case Op::Max: t.MaxEvery_I(a.data(), b.data(), kLength); break;
        }
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void Levels(benchmark::internal::Benchmark* b)
{
    b->ArgName("level");
    for (int level : {kVynfLevelGeneric, kVynfLevelSSE2, kVynfLevelSSE3, kVynfLevelSSE4, kVynfLevelAVX})
        b->Arg(level);
}

void Add(benchmark::State& s) { Slot(s, static_cast<int>(s.range(0)), Op::Add); }
void Mul(benchmark::State& s) { Slot(s, static_cast<int>(s.range(0)), Op::Mul); }
void Div(benchmark::State& s) { Slot(s, static_cast<int>(s.range(0)), Op::Div); }
void Sqrt(benchmark::State& s) { Slot(s, static_cast<int>(s.range(0)), Op::Sqrt); }
void MulC(benchmark::State& s) { Slot(s, static_cast<int>(s.range(0)), Op::MulC); }
void MagnitudePerm(benchmark::State& s) { Slot(s, static_cast<int>(s.range(0)), Op::Magnitude); }
void MaxEvery(benchmark::State& s) { Slot(s, static_cast<int>(s.range(0)), Op::Max); }
} // namespace

BENCHMARK(Add)->Apply(Levels);
BENCHMARK(Mul)->Apply(Levels);
BENCHMARK(Div)->Apply(Levels);
BENCHMARK(Sqrt)->Apply(Levels);
BENCHMARK(MulC)->Apply(Levels);
BENCHMARK(MagnitudePerm)->Apply(Levels);
BENCHMARK(MaxEvery)->Apply(Levels);

BENCHMARK_MAIN();
