// bench-deps: vivov_math vivov_core
// Matrix products, quaternion-vector rotation and bulk point transforms.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
void BM_MatrixMultiply4x4(benchmark::State& state)
{
    Matrix4x4f a, b, out;
    a.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f), Vector3f(1, 2, 3));
    b.SetPerspective(60, 1.5f, 0.3f, 1000);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&a);
        MultiplyMatrices4x4(a, b, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixMultiply4x4);

void BM_MatrixInverseFull(benchmark::State& state)
{
    Matrix4x4f a, out;
    a.SetPerspective(60, 1.5f, 0.3f, 1000);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&a);
        InvertMatrix4x4Full(a, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixInverseFull);

void BM_QuaternionRotateVector(benchmark::State& state)
{
    Quaternionf q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    Vector3f v(1, 2, 3);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&q);
        v = RotateVectorByQuat(q, v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_QuaternionRotateVector);

// 100,000 points through TransformPoints3x4; reported per point.
void BM_TransformPoints100k(benchmark::State& state)
{
    const int count = 100000;
    std::vector<Vector3f> in(count), out(count);
    for (int i = 0; i < count; ++i)
        in[i] = Vector3f((float)i, (float)(i % 7), (float)(i % 13));
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f), Vector3f(1, 2, 3));
    for (auto _ : state)
    {
        TransformPoints3x4(m, in.data(), sizeof(Vector3f), out.data(), sizeof(Vector3f), count);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TransformPoints100k);
} // namespace
