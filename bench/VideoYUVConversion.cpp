// bench-deps: vivov_video_module vivov_image
// The CPU conversion of a 640 x 360 4:2:0 picture into RGBA rows: opaque, with alpha beside the
// colour, and with an alpha plane. The planes are built outside the timed loop.

#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/Video/YUVConversion.h"
#include "Runtime/Graphics/Image.h"

namespace
{
const int kWidth = 640, kHeight = 360;

std::vector<uint8_t> MakePlane(size_t bytes, int seed)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = uint8_t(16 + (i * 7 + size_t(seed) * 13 + (i >> 8)) % 220);
    return v;
}

void BM_ConvertYUV420ToRGBA(benchmark::State& state)
{
    const uint16_t flags = uint16_t(state.range(0));
    // Luma twice as wide, so alpha beside the colour has its samples.
    std::vector<uint8_t> y = MakePlane(size_t(kWidth) * 2 * kHeight, 1), cb = MakePlane(size_t(kWidth / 2) * (kHeight / 2), 2),
                         cr = MakePlane(size_t(kWidth / 2) * (kHeight / 2), 3), a = MakePlane(size_t(kWidth) * kHeight, 4);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    const ImageView output(kWidth, kHeight, kTexFormatRGBA32, out.data());
    for (auto _ : state)
    {
        video::YUV420Converter c;
        c.y = y.data();
        c.yStride = kWidth * 2;
        c.cb = cb.data();
        c.cbStride = kWidth / 2;
        c.cr = cr.data();
        c.crStride = kWidth / 2;
        c.a = a.data();
        c.aStride = kWidth;
        c.flags = flags;
        video::ConvertYUV420ToRGBA(c, output);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_ConvertYUV420ToRGBA)->Arg(0)->Arg(video::kYUVOutputAlpha)->Arg(video::kYUVOutputAlpha | video::kYUVAlphaPlane);
} // namespace
