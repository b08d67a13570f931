#pragma once
// Helpers of the image tests: byte rows of floats and halves, and a log capture.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"

inline std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    size_t i = 0;
    for (float v : values)
        std::memcpy(&out[4 * i++], &v, 4);
    return out;
}

inline std::vector<uint8_t> HalfBytes(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> out(values.size() * 2);
    size_t i = 0;
    for (uint16_t v : values)
        std::memcpy(&out[2 * i++], &v, 2);
    return out;
}

inline float FloatAt(const std::vector<uint8_t>& bytes, size_t index)
{
    float f;
    std::memcpy(&f, &bytes[4 * index], 4);
    return f;
}

// Collects the messages and modes of log records while alive.
class ImageLogCapture
{
public:
    ImageLogCapture()
    {
        Messages().clear();
        Modes().clear();
        SetLogEntryHook(&Hook);
    }
    ~ImageLogCapture() { SetLogEntryHook(nullptr); }
    const std::vector<std::string>& messages() const { return Messages(); }
    const std::vector<uint32_t>& modes() const { return Modes(); }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    static std::vector<uint32_t>& Modes()
    {
        static std::vector<uint32_t> m;
        return m;
    }
    static void Hook(const LogEntryData& e)
    {
        Messages().push_back(e.message);
        Modes().push_back(e.mode);
    }
};
