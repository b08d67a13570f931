// The script calls of render textures, render targets, texture copies, the material pass and the
// immediate-mode GL class: the script-facing checks live here, the work in the render texture unit
// and the device.

#include "Runtime/Graphics/bindings/GraphicsBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The pass last set by Material.SetPass: its shader and the vertex channels it reads (-1: none).
int32_t g_PassShaderID = 0;
int32_t g_PassChannels = -1;

// The GL matrix stacks: world, view, projection, then stereo kinds 0, 1 and 4 of eyes 0 and 1.
MatrixStack& Stack(int index)
{
    static MatrixStack stacks[9];
    return stacks[index];
}
const int kStereoKinds[3] = {0, 1, 4};
} // namespace

namespace GraphicsScripting
{
using Scripting::ObjectPtr;

int32_t GetMaxDrawMeshInstanceCount()
{
    return 1023;
}

void SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

const char* CheckBuffers(int count, const ScriptRenderBuffer* colors, const ScriptRenderBuffer& depth)
{
    if (count == 0)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    if (depth.surface == nullptr)
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    const bool depthFromScreen = static_cast<RenderSurfaceBase*>(depth.surface)->isBackBuffer != 0;
    for (int i = 0; i < count && i < 8; ++i)
    {
        const RenderSurfaceBase* s = static_cast<RenderSurfaceBase*>(colors[i].surface);
        if (s == nullptr)
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        const RenderSurfaceBase* first = static_cast<RenderSurfaceBase*>(colors[0].surface);
        if (s->isBackBuffer != first->isBackBuffer)
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
        if (s->isBackBuffer && !depthFromScreen)
            return "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture";
        if (!s->isBackBuffer && depthFromScreen)
            return "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
    }
    return nullptr;
}

void SetRTSimple(const ScriptRenderBuffer* color, const ScriptRenderBuffer* depth, int32_t mipLevel, int32_t face, int32_t depthSlice)
{
    if (!IsGfxDevice())
        return;
    if (const char* problem = CheckBuffers(1, color, *depth))
        RaiseArgumentException("%s", problem);
    RenderSurfaceBase* c = static_cast<RenderSurfaceBase*>(color->surface);
    RenderSurfaceBase* d = static_cast<RenderSurfaceBase*>(depth->surface);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.colors[0] = c;
    setup.colorLoad[0] = c->loadAction;
    setup.colorStore[0] = c->storeAction;
    c->loadAction = c->storeAction = 0;
    setup.depth = d;
    setup.depthLoad = d->loadAction;
    setup.depthStore = d->storeAction;
    d->loadAction = d->storeAction = 0;
    if ((c->flags & kSurfaceMemoryless) && (setup.colorLoad[0] == 0 || setup.colorStore[0] == 0))
        RaiseArgumentException("Memoryless color RenderBuffer with index %d can't be used with load/store action.", 0);
    if ((d->flags & kSurfaceMemoryless) && (setup.depthLoad == 0 || setup.depthStore == 0))
        RaiseArgumentException("%s", "Memoryless depth RenderBuffer can't be used with load/store action.");
    setup.mipLevel = mipLevel;
    setup.cubeFace = face;
    setup.depthSlice = depthSlice;
    Object* owner = color->instanceID != 0 ? Object::IDToPointerMaybeThreaded(color->instanceID, false) : nullptr;
    RenderTexture* texture = owner != nullptr && owner->Is<RenderTexture>() ? static_cast<RenderTexture*>(owner) : nullptr;
    ApplyRenderTargetSetup(setup, &texture, texture != nullptr ? 1 : 0, 0);
}

bool CopyTextureFull(ObjectPtr source, ObjectPtr destination)
{
    Object* s = GetCachedPtrFromScriptingWrapper(source);
    Object* d = GetCachedPtrFromScriptingWrapper(destination);
    return CopyTexture(s != nullptr && s->Is<Texture>() ? static_cast<Texture*>(s) : nullptr,
                       d != nullptr && d->Is<Texture>() ? static_cast<Texture*>(d) : nullptr);
}
} // namespace GraphicsScripting

namespace GLScripting
{
int TopologyForMode(int32_t mode)
{
    switch (mode)
    {
        case 1: return 3;
        case 2: return 4;
        case 4: return 0;
        case 5: return 1;
        case 7: return 2;
        default: return -1;
    }
}

void Begin(int32_t mode)
{
    const int topology = TopologyForMode(mode);
    if (topology < 0)
        RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
    if (IsGfxDevice())
        GetGfxDevice().ImmediateBegin(topology, static_cast<uint32_t>(g_PassChannels));
}

void End()
{
    if (!IsGfxDevice())
        return;
    if (g_PassChannels == -1)
    {
        ErrorString("GL.End requires material.SetPass before!");
        return;
    }
    GetGfxDevice().ImmediateEnd();
}

void Vertex3(float x, float y, float z)
{
    if (IsGfxDevice())
        GetGfxDevice().ImmediateVertex(x, y, z);
}

void TexCoord3(float x, float y, float z)
{
    if (IsGfxDevice())
        GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}

void ImmediateColor(float r, float g, float b, float a)
{
    if (IsGfxDevice())
        GetGfxDevice().ImmediateColor(r, g, b, a);
}

void Clear(bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    uint32_t flags = clearColor ? 1u : 0u;
    if (clearDepth)
        flags |= 2u | 4u;
    PassStateContext* context = GetPassStateContextPtr();
    if (context == nullptr)
        return;
    const float rgba[4] = {color->r, color->g, color->b, color->a};
    ClearRenderTarget(flags, rgba, depth, 0, *context);
}

void PushMatrix()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    Stack(0).Push(device.GetWorldMatrix());
    Stack(1).Push(device.GetViewMatrix());
    Stack(2).Push(device.GetProjectionMatrix());
    if (device.GetSinglePassStereo() != 0)
        for (int eye = 0; eye < 2; ++eye)
            for (int k = 0; k < 3; ++k)
            {
                Matrix4x4f m;
                device.GetStereoMatrix(eye, kStereoKinds[k], m);
                Stack(3 + eye * 3 + k).Push(m);
            }
}

void PopMatrix()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int i = 0; i < 3; ++i)
        Stack(i).Pop();
    device.SetProjectionMatrix(Stack(2).Top());
    device.SetViewMatrix(Stack(1).Top());
    device.SetWorldMatrix(Stack(0).Top());
    if (device.GetSinglePassStereo() != 0)
        for (int eye = 0; eye < 2; ++eye)
            for (int k = 0; k < 3; ++k)
            {
                MatrixStack& stack = Stack(3 + eye * 3 + k);
                stack.Pop();
                device.SetStereoMatrix(eye, kStereoKinds[k], stack.Top());
            }
}

void LoadOrtho()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f ortho, identity;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    if (device.GetSinglePassStereo() != 0)
        for (int eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, 0, device.GetProjectionMatrix());
            device.SetStereoMatrix(eye, 1, identity);
            device.SetStereoMatrix(eye, 4, identity);
        }
}

void LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(*matrix);
    device.UpdateViewProjectionMatrix();
    if (device.GetSinglePassStereo() != 0)
        for (int eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, 0, *matrix);
            device.UpdateStereoViewProjection(eye);
        }
}
} // namespace GLScripting

namespace MaterialScripting
{
bool SetPass(Scripting::ObjectPtr self, int32_t pass)
{
    Material* material = GetSelfOrRaise<Material>(self);
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int passCount = runtime != nullptr && !runtime->subShaders.empty() ? static_cast<int>(runtime->subShaders[0]->passes.size()) : 0;
    if (pass < 0 || pass >= passCount)
    {
        ErrorString(FormatString("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material->GetName(),
                                 passCount)
                        .c_str());
        return false;
    }
    PassStateContext* context = GetPassStateContextPtr();
    if (context == nullptr)
        return false;
    g_PassShaderID = shader->GetInstanceID();
    g_PassChannels = material->ApplyPass(*runtime->subShaders[0]->passes[static_cast<size_t>(pass)], *context, shader, pass);
    return g_PassChannels != -1;
}
} // namespace MaterialScripting

namespace RenderTextureScripting
{
using Scripting::ObjectPtr;

RenderTexture* Self(ObjectPtr self)
{
    return GetSelfOrRaise<RenderTexture>(self);
}

int32_t GetWidth(ObjectPtr self) { return Self(self)->GetDesc().width; }
int32_t GetHeight(ObjectPtr self) { return Self(self)->GetDesc().height; }
void SetWidth(ObjectPtr self, int32_t v) { Self(self)->SetWidth(v); }
void SetHeight(ObjectPtr self, int32_t v) { Self(self)->SetHeight(v); }
void SetFormat(ObjectPtr self, int32_t v) { Self(self)->SetColorFormat(v); }
void SetAntiAliasing(ObjectPtr self, int32_t v) { Self(self)->SetAntiAliasing(v); }
void SetDepth(ObjectPtr self, int32_t bits) { Self(self)->SetDepthFormat(DepthBitsToDepthFormat(bits)); }
void SetSRGBReadWrite(ObjectPtr self, bool on) { Self(self)->SetSRGBReadWrite(on); }
void Release(ObjectPtr self) { Self(self)->Release(); }

void SetActive(ObjectPtr texture)
{
    Object* o = GetCachedPtrFromScriptingWrapper(texture);
    RenderTexture::SetActive(o != nullptr && o->Is<RenderTexture>() ? static_cast<RenderTexture*>(o) : nullptr, 0, -1, 0, 0);
}

void Create(ObjectPtr script)
{
    auto* t = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (t == nullptr)
        return;
    t->SetCreationFlag(kRTFlagCreatedFromScript, true);
    t->Reset();
    ConnectScriptingWrapperToObject(script, t);
    t->AwakeAfterLoad(4);
}

void GetBuffer(ObjectPtr self, ScriptRenderBuffer* out, bool color)
{
    Object* o = GetCachedPtrFromScriptingWrapper(self);
    *out = ScriptRenderBuffer();
    if (o == nullptr || !o->Is<RenderTexture>())
        return;
    RenderTexture* t = static_cast<RenderTexture*>(o);
    t->Create();
    out->instanceID = t->GetInstanceID();
    out->surface = color ? t->GetColorSurface() : t->GetDepthSurface();
}
void GetColorBuffer(ObjectPtr self, ScriptRenderBuffer* out) { GetBuffer(self, out, true); }
void GetDepthBuffer(ObjectPtr self, ScriptRenderBuffer* out) { GetBuffer(self, out, false); }
void GetDescriptor(ObjectPtr self, RenderTextureDesc* out) { *out = Self(self)->GetDesc(); }
void SetDescriptor(ObjectPtr self, const RenderTextureDesc* desc) { Self(self)->SetRenderTextureDescFromScript(*desc); }
} // namespace RenderTextureScripting

int32_t GetRememberedPassChannels()
{
    return g_PassChannels;
}

void SetRememberedPassChannels(int32_t channels)
{
    g_PassChannels = channels;
}

void RegisterGraphicsInternalCalls()
{
#define GFX_ICALL(name, function) AddInternalCall("VivovEngine." name, reinterpret_cast<const void*>(&function))
    GFX_ICALL("Graphics::Internal_GetMaxDrawMeshInstanceCount", GraphicsScripting::GetMaxDrawMeshInstanceCount);
    GFX_ICALL("Graphics::Internal_SetNullRT", GraphicsScripting::SetNullRT);
    GFX_ICALL("Graphics::Internal_SetRTSimple_Injected", GraphicsScripting::SetRTSimple);
    GFX_ICALL("Graphics::CopyTexture_Full", GraphicsScripting::CopyTextureFull);
    GFX_ICALL("GL::Begin", GLScripting::Begin);
    GFX_ICALL("GL::End", GLScripting::End);
    GFX_ICALL("GL::Vertex3", GLScripting::Vertex3);
    GFX_ICALL("GL::TexCoord3", GLScripting::TexCoord3);
    GFX_ICALL("GL::ImmediateColor", GLScripting::ImmediateColor);
    GFX_ICALL("GL::GLClear_Injected", GLScripting::Clear);
    GFX_ICALL("GL::PushMatrix", GLScripting::PushMatrix);
    GFX_ICALL("GL::PopMatrix", GLScripting::PopMatrix);
    GFX_ICALL("GL::LoadOrtho", GLScripting::LoadOrtho);
    GFX_ICALL("GL::LoadProjectionMatrix_Injected", GLScripting::LoadProjectionMatrix);
    GFX_ICALL("Material::SetPass", MaterialScripting::SetPass);
    GFX_ICALL("RenderTexture::get_width", RenderTextureScripting::GetWidth);
    GFX_ICALL("RenderTexture::get_height", RenderTextureScripting::GetHeight);
    GFX_ICALL("RenderTexture::set_width", RenderTextureScripting::SetWidth);
    GFX_ICALL("RenderTexture::set_height", RenderTextureScripting::SetHeight);
    GFX_ICALL("RenderTexture::set_format", RenderTextureScripting::SetFormat);
    GFX_ICALL("RenderTexture::set_antiAliasing", RenderTextureScripting::SetAntiAliasing);
    GFX_ICALL("RenderTexture::set_depth", RenderTextureScripting::SetDepth);
    GFX_ICALL("RenderTexture::SetSRGBReadWrite", RenderTextureScripting::SetSRGBReadWrite);
    GFX_ICALL("RenderTexture::Release", RenderTextureScripting::Release);
    GFX_ICALL("RenderTexture::SetActive", RenderTextureScripting::SetActive);
    GFX_ICALL("RenderTexture::Internal_Create", RenderTextureScripting::Create);
    GFX_ICALL("RenderTexture::GetColorBuffer_Injected", RenderTextureScripting::GetColorBuffer);
    GFX_ICALL("RenderTexture::GetDepthBuffer_Injected", RenderTextureScripting::GetDepthBuffer);
    GFX_ICALL("RenderTexture::GetDescriptor_Injected", RenderTextureScripting::GetDescriptor);
    GFX_ICALL("RenderTexture::SetRenderTextureDescriptor_Injected", RenderTextureScripting::SetDescriptor);
#undef GFX_ICALL
}
