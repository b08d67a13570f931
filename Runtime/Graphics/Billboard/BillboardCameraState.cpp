#include "Runtime/Graphics/Billboard/BillboardCameraState.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
BillboardShaderNames g_BillboardNames;

int BuiltinVectorSlot(const char* name)
{
    int index = -1;
    if (BuiltinShaderParamNamesExist())
        FindBuiltinVectorParam(name, &index);
    return index;
}
} // namespace

const BillboardShaderNames& GetBillboardShaderNames()
{
    return g_BillboardNames;
}

void InitializeBillboardShaderNames()
{
    BillboardShaderNames& n = g_BillboardNames;
    if (n.faceCameraPosition >= 0 && n.tangent >= 0 && n.normalSlot >= 0)
        return;
    if (PropertyNameRegistryExists())
    {
        n.tangent = ShaderPropertyToID("vivov_BillboardTangent");
        n.normal = ShaderPropertyToID("vivov_BillboardNormal");
        n.cameraParams = ShaderPropertyToID("vivov_BillboardCameraParams");
        n.info = ShaderPropertyToID("vivov_BillboardInfo");
        n.size = ShaderPropertyToID("vivov_BillboardSize");
        n.imageTexCoords = ShaderPropertyToID("vivov_BillboardImageTexCoords");
    }
    if (ShaderKeywordMap::IsInitialized())
        n.faceCameraPosition = ShaderKeywordMap::Create("BILLBOARD_FACE_CAMERA_POS", 6);
    n.normalSlot = BuiltinVectorSlot("vivov_BillboardNormal");
    n.tangentSlot = BuiltinVectorSlot("vivov_BillboardTangent");
    n.cameraParamsSlot = BuiltinVectorSlot("vivov_BillboardCameraParams");
}

BillboardCameraState::BillboardCameraState(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values)
    : m_Keywords(keywords), m_Values(values)
{
}

BillboardCameraState::~BillboardCameraState()
{
    if (!m_Changed)
        return;
    const BillboardShaderNames& n = g_BillboardNames;
    if (m_SavedKeyword)
        m_Keywords.Enable(n.faceCameraPosition);
    else
        m_Keywords.Disable(n.faceCameraPosition);
    const int slots[3] = {n.normalSlot, n.tangentSlot, n.cameraParamsSlot};
    for (int i = 0; i < 3; ++i)
        if (slots[i] >= 0)
            m_Values.SetVector(slots[i], m_Saved[i]);
}

float BillboardCameraState::Apply(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition)
{
    const BillboardShaderNames& n = g_BillboardNames;
    const int slots[3] = {n.normalSlot, n.tangentSlot, n.cameraParamsSlot};
    if (!m_Changed)
    {
        m_SavedKeyword = m_Keywords.IsEnabled(n.faceCameraPosition);
        for (int i = 0; i < 3; ++i)
            if (slots[i] >= 0)
                m_Saved[i] = m_Values.vectors[slots[i]];
    }
    if (faceCameraPosition)
        m_Keywords.Enable(n.faceCameraPosition);
    else
        m_Keywords.Disable(n.faceCameraPosition);

    // The view matrix's third row is the camera's z axis in world space, its first row the x axis.
    const Vector3f z(viewMatrix.Get(2, 0), viewMatrix.Get(2, 1), viewMatrix.Get(2, 2));
    const Vector3f x(viewMatrix.Get(0, 0), viewMatrix.Get(0, 1), viewMatrix.Get(0, 2));
    const Vector3f up(0.0f, 1.0f, 0.0f);
    Vector3f t = Cross(z, up);
    if (SqrMagnitude(t) <= 1e-6f)
        t = x;
    else
        t = Normalize(t);
    const Vector3f normal = Normalize(Cross(up, t));
    float angle = std::atan2(-t.x, t.z);
    if (angle < 0.0f)
        angle += 6.2831853f;
    if (n.normalSlot >= 0)
        m_Values.SetVector(n.normalSlot, BuiltinVectorValue{normal.x, normal.y, normal.z, 0.0f});
    if (n.tangentSlot >= 0)
        m_Values.SetVector(n.tangentSlot, BuiltinVectorValue{t.x, t.y, t.z, 0.0f});
    if (n.cameraParamsSlot >= 0)
        m_Values.SetVector(n.cameraParamsSlot, BuiltinVectorValue{cameraPosition.x, cameraPosition.y, cameraPosition.z, angle});
    m_Changed = true;
    return angle;
}
