// Bodies of the Random, LayerMask, SortingLayer and RectOffset internal calls.

#include <cmath>

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallBodies.h"

using namespace Scripting;

namespace
{
// The one random state every script shares; made on first use when start-up has not made it.
RandomState& ScriptRandom()
{
    if (GetGlobalRandomState() == nullptr)
        CreateGlobalRandomState();
    return *GetGlobalRandomState();
}
} // namespace

namespace RandomBindings
{
void InitState(int32_t seed)
{
    ScriptRandom().InitState(static_cast<uint32_t>(seed));
}

float GetValue()
{
    return ScriptRandom().NextFloat01();
}

float Range(float min, float max)
{
    return RandomBetween(ScriptRandom(), min, max);
}

int32_t RandomRangeInt(int32_t min, int32_t max)
{
    if (min == max)
        return min;
    uint32_t d = ScriptRandom().NextUInt32();
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) + d % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    return static_cast<int32_t>(static_cast<uint32_t>(min) - d % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
}

void GetRandomUnitCircle(float* out)
{
    RandomState& r = ScriptRandom();
    float angle = (1.0f - r.NextFloat01()) * 6.2831855f;
    float radius = std::sqrt(1.0f - r.NextFloat01());
    out[0] = radius * std::cos(angle);
    out[1] = radius * std::sin(angle);
}

void GetOnUnitSphere(Vector3f* out)
{
    RandomState& r = ScriptRandom();
    float z = 1.0f - 2.0f * r.NextFloat01();
    float angle = (1.0f - r.NextFloat01()) * 6.2831855f;
    float radius = std::sqrt(1.0f - z * z);
    *out = Vector3f(radius * std::cos(angle), radius * std::sin(angle), z);
}
} // namespace RandomBindings

namespace LayerBindings
{
int32_t NameToLayer(StringPtr name)
{
    ScriptingStringArgument text(name);
    return StringToLayer(text.ToCoreString());
}

int32_t SortingLayerNameToID(StringPtr name)
{
    ScriptingStringArgument text(name);
    return static_cast<int32_t>(GetSortingLayerUniqueIDFromName(text.ToCoreString()));
}

int32_t GetSortingLayerValueFromID(int32_t id)
{
    return GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(id));
}
} // namespace LayerBindings

namespace RectOffsetBindings
{
struct Offsets
{
    int32_t left, right, top, bottom;
};

static Offsets* Self(ObjectPtr self)
{
    return GetNativeSelfOrRaise<Offsets>(self);
}

void* InternalCreate() { return new Offsets{0, 0, 0, 0}; }
void InternalDestroy(void* p) { delete static_cast<Offsets*>(p); }
int32_t GetLeft(ObjectPtr self) { return Self(self)->left; }
int32_t GetRight(ObjectPtr self) { return Self(self)->right; }
int32_t GetTop(ObjectPtr self) { return Self(self)->top; }
int32_t GetBottom(ObjectPtr self) { return Self(self)->bottom; }
void SetLeft(ObjectPtr self, int32_t v) { Self(self)->left = v; }
void SetRight(ObjectPtr self, int32_t v) { Self(self)->right = v; }
void SetTop(ObjectPtr self, int32_t v) { Self(self)->top = v; }
void SetBottom(ObjectPtr self, int32_t v) { Self(self)->bottom = v; }
int32_t GetHorizontal(ObjectPtr self) { return Self(self)->left + Self(self)->right; }
int32_t GetVertical(ObjectPtr self) { return Self(self)->top + Self(self)->bottom; }

void Add(ObjectPtr self, const float* rect, float* out)
{
    const Offsets& o = *Self(self);
    float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    float l = static_cast<float>(o.left), r = static_cast<float>(o.right);
    float t = static_cast<float>(o.top), b = static_cast<float>(o.bottom);
    out[0] = x - l;
    out[1] = y - t;
    out[2] = (x + w + r) - (x - l);
    out[3] = (y + h + b) - (y - t);
}

void Remove(ObjectPtr self, const float* rect, float* out)
{
    const Offsets& o = *Self(self);
    float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    float l = static_cast<float>(o.left), r = static_cast<float>(o.right);
    float t = static_cast<float>(o.top), b = static_cast<float>(o.bottom);
    out[0] = x + l;
    out[1] = y + t;
    out[2] = (x + w - r) - (x + l);
    out[3] = (y + h - b) - (y + t);
}
} // namespace RectOffsetBindings
