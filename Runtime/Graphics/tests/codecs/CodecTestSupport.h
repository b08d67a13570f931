#pragma once
// The engine start-up, the device and the small helpers shared by the codec and pixel tests.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "tests/support/TestStartup.h"

namespace codectest
{
// Answers read-backs with pixel (x, y) = (x, y, 7, 255) of a 256 x 256 target and records them.
class ReadbackDevice : public GfxDevice
{
public:
    ReadbackDevice() : GfxDevice(kMemGfxDevice) {}
    struct Read
    {
        int x, y, width, height, destX, destY;
    };
    std::vector<Read> reads;
    bool backBuffer = false;
    bool IsRenderingToBackBuffer() const override { return backBuffer; }
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override
    {
        reads.push_back({x, y, width, height, destX, destY});
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
            {
                uint8_t* p = image.GetRowPtr(destY + r) + (destX + c) * 4;
                p[0] = static_cast<uint8_t>(x + c), p[1] = static_cast<uint8_t>(y + r), p[2] = 7, p[3] = 255;
            }
        return true;
    }
};

ReadbackDevice& Device();

template<class T = Texture2D>
T* Make()
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    return t;
}

struct LogScope
{
    LogScope() { TestLog::Open(); }
    ~LogScope() { TestLog::Close(); }
};

// Capabilities with every format supported; restored afterwards.
struct AllFormatsScope
{
    GraphicsCaps saved = GetGraphicsCaps();
    AllFormatsScope()
    {
        for (uint32_t& bits : GetGraphicsCaps().formatSupport)
            bits = 0xFFFFFFFFu;
    }
    ~AllFormatsScope() { GetGraphicsCaps() = saved; }
};
} // namespace codectest
