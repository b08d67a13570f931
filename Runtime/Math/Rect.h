#pragma once
// Rectangles: floats (x, y, width, height; stored as "Rectf", version 2) and 32-bit integers. The
// origin is at the lower left.

#include <cstdint>

struct Rectf
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float ix, float iy, float w, float h) : x(ix), y(iy), width(w), height(h) {}

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }
    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }

    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

struct RectInt
{
    int32_t x = 0, y = 0, width = 0, height = 0;

    bool operator==(const RectInt& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
};
