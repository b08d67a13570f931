#pragma once
// The internal-call bodies that this library provides, as the rows of InternalCalls.def name them.
// Every body follows the conventions of BindingConventions.h.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"
// Bodies of the script component classes live beside them.
#include "Runtime/Mono/MonoBindings.h"
#include "Runtime/Graphics/GraphicsFormatUtilityBindings.h"

struct Vector3f;
struct Quaternionf;
class Matrix4x4f;
struct Vector2f;
template<class T>
struct KeyframeTpl;
typedef KeyframeTpl<float> KeyframeFloat;

namespace VivovEngineObjectBindings
{
int32_t GetHideFlags(Scripting::ObjectPtr self);
void SetHideFlags(Scripting::ObjectPtr self, int32_t flags);
int32_t GetOffsetOfInstanceIDInCPlusPlusObject();
Scripting::StringPtr GetName(Scripting::ObjectPtr self);
void SetName(Scripting::ObjectPtr self, Scripting::StringPtr name);
Scripting::StringPtr ToString(Scripting::ObjectPtr object);
bool DoesObjectWithInstanceIDExist(int32_t instanceID);
Scripting::ObjectPtr FindObjectFromInstanceID(int32_t instanceID);
} // namespace VivovEngineObjectBindings

namespace BehaviourBindings
{
bool GetEnabled(Scripting::ObjectPtr self);
void SetEnabled(Scripting::ObjectPtr self, bool value);
bool GetIsActiveAndEnabled(Scripting::ObjectPtr self);
} // namespace BehaviourBindings

namespace Application_Bindings
{
bool CanStreamedLevelBeLoaded(Scripting::StringPtr levelName);
bool GetIsPlaying();
Scripting::StringPtr GetVivovVersion();
void SetLogCallbackDefined(bool defined);
int32_t GetStackTraceLogType(int32_t logType);
void SetStackTraceLogType(int32_t logType, int32_t stackTraceType);
} // namespace Application_Bindings

namespace NoAllocHelpersBindings
{
Scripting::ObjectPtr ExtractArrayFromList(Scripting::ObjectPtr list);
} // namespace NoAllocHelpersBindings

namespace GameObjectBindings
{
int32_t GetLayer(Scripting::ObjectPtr self);
void SetLayer(Scripting::ObjectPtr self, int32_t layer);
bool GetActiveSelf(Scripting::ObjectPtr self);
bool GetActiveInHierarchy(Scripting::ObjectPtr self);
void SetActive(Scripting::ObjectPtr self, bool value);
bool GetIsStaticDeprecated(Scripting::ObjectPtr self);
void SetIsStaticDeprecated(Scripting::ObjectPtr self, bool value);
Scripting::StringPtr GetTag(Scripting::ObjectPtr self);
void SetTag(Scripting::ObjectPtr self, Scripting::StringPtr tag);
bool CompareTag(Scripting::ObjectPtr self, Scripting::StringPtr tag);
Scripting::ObjectPtr GetTransform(Scripting::ObjectPtr self);
void GetScene(Scripting::ObjectPtr self, int32_t* scene);
Scripting::ObjectPtr FindGameObjectWithTag(Scripting::StringPtr tag);
Scripting::ObjectPtr FindGameObjectsWithTag(Scripting::StringPtr tag);
Scripting::ObjectPtr Find(Scripting::StringPtr name);
Scripting::ObjectPtr CreatePrimitive(int32_t type);
void Internal_CreateGameObject(Scripting::ObjectPtr self, Scripting::StringPtr name);
} // namespace GameObjectBindings

namespace ComponentBindings
{
Scripting::ObjectPtr GetGameObject(Scripting::ObjectPtr self);
Scripting::ObjectPtr GetTransform(Scripting::ObjectPtr self);
} // namespace ComponentBindings

namespace TransformBindings
{
void GetPosition(Scripting::ObjectPtr self, Vector3f* out);
void SetPosition(Scripting::ObjectPtr self, const Vector3f* value);
void GetLocalPosition(Scripting::ObjectPtr self, Vector3f* out);
void SetLocalPosition(Scripting::ObjectPtr self, const Vector3f* value);
void GetRotation(Scripting::ObjectPtr self, Quaternionf* out);
void SetRotation(Scripting::ObjectPtr self, const Quaternionf* value);
void GetLocalRotation(Scripting::ObjectPtr self, Quaternionf* out);
void SetLocalRotation(Scripting::ObjectPtr self, const Quaternionf* value);
void GetLocalScale(Scripting::ObjectPtr self, Vector3f* out);
void SetLocalScale(Scripting::ObjectPtr self, const Vector3f* value);
void GetLossyScale(Scripting::ObjectPtr self, Vector3f* out);
void GetWorldToLocalMatrix(Scripting::ObjectPtr self, Matrix4x4f* out);
void GetLocalToWorldMatrix(Scripting::ObjectPtr self, Matrix4x4f* out);
void TransformDirection(Scripting::ObjectPtr self, const Vector3f* v, Vector3f* out);
void InverseTransformDirection(Scripting::ObjectPtr self, const Vector3f* v, Vector3f* out);
void TransformPoint(Scripting::ObjectPtr self, const Vector3f* v, Vector3f* out);
void InverseTransformPoint(Scripting::ObjectPtr self, const Vector3f* v, Vector3f* out);
void RotateAround(Scripting::ObjectPtr self, const Vector3f* axis, float angle);
void LookAt(Scripting::ObjectPtr self, const Vector3f* worldPosition, const Vector3f* worldUp);
Scripting::ObjectPtr GetParent(Scripting::ObjectPtr self);
void SetParent(Scripting::ObjectPtr self, Scripting::ObjectPtr parent, bool worldPositionStays);
Scripting::ObjectPtr GetRoot(Scripting::ObjectPtr self);
int32_t GetChildCount(Scripting::ObjectPtr self);
void DetachChildren(Scripting::ObjectPtr self);
void SetAsFirstSibling(Scripting::ObjectPtr self);
void SetAsLastSibling(Scripting::ObjectPtr self);
void SetSiblingIndex(Scripting::ObjectPtr self, int32_t index);
int32_t GetSiblingIndex(Scripting::ObjectPtr self);
Scripting::ObjectPtr FindRelativeTransformWithPath(Scripting::ObjectPtr self, Scripting::StringPtr path, bool activeOnly);
bool IsChildOf(Scripting::ObjectPtr self, Scripting::ObjectPtr parent);
bool GetHasChanged(Scripting::ObjectPtr self);
void SetHasChanged(Scripting::ObjectPtr self, bool changed);
Scripting::ObjectPtr GetChild(Scripting::ObjectPtr self, int32_t index);
int32_t GetHierarchyCapacity(Scripting::ObjectPtr self);
void SetHierarchyCapacity(Scripting::ObjectPtr self, int32_t capacity);
int32_t GetHierarchyCount(Scripting::ObjectPtr self);
} // namespace TransformBindings

namespace TimeBindings
{
int32_t GetFrameCount();
int32_t GetRenderedFrameCount();
float GetDeltaTime();
float GetRealtimeSinceStartup();
float GetSmoothDeltaTime();
float GetTime();
float GetTimeScale();
float GetTimeSinceLevelLoad();
float GetUnscaledDeltaTime();
float GetUnscaledTime();
void SetFixedDeltaTime(float value);
void SetTimeScale(float value);
} // namespace TimeBindings

namespace ProfilerBindings
{
bool GetEnabled();
bool GetSupported();
void SetProfilerEnabled(bool enabled);
int64_t GetMonoHeapSizeLong();
int64_t GetMonoUsedSizeLong();
int64_t GetTotalAllocatedMemoryLong();
int64_t GetTotalReservedMemoryLong();
} // namespace ProfilerBindings

namespace DebugBindings
{
// Drawing of debug lines is accepted and does nothing in the player.
void DrawLine(const void* start, const void* end, const void* color, float duration, bool depthTest);
void Break();
// Debug.isDebugBuild: the build settings' development-build flag, asked through the query the
// player's start-up installs; false while none is installed.
bool GetIsDebugBuild();
void SetIsDebugBuildQuery(bool (*query)());
} // namespace DebugBindings

namespace QuaternionScripting
{
void AngleAxis(float angle, const Vector3f* axis, Quaternionf* out);
void FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out);
void Inverse(const Quaternionf* rotation, Quaternionf* out);
// The interpolations take t before the out rotation, as the script side passes them.
void Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out);
void Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out);
void SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out);
void FromEulerRad(const Vector3f* euler, Quaternionf* out);
void ToEulerRad(const Quaternionf* rotation, Vector3f* out);
void LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* out);
} // namespace QuaternionScripting

namespace VectorScripting
{
void Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out);
void RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta, float maxMagnitudeDelta,
                   Vector3f* out);
} // namespace VectorScripting

namespace MatrixScripting
{
void GetLossyScale(const Matrix4x4f* matrix, Vector3f* out);
void TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* out);
void Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* out);
} // namespace MatrixScripting

namespace BoundsScripting
{
// The script Bounds value: center then extents, six floats.
bool Contains(const float* bounds, const Vector3f* point);
} // namespace BoundsScripting

namespace MathfScripting
{
int32_t NextPowerOfTwo(int32_t value);
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
float PerlinNoise(float x, float y);
} // namespace MathfScripting

namespace AnimationCurveBindings
{
void* Internal_Create(Scripting::ObjectPtr keys);
void Internal_Destroy(void* curve);
bool Internal_Equals(void* a, void* b);
float Evaluate(Scripting::ObjectPtr self, float time);
int32_t AddKey(Scripting::ObjectPtr self, const KeyframeFloat* key);
int32_t GetLength(Scripting::ObjectPtr self);
void SetKeys(Scripting::ObjectPtr self, Scripting::ObjectPtr keys);
void GetKey(Scripting::ObjectPtr self, int32_t index, KeyframeFloat* out);
Scripting::ObjectPtr GetKeys(Scripting::ObjectPtr self);
void SetPreWrapMode(Scripting::ObjectPtr self, int32_t mode);
void SetPostWrapMode(Scripting::ObjectPtr self, int32_t mode);
int32_t GetPreWrapMode(Scripting::ObjectPtr self);
int32_t GetPostWrapMode(Scripting::ObjectPtr self);
} // namespace AnimationCurveBindings

namespace RandomBindings
{
void InitState(int32_t seed);
float GetValue();
float Range(float min, float max);
int32_t RandomRangeInt(int32_t min, int32_t max);
// out: the script Vector2 (two floats).
void GetRandomUnitCircle(float* out);
void GetOnUnitSphere(Vector3f* out);
} // namespace RandomBindings

namespace LayerBindings
{
int32_t NameToLayer(Scripting::StringPtr name);
int32_t SortingLayerNameToID(Scripting::StringPtr name);
int32_t GetSortingLayerValueFromID(int32_t id);
} // namespace LayerBindings

namespace RectOffsetBindings
{
void* InternalCreate();
void InternalDestroy(void* p);
int32_t GetLeft(Scripting::ObjectPtr self);
int32_t GetRight(Scripting::ObjectPtr self);
int32_t GetTop(Scripting::ObjectPtr self);
int32_t GetBottom(Scripting::ObjectPtr self);
void SetLeft(Scripting::ObjectPtr self, int32_t v);
void SetRight(Scripting::ObjectPtr self, int32_t v);
void SetTop(Scripting::ObjectPtr self, int32_t v);
void SetBottom(Scripting::ObjectPtr self, int32_t v);
int32_t GetHorizontal(Scripting::ObjectPtr self);
int32_t GetVertical(Scripting::ObjectPtr self);
// rect / out: the script Rect (x, y, width, height).
void Add(Scripting::ObjectPtr self, const float* rect, float* out);
void Remove(Scripting::ObjectPtr self, const float* rect, float* out);
} // namespace RectOffsetBindings

namespace DebugLogHandlerBindings
{
// Log mode flags of a script log type (0 Error, 1 Assert, 2 Warning, 3 Log, 4 Exception), always
// marked as coming from script code.
uint32_t ModeForScriptLogType(int32_t logType);
void Internal_Log(int32_t logType, Scripting::StringPtr message, Scripting::ObjectPtr context);
void Internal_LogException(Scripting::ObjectPtr exception, Scripting::ObjectPtr context);
} // namespace DebugLogHandlerBindings

namespace VivovLogWriterBindings
{
void WriteStringToVivovLogImpl(Scripting::StringPtr text);
} // namespace VivovLogWriterBindings

namespace InputBindings
{
bool GetKeyInt(int32_t key);
bool GetKeyDownInt(int32_t key);
bool GetKeyUpInt(int32_t key);
bool GetMouseButton(int32_t button);
bool GetMouseButtonDown(int32_t button);
bool GetMouseButtonUp(int32_t button);
bool GetAnyKeyDown();
float GetAxis(Scripting::StringPtr name);
float GetAxisRaw(Scripting::StringPtr name);
bool GetButton(Scripting::StringPtr name);
bool GetButtonDown(Scripting::StringPtr name);
bool GetButtonUp(Scripting::StringPtr name);
void GetMousePosition(Vector3f* out);
void GetMouseScrollDelta(Vector2f* out);
void GetCompositionCursorPos(Vector2f* out);
void SetCompositionCursorPos(const Vector2f* value);
int32_t GetIMECompositionMode();
void SetIMECompositionMode(int32_t mode);
Scripting::StringPtr GetInputString();
Scripting::StringPtr GetCompositionString();
bool GetTouchSupported();
bool GetMousePresent();
} // namespace InputBindings

namespace Gradient_Bindings
{
void* Init();
void Cleanup(void* gradient);
bool Internal_Equals(void* a, void* b);
} // namespace Gradient_Bindings
