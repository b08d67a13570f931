// Bodies of the AnimationCurve internal calls. A script curve owns a native curve through its
// first field; the keys cross the bridge as arrays of the 28-byte "Keyframe" value.

#include <cstring>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallBodies.h"

using namespace Scripting;

namespace
{
AnimationCurve* CurveSelf(ObjectPtr self)
{
    return GetNativeSelfOrRaise<AnimationCurve>(self);
}

const KeyframeFloat* KeysOf(ArrayPtr keys)
{
    return keys != nullptr ? static_cast<const KeyframeFloat*>(ScriptingArrayElementPtr(keys, 0, sizeof(KeyframeFloat)))
                           : nullptr;
}
} // namespace

namespace AnimationCurveBindings
{
void* Internal_Create(ObjectPtr keys)
{
    ArrayPtr array = static_cast<ArrayPtr>(keys);
    return AnimationCurve_Internal_Create(KeysOf(array), static_cast<int>(GetScriptingArrayLength(array)));
}

void Internal_Destroy(void* curve)
{
    AnimationCurve_Internal_Destroy(static_cast<AnimationCurve*>(curve));
}

bool Internal_Equals(void* a, void* b)
{
    return AnimationCurve_Internal_Equals(static_cast<const AnimationCurve*>(a), static_cast<const AnimationCurve*>(b));
}

float Evaluate(ObjectPtr self, float time)
{
    return CurveSelf(self)->Evaluate(time);
}

int32_t AddKey(ObjectPtr self, const KeyframeFloat* key)
{
    return CurveSelf(self)->AddKey(*key);
}

int32_t GetLength(ObjectPtr self)
{
    return CurveSelf(self)->GetKeyCount();
}

void SetKeys(ObjectPtr self, ObjectPtr keys)
{
    AnimationCurve* curve = CurveSelf(self);
    ArrayPtr array = static_cast<ArrayPtr>(keys);
    curve->SetKeys(KeysOf(array), static_cast<int>(GetScriptingArrayLength(array)));
}

void GetKey(ObjectPtr self, int32_t index, KeyframeFloat* out)
{
    AnimationCurve* curve = CurveSelf(self);
    if (!AnimationCurve_GetKey(*curve, index, *out))
        RaiseIndexOutOfRangeException("%s", kGetKeyExceptionMessage);
}

ObjectPtr GetKeys(ObjectPtr self)
{
    AnimationCurve* curve = CurveSelf(self);
    ClassPtr keyframe = FindScriptingClass(kCoreModuleAssembly, "VivovEngine", "Keyframe");
    if (keyframe == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    uint32_t count = static_cast<uint32_t>(curve->GetKeyCount());
    ArrayPtr array = ScriptingArrayNew(keyframe, sizeof(KeyframeFloat), count);
    if (count > 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(KeyframeFloat)), &curve->GetKey(0),
                    sizeof(KeyframeFloat) * count);
    return array;
}

void SetPreWrapMode(ObjectPtr self, int32_t mode) { CurveSelf(self)->SetPreInfinity(mode); }
void SetPostWrapMode(ObjectPtr self, int32_t mode) { CurveSelf(self)->SetPostInfinity(mode); }
int32_t GetPreWrapMode(ObjectPtr self) { return CurveSelf(self)->GetPreInfinity(); }
int32_t GetPostWrapMode(ObjectPtr self) { return CurveSelf(self)->GetPostInfinity(); }
} // namespace AnimationCurveBindings

#include "Runtime/Math/Gradient.h"

namespace Gradient_Bindings
{
void* Init()
{
    return new Gradient();
}

void Cleanup(void* gradient)
{
    delete static_cast<Gradient*>(gradient);
}

bool Internal_Equals(void* a, void* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return *static_cast<const Gradient*>(a) == *static_cast<const Gradient*>(b);
}
} // namespace Gradient_Bindings
