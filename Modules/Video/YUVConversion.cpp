#include "Modules/Video/YUVConversion.h"

#include "Runtime/Graphics/Image.h"

namespace video
{
namespace
{
inline uint8_t AlphaAt(const YUV420Converter& c, const uint8_t* yRow, const uint8_t* aRow, int32_t x)
{
    if ((c.flags & 0xFF) == 0)
        return 255;
    if ((c.flags & 0xFF00) == 0)
        return yRow[x + c.width];
    return aRow[x];
}

inline void Put(uint8_t* out, int y, int cb, int cr, uint8_t alpha)
{
    YUVToRGB(y, cb, cr, out);
    out[3] = alpha;
}
} // namespace

void ConvertYUV420ToRGBA(YUV420Converter& c, const ImageView& output)
{
    c.width = output.GetWidth();
    c.height = output.GetHeight();
    c.outStride = output.GetRowBytes();
    c.out = output.GetData();
    if (c.out == nullptr || c.y == nullptr || c.cb == nullptr || c.cr == nullptr)
        return;
    const bool alphaPlane = (c.flags & 0xFF) != 0 && (c.flags & 0xFF00) != 0;
    if (alphaPlane && c.a == nullptr)
        return;
    const uint8_t* yRow = c.y;
    const uint8_t* cbRow = c.cb;
    const uint8_t* crRow = c.cr;
    const uint8_t* aRow = c.a;
    uint8_t* outRow = c.out;
    for (int32_t r = 0; r < c.height; ++r)
    {
        int32_t x = 0;
        for (; x + 1 < c.width; x += 2)
        {
            const int cb = cbRow[x >> 1], cr = crRow[x >> 1];
            Put(outRow + x * 4, yRow[x], cb, cr, AlphaAt(c, yRow, aRow, x));
            Put(outRow + x * 4 + 4, yRow[x + 1], cb, cr, AlphaAt(c, yRow, aRow, x + 1));
        }
        if (x < c.width)
            Put(outRow + x * 4, yRow[x], cbRow[x >> 1], crRow[x >> 1], AlphaAt(c, yRow, aRow, x));
        yRow += c.yStride;
        outRow += c.outStride;
        if (alphaPlane)
            aRow += c.aStride;
        if ((r & 1) != 0)
        {
            cbRow += c.cbStride;
            crRow += c.crStride;
        }
    }
}
} // namespace video
