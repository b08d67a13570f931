// vivov: own unit (its file-scope names clash with other files of a batch)
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"

#include <cmath>
#include <cstring>

namespace
{
// The evaluation constants of the spherical-harmonics record.
const float kEvaluation[9] = {0.2820947f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365686f};

float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}
} // namespace

void ProjectCubemapFaceToSH(SphericalHarmonicsL2& output, const ImageView& face, const Vector3f& axisU, const Vector3f& axisV,
                            const Vector3f& faceCenter, bool sRGBInput)
{
    const TextureFormat format = face.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || face.GetData() == nullptr)
        return;
    const int32_t n = face.GetWidth();
    float accumulator[3][9] = {};
    float weightSum = 0.0f;
    for (int32_t i = 0; i < n && i < face.GetHeight(); ++i)
    {
        const uint8_t* row = face.GetRowPtr(i);
        for (int32_t j = 0; j < n; ++j)
        {
            float color[3];
            if (format == kTexFormatARGB32)
            {
                for (int c = 0; c < 3; ++c)
                    color[c] = row[4 * j + 1 + c] / 255.0f;
            }
            else
                std::memcpy(color, row + 16 * j + 4, 12);
            if (sRGBInput)
                for (float& c : color)
                    c = GammaToLinear(c);
            const float u = (float)(2 * j + 1) / (float)n - 1.0f;
            const float v = (float)(2 * i + 1) / (float)n - 1.0f;
            const float dx = faceCenter.x + u * axisU.x + v * axisV.x;
            const float dy = faceCenter.y + u * axisU.y + v * axisV.y;
            const float dz = faceCenter.z + u * axisU.z + v * axisV.z;
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float x = dx / length, y = dy / length, z = dz / length;
            const float t = 1.0f + u * u + v * v;
            const float w = 4.0f / (std::sqrt(t) * t);
            const float basis[9] = {0.2820948f,           -0.48860252f * y,      0.48860252f * z,
                                    -0.48860252f * x,     1.0925485f * x * y,    -1.0925485f * y * z,
                                    0.9461747f * (z * z - 1.0f / 3.0f), -1.0925485f * x * z, 0.54627424f * (x * x - y * y)};
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    accumulator[c][k] += basis[k] * w * color[c];
            weightSum += w;
        }
    }
    if (weightSum <= 0.0f)
        return;
    const float scale = 12.566371f / weightSum / 6.0f;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            output.Get(c, k) += accumulator[c][k] * kEvaluation[k] * scale;
}
