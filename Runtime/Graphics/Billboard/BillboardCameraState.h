#pragma once
// Per-camera shader state for billboards: three built-in vectors that turn billboards towards the
// camera, and the keyword "BILLBOARD_FACE_CAMERA_POS". A scoped state saves what it changes and puts
// it back when it goes away.

#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// The property names and keyword, made once at start-up (before: -1).
struct BillboardShaderNames
{
    int32_t tangent = -1, normal = -1, cameraParams = -1, info = -1, size = -1, imageTexCoords = -1;
    ShaderKeyword faceCameraPosition = -1;
    // Built-in vector slots of the normal, tangent and camera parameters.
    int normalSlot = -1, tangentSlot = -1, cameraParamsSlot = -1;
};
const BillboardShaderNames& GetBillboardShaderNames();
// Idempotent: what could not be made yet (registries absent) is tried again on the next call.
void InitializeBillboardShaderNames();

class BillboardCameraState
{
public:
    BillboardCameraState(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
    ~BillboardCameraState();
    BillboardCameraState(const BillboardCameraState&) = delete;
    BillboardCameraState& operator=(const BillboardCameraState&) = delete;

    // Returns the camera's rotation angle about the up axis, in [0, 2 pi).
    float Apply(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Values;
    bool m_SavedKeyword = false;
    BuiltinVectorValue m_Saved[3];
    bool m_Changed = false;
};
