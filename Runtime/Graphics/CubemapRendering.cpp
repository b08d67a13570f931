// Rendering a camera into the six faces of a cube render texture, and copying one cube texture's
// faces and mips into another (how a probe's capture becomes its realtime texture).

#include "Runtime/Graphics/CubemapRendering.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int32_t kCubeRenderDimension = 4;

// The rows of each face's view rotation, faces +X, -X, +Y, -Y, +Z, -Z.
const float kFaceViewRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

void CameraError(const char* format, const Camera& camera)
{
    char message[512];
    std::snprintf(message, sizeof(message), format, camera.GetName());
    ErrorStringObject(message, camera.GetInstanceID());
}
} // namespace

bool RenderToCubemap(Camera& camera, RenderTexture* texture, int faceMask)
{
    if (texture == nullptr)
    {
        CameraError("A valid cubemap texture or render texture must be provided for camera with name '%s'.", camera);
        return false;
    }
    if (texture->GetDimension() != kCubeRenderDimension)
    {
        CameraError("Render texture must be a cubemap for camera with name '%s'", camera);
        return false;
    }
    if (GetGraphicsCaps().hasRenderToCubemap == 0)
        return false;
    const int32_t size = texture->GetDataWidth();
    const RenderTextureDesc& cubeDesc = texture->GetDesc();
    RenderTexture* temp = GetRenderBufferManager().GetTempBuffer(size, size, 2, cubeDesc.colorFormat, 0, 0, std::max(cubeDesc.antiAliasing, 1));
    if (temp == nullptr)
    {
        CameraError("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", camera);
        return false;
    }
    const PPtr<RenderTexture> savedTarget = camera.GetTargetTexture();
    const int32_t savedPath = camera.GetRenderingPath();
    const float savedFov = camera.GetFov();
    const float savedAspect = camera.GetAspect();
    const bool savedAutoAspect = camera.GetAutoAspect();
    camera.SetTargetTexture(PPtr<RenderTexture>(temp));
    camera.SetFov(90.0f);
    camera.SetAspect(1.0f);
    const int32_t path = camera.EffectiveRenderingPath();
    if (path != 1 && path != 3)
        camera.SetRenderingPath(1);

    Transform* transform = camera.QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    GfxDevice& device = GetGfxDevice();
    const bool savedBackface = device.GetUserBackfaceMode();
    // The face views mirror the image.
    device.SetUserBackfaceMode(true);
    texture->DiscardContents(true, true);
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        Matrix4x4f rotation = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation.Get(row, column) = kFaceViewRows[face][row][column];
        Matrix4x4f view;
        MultiplyMatrices4x4(rotation, translation, view);
        camera.SetWorldToCameraMatrix(view);
        RenderCameraOnDemand(camera, kCameraRenderActivateTarget, nullptr, 0, &DefaultPerformRender);
        CopyTexture(temp, 0, 0, texture, face, 0);
    }

    device.SetUserBackfaceMode(savedBackface);
    camera.ResetWorldToCameraMatrix();
    camera.SetRenderingPath(savedPath);
    camera.SetFov(savedFov);
    camera.SetAspect(savedAspect);
    if (savedAutoAspect)
        camera.ResetAspect();
    camera.SetTargetTexture(savedTarget);
    GetRenderBufferManager().ReleaseTempBuffer(temp);
    return true;
}

bool CopyCubemapMips(RenderTexture* source, RenderTexture* destination)
{
    if (source == nullptr || destination == nullptr || source->GetDimension() != kCubeRenderDimension || destination->GetDimension() != kCubeRenderDimension)
        return false;
    const int mips = std::min(source->CountMipmaps(), destination->CountMipmaps());
    bool all = true;
    for (int mip = 0; mip < mips; ++mip)
        for (int face = 0; face < 6; ++face)
            all = CopyTexture(source, face, mip, destination, face, mip) && all;
    return all;
}
