#pragma once
// Classes that the managed-runtime tests register in their own image ("Tests.dll").

#include <atomic>
#include <string>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace TestClasses
{
using namespace Managed;

struct Vec3
{
    float x, y, z;
    float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    void Scale(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }
};

enum class Mood : int32_t
{
    Calm = 0,
    Happy = 3,
    Angry = 7,
};

// Stands for an engine-object wrapper: the native pointer is the first field.
class EngineObject : public ManagedObject
{
public:
    void* m_CachedPtr = nullptr;
    int32_t m_Counter = 0;

    virtual int32_t Speak() { return 1; }
    int32_t Add(int32_t a, float b) { return m_Counter += a + static_cast<int32_t>(b); }
    void Construct() { m_Counter = 42; }
};

class Behaviour : public EngineObject
{
public:
    using Super = EngineObject;
    String* m_Name = nullptr;
    Vec3 m_Position{};
    Mood m_Mood = Mood::Calm;

    int32_t Speak() override { return 2; }
    static Vec3 MakeVec(float a) { return Vec3{a, a * 2, a * 3}; }
    static void Fill(EngineObject** out) { *out = New<EngineObject>(); }
    static void Bump(int32_t& v) { v += 5; }
    static String* Echo(String* s) { return s; }
    static void Throws(String* message) { RaiseInvalidOperation(ToUTF8(message).c_str()); }
    static void ThrowsNative() { throw std::runtime_error("native failure"); }
    static int32_t CallNested(int32_t depth);
};

class Payload : public ManagedObject
{
public:
    int64_t m_Marker = 0;
    Payload* m_Next = nullptr;
};

// Records the thread its finalizer ran on.
class Finalizable : public ManagedObject
{
public:
    int32_t m_Id = 0;
};
extern std::atomic<int> g_FinalizedCount;
extern char g_FinalizerThreadName[32];

class MarkerAttribute : public ManagedObject
{
public:
    int32_t m_Order = 0;
};

struct Registered
{
    Image* image;
    const Class* engineObject;
    const Class* behaviour;
    const Class* nested;
    const Class* vec3;
    const Class* mood;
    const Class* payload;
    const Class* finalizable;
    const Class* marker;
    const Class* iface;
    const Class* stub;
};

// Starts the runtime and registers the test classes once.
const Registered& SetUpTestRuntime();

} // namespace TestClasses
