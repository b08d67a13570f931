// Registration of the line and trail renderers: their classes, transfers, name conversions, node
// fill, transform updates, per-camera geometry preparation, animated width access, and their script
// calls.

#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TransferRegistries.h"
#include "Runtime/Transform/Transform.h"

void FillLineRendererNodes(RenderNodeCursor& cursor);
void FillLineRendererNodesJob(RenderNodeCursor& cursor);
void FillTrailRendererNodes(RenderNodeCursor& cursor);
void FillTrailRendererNodesJob(RenderNodeCursor& cursor);
void InstallLineBufferCallbacks();
void RegisterTrailAddPointSystem();
void UnregisterTrailAddPointSystem();

namespace
{
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

// Once per camera render, for the renderers the cull found visible.
void PrepareVisibleLines(const std::vector<BaseRenderer*>& renderers, void*)
{
    if (Camera* camera = CurrentCamera())
        LineRenderer::PrepareGeometry(renderers.data(), static_cast<int>(renderers.size()), CameraLineFrame(*camera), true);
}

void PrepareVisibleTrails(const std::vector<BaseRenderer*>& renderers, void*)
{
    if (Camera* camera = CurrentCamera())
        TrailRenderer::PrepareGeometry(renderers.data(), static_cast<int>(renderers.size()), CameraLineFrame(*camera), true);
}

// One renderer outside a scene cull.
void PrepareOneLine(void*, BaseRenderer* const* renderers, int count, Camera* camera)
{
    if (camera != nullptr)
        LineRenderer::PrepareGeometry(renderers, count, CameraLineFrame(*camera), false);
}

void PrepareOneTrail(void*, BaseRenderer* const* renderers, int count, Camera* camera)
{
    if (camera != nullptr)
        TrailRenderer::PrepareGeometry(renderers, count, CameraLineFrame(*camera), false);
}

LineParametersHolder* HolderOf(Object* o)
{
    if (o == nullptr)
        return nullptr;
    if (o->Is<LineRenderer>())
        return static_cast<LineRenderer*>(o);
    if (o->Is<TrailRenderer>())
        return static_cast<TrailRenderer*>(o);
    return nullptr;
}

void InstallWidthAccess()
{
    RendererAnimationAccess& access = GetRendererAnimationAccess();
    access.widthMultiplier = [](Object* o) {
        LineParametersHolder* h = HolderOf(o);
        return h != nullptr ? GetWidthMultiplierForBinding(*h) : 0.0f;
    };
    access.setWidthMultiplier = [](Object* o, float value) {
        if (LineParametersHolder* h = HolderOf(o))
            SetWidthMultiplierForBinding(*h, value);
    };
}
} // namespace

void LineRenderer::InitializeClass()
{
    RegisterAllowedNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterRenderNodeCallbacks(kRendererLine, &FillLineRendererNodes, &FillLineRendererNodesJob);
    GetRendererUpdateRegistry().RegisterType(kRendererLine, [](const RendererUpdateJob& job, Renderer& r, uint64_t) {
        LineRenderer::UpdateTransform(r, job.updateCount);
    });
    RegisterVisibleRendererTypeCallback(kRendererLine, &PrepareVisibleLines);
    RegisterRendererTypeCallback(kRendererLine, &PrepareOneLine, nullptr);
    InstallLineBufferCallbacks();
    InstallWidthAccess();
}

void LineRenderer::CleanupClass()
{
    UnregisterVisibleRendererTypeCallback(kRendererLine, &PrepareVisibleLines);
    UnregisterRendererTypeCallback(kRendererLine, &PrepareOneLine, nullptr);
}

void TrailRenderer::InitializeClass()
{
    RegisterTrailAddPointSystem();
    RegisterRenderNodeCallbacks(kRendererTrail, &FillTrailRendererNodes, &FillTrailRendererNodesJob);
    GetRendererUpdateRegistry().RegisterType(kRendererTrail, [](const RendererUpdateJob& job, Renderer& r, uint64_t) {
        TrailRenderer::UpdateTransform(r, job.updateCount);
    });
    RegisterVisibleRendererTypeCallback(kRendererTrail, &PrepareVisibleTrails);
    RegisterRendererTypeCallback(kRendererTrail, &PrepareOneTrail, nullptr);
    InstallLineBufferCallbacks();
    InstallWidthAccess();
}

void TrailRenderer::CleanupClass()
{
    UnregisterVisibleRendererTypeCallback(kRendererTrail, &PrepareVisibleTrails);
    UnregisterRendererTypeCallback(kRendererTrail, &PrepareOneTrail, nullptr);
    UnregisterTrailAddPointSystem();
}

void BindLineRendererClasses()
{
    NativeClassBinding line;
    line.factory = &ProduceNativeObject<LineRenderer>;
    line.size = sizeof(LineRenderer);
    line.callbacks.staticInitialize = &LineRenderer::InitializeClass;
    line.callbacks.cleanup = &LineRenderer::CleanupClass;
    BindNativeClass(NativeType::LineRenderer, line);
    RegisterObjectTransfer<LineRenderer>();

    NativeClassBinding trail;
    trail.factory = &ProduceNativeObject<TrailRenderer>;
    trail.size = sizeof(TrailRenderer);
    trail.callbacks.staticInitialize = &TrailRenderer::InitializeClass;
    trail.callbacks.cleanup = &TrailRenderer::CleanupClass;
    BindNativeClass(NativeType::TrailRenderer, trail);
    RegisterObjectTransfer<TrailRenderer>();
}

void RegisterLineRendererModule()
{
    AddPlayerModuleClassBinder(&BindLineRendererClasses);
}

// ---- script calls ----

namespace
{
using Scripting::ArrayPtr;
using Scripting::ObjectPtr;

LineRenderer* Line(ObjectPtr self) { return GetSelfOrRaise<LineRenderer>(self); }
TrailRenderer* Trail(ObjectPtr self) { return GetSelfOrRaise<TrailRenderer>(self); }

int32_t LineGetPositionCount(ObjectPtr self) { return Line(self)->GetPositionCount(); }
void LineSetPositionCount(ObjectPtr self, int32_t n) { Line(self)->SetPositionsCount(n); }
void LineSetPosition(ObjectPtr self, int32_t i, const Vector3f* p) { Line(self)->SetPosition(i, *p); }
void LineGetPosition(ObjectPtr self, int32_t i, Vector3f* out) { *out = Line(self)->GetPosition(i); }
void LineSetPositions(ObjectPtr self, ArrayPtr positions)
{
    LineRenderer* r = Line(self);
    if (positions == nullptr)
        RaiseScriptingException(CreateArgumentNullException("positions"));
    const uint32_t n = GetScriptingArrayLength(positions);
    const Vector3f* first = n != 0 ? static_cast<const Vector3f*>(ScriptingArrayElementPtr(positions, 0, sizeof(Vector3f))) : nullptr;
    r->SetPositions(first, n);
}
bool LineGetUseWorldSpace(ObjectPtr self) { return Line(self)->GetUseWorldSpace(); }
void LineSetUseWorldSpace(ObjectPtr self, bool on) { Line(self)->SetUseWorldSpace(on); }
bool LineGetLoop(ObjectPtr self) { return Line(self)->GetLoop(); }
void LineSetLoop(ObjectPtr self, bool on) { Line(self)->SetLoop(on); }
void LineSetStartWidth(ObjectPtr self, float w) { Line(self)->UnsharedParameters().SetStartWidth(w); }
void LineSetEndWidth(ObjectPtr self, float w) { Line(self)->UnsharedParameters().SetEndWidth(w); }
float LineGetWidthMultiplier(ObjectPtr self) { return Line(self)->GetParameters().widthMultiplier; }
void LineSetWidthMultiplier(ObjectPtr self, float w) { Line(self)->UnsharedParameters().widthMultiplier = w; }
int32_t LineGetCorners(ObjectPtr self) { return Line(self)->GetParameters().numCornerVertices; }
void LineSetCorners(ObjectPtr self, int32_t n) { Line(self)->UnsharedParameters().numCornerVertices = n; }
int32_t LineGetCaps(ObjectPtr self) { return Line(self)->GetParameters().numCapVertices; }
void LineSetCaps(ObjectPtr self, int32_t n) { Line(self)->UnsharedParameters().numCapVertices = n; }
bool LineGetLighting(ObjectPtr self) { return Line(self)->GetParameters().generateLightingData; }
void LineSetLighting(ObjectPtr self, bool on) { Line(self)->UnsharedParameters().generateLightingData = on; }
int32_t LineGetTextureMode(ObjectPtr self) { return Line(self)->GetParameters().textureMode; }
void LineSetTextureMode(ObjectPtr self, int32_t m) { Line(self)->UnsharedParameters().textureMode = m; }
int32_t LineGetAlignment(ObjectPtr self) { return Line(self)->GetParameters().alignment; }
void LineSetAlignment(ObjectPtr self, int32_t a) { Line(self)->UnsharedParameters().alignment = a; }
void LineGetStartColor(ObjectPtr self, ColorRGBAf* out) { *out = Line(self)->GetParameters().GetStartColor(); }
void LineSetStartColor(ObjectPtr self, const ColorRGBAf* c) { Line(self)->UnsharedParameters().SetStartColor(*c); }
void LineSetEndColor(ObjectPtr self, const ColorRGBAf* c) { Line(self)->UnsharedParameters().SetEndColor(*c); }
ObjectPtr LineGetWidthCurveCopy(ObjectPtr self)
{
    LineRenderer* r = Line(self);
    Scripting::ClassPtr klass = FindScriptingClass(kCoreModuleAssembly, "VivovEngine", "AnimationCurve");
    if (klass == nullptr)
        return nullptr;
    ObjectPtr wrapper = ScriptingObjectNew(klass);
    AnimationCurve* copy = AnimationCurve_Internal_Create(nullptr, 0);
    *copy = r->GetParameters().widthCurve;
    SetNativePtrOnScriptingWrapper(wrapper, copy);
    return wrapper;
}
void LineSetWidthCurve(ObjectPtr self, ObjectPtr curve)
{
    LineRenderer* r = Line(self);
    const AnimationCurve* native = curve != nullptr ? static_cast<const AnimationCurve*>(GetNativePtrFromScriptingWrapper(curve)) : nullptr;
    if (native == nullptr)
        RaiseScriptingException(CreateArgumentNullException("curve"));
    r->UnsharedParameters().widthCurve = *native;
}

void TrailSetTime(ObjectPtr self, float t) { Trail(self)->SetTime(t); }
float TrailGetStartWidth(ObjectPtr self) { return Trail(self)->m_Parameters->GetStartWidth(); }
void TrailSetStartWidth(ObjectPtr self, float w) { Trail(self)->UnsharedParameters().SetStartWidth(w); }
float TrailGetEndWidth(ObjectPtr self) { return Trail(self)->m_Parameters->GetEndWidth(); }
void TrailSetEndWidth(ObjectPtr self, float w) { Trail(self)->UnsharedParameters().SetEndWidth(w); }
void TrailClear(ObjectPtr self) { Trail(self)->Clear(); }
} // namespace

void RegisterLineRendererInternalCalls()
{
#define LINE_ICALL(name, function) AddInternalCall("VivovEngine.LineRenderer::" name, reinterpret_cast<const void*>(&function))
    LINE_ICALL("set_startWidth", LineSetStartWidth);
    LINE_ICALL("set_endWidth", LineSetEndWidth);
    LINE_ICALL("get_widthMultiplier", LineGetWidthMultiplier);
    LINE_ICALL("set_widthMultiplier", LineSetWidthMultiplier);
    LINE_ICALL("get_numCornerVertices", LineGetCorners);
    LINE_ICALL("set_numCornerVertices", LineSetCorners);
    LINE_ICALL("get_numCapVertices", LineGetCaps);
    LINE_ICALL("set_numCapVertices", LineSetCaps);
    LINE_ICALL("get_useWorldSpace", LineGetUseWorldSpace);
    LINE_ICALL("set_useWorldSpace", LineSetUseWorldSpace);
    LINE_ICALL("get_loop", LineGetLoop);
    LINE_ICALL("set_loop", LineSetLoop);
    LINE_ICALL("get_startColor_Injected", LineGetStartColor);
    LINE_ICALL("set_startColor_Injected", LineSetStartColor);
    LINE_ICALL("set_endColor_Injected", LineSetEndColor);
    LINE_ICALL("get_positionCount", LineGetPositionCount);
    LINE_ICALL("set_positionCount", LineSetPositionCount);
    LINE_ICALL("SetPosition_Injected", LineSetPosition);
    LINE_ICALL("GetPosition_Injected", LineGetPosition);
    LINE_ICALL("get_generateLightingData", LineGetLighting);
    LINE_ICALL("set_generateLightingData", LineSetLighting);
    LINE_ICALL("get_textureMode", LineGetTextureMode);
    LINE_ICALL("set_textureMode", LineSetTextureMode);
    LINE_ICALL("get_alignment", LineGetAlignment);
    LINE_ICALL("set_alignment", LineSetAlignment);
    LINE_ICALL("GetWidthCurveCopy", LineGetWidthCurveCopy);
    LINE_ICALL("SetWidthCurve", LineSetWidthCurve);
    LINE_ICALL("SetPositions", LineSetPositions);
#undef LINE_ICALL
#define TRAIL_ICALL(name, function) AddInternalCall("VivovEngine.TrailRenderer::" name, reinterpret_cast<const void*>(&function))
    TRAIL_ICALL("set_time", TrailSetTime);
    TRAIL_ICALL("get_startWidth", TrailGetStartWidth);
    TRAIL_ICALL("set_startWidth", TrailSetStartWidth);
    TRAIL_ICALL("get_endWidth", TrailGetEndWidth);
    TRAIL_ICALL("set_endWidth", TrailSetEndWidth);
    TRAIL_ICALL("Clear", TrailClear);
#undef TRAIL_ICALL
}
