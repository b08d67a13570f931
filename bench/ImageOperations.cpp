// bench-deps: vivov_image
// CPU image operations on a 512 x 512 image: format conversion (direct and two-step), scaled blits,
// a mip chain and ETC decoding. The images are built outside the timed loops.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
const int kSize = 512;

std::vector<uint8_t> MakePixels(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = (uint8_t)(i * 31 + (i >> 9));
    return v;
}

void BM_ConvertRGBA32ToARGB32(benchmark::State& state)
{
    std::vector<uint8_t> src = MakePixels(kSize * kSize * 4), dst(kSize * kSize * 4);
    const ImageView s(kSize, kSize, kTexFormatRGBA32, src.data()), d(kSize, kSize, kTexFormatARGB32, dst.data());
    for (auto _ : state)
    {
        ImageBlit(d, s, kImageBlitCopy);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_ConvertRGBA32ToARGB32);

void BM_ConvertRGB565ToRGBAHalfTwoStep(benchmark::State& state)
{
    std::vector<uint8_t> src = MakePixels(kSize * kSize * 2), dst(kSize * kSize * 8);
    const ImageView s(kSize, kSize, kTexFormatRGB565, src.data()), d(kSize, kSize, kTexFormatRGBAHalf, dst.data());
    for (auto _ : state)
    {
        ImageBlit(d, s, kImageBlitCopy);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_ConvertRGB565ToRGBAHalfTwoStep);

void BM_BlitMode(benchmark::State& state)
{
    std::vector<uint8_t> src = MakePixels(kSize * kSize * 4), dst(kSize / 2 * kSize / 2 * 4);
    const ImageView s(kSize, kSize, kTexFormatRGBA32, src.data()), d(kSize / 2, kSize / 2, kTexFormatRGBA32, dst.data());
    for (auto _ : state)
    {
        ImageBlit(d, s, (int32_t)state.range(0));
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_BlitMode)->Arg(kImageBlitPoint)->Arg(kImageBlitBilinear)->Arg(kImageBlitResample);

void BM_MipChainRGBA32(benchmark::State& state)
{
    std::vector<uint8_t> chain((size_t)kSize * kSize * 4 * 2);
    const std::vector<uint8_t> top = MakePixels(kSize * kSize * 4);
    // The chain is built below the top level, which it only reads: the top is copied in once.
    std::copy(top.begin(), top.end(), chain.begin());
    for (auto _ : state)
    {
        ImageBuildMipChain(chain.data(), kSize, kSize, 1, kTexFormatRGBA32);
        benchmark::DoNotOptimize(chain.data());
    }
}
BENCHMARK(BM_MipChainRGBA32);

void BM_DecodeETC2RGBA(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = MakePixels(kSize / 4 * kSize / 4 * 16);
    std::vector<uint8_t> dst(kSize * kSize * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatETC2_RGBA8, kTexFormatRGBA32, kSize, kSize, blocks.data(), kSize, kSize, dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_DecodeETC2RGBA);
} // namespace
