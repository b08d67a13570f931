#include "platform/managed/tests/TestClasses.h"

#include <pthread.h>

#include <cstring>
#include <mutex>

namespace TestClasses
{
std::atomic<int> g_FinalizedCount{0};
char g_FinalizerThreadName[32] = {};

int32_t Behaviour::CallNested(int32_t depth)
{
    if (depth <= 0)
        RaiseArgument("bottom reached", "depth");
    const Method* self = ClassOf<Behaviour*>()->FindMethod("CallNested", 1);
    int32_t next = depth - 1;
    void* args[] = {&next};
    ManagedObject* exception = nullptr;
    ManagedObject* r = Invoke(self, nullptr, args, &exception);
    if (exception)
        Raise(exception);
    return UnboxAs<int32_t>(r) + 1;
}

static void FinalizeFinalizable(Finalizable*)
{
    pthread_getname_np(pthread_self(), g_FinalizerThreadName, sizeof g_FinalizerThreadName);
    g_FinalizedCount.fetch_add(1);
}

const Registered& SetUpTestRuntime()
{
    static Registered r;
    static std::once_flag once;
    std::call_once(once, [] {
        InitializeRuntime();
        r.image = CreateImage("Tests.dll");
        r.marker = DefineClass<MarkerAttribute>(r.image, "Tests", "MarkerAttribute")
                       .Field("order", &MarkerAttribute::m_Order)
                       .Get();
        ClassAccess::SetParent(const_cast<Class*>(r.marker), GetCorlibClasses().attribute);
        r.iface = DefineInterface(r.image, "Tests", "ISpeaker").AbstractMethod<int32_t>("Speak").Get();
        r.vec3 = DefineValueType<Vec3>(r.image, "Tests", "Vec3")
                     .Field("x", &Vec3::x)
                     .Field("y", &Vec3::y)
                     .Field("z", &Vec3::z)
                     .Method("Dot", &Vec3::Dot)
                     .Method("Scale", &Vec3::Scale)
                     .Get();
        r.mood = DefineEnum<Mood>(r.image, "Tests", "Mood")
                     .Value("Calm", Mood::Calm)
                     .Value("Happy", Mood::Happy)
                     .Value("Angry", Mood::Angry)
                     .Get();
        r.engineObject = DefineClass<EngineObject>(r.image, "Tests", "EngineObject")
                             .Field("m_CachedPtr", &EngineObject::m_CachedPtr, kFieldPrivate)
                             .Field("counter", &EngineObject::m_Counter)
                             .VirtualMethod("Speak", &EngineObject::Speak)
                             .Method("Add", &EngineObject::Add)
                             .Constructor(&EngineObject::Construct)
                             .Implements(r.iface)
                             .Get();
        auto* marker = New<MarkerAttribute>();
        marker->m_Order = 17;
        r.behaviour = DefineClass<Behaviour>(r.image, "Tests", "Behaviour")
                          .Serializable()
                          .Attribute(marker)
                          .Field("name", &Behaviour::m_Name)
                          .FieldAttribute(&ManagedClassOf<MarkerAttribute>::Get)
                          .Field("position", &Behaviour::m_Position)
                          .Field("mood", &Behaviour::m_Mood)
                          .VirtualMethod("Speak", &Behaviour::Speak)
                          .StaticMethod("MakeVec", &Behaviour::MakeVec)
                          .StaticMethod("Fill", &Behaviour::Fill)
                          .StaticMethod("Bump", &Behaviour::Bump)
                          .StaticMethod("Echo", &Behaviour::Echo)
                          .StaticMethod("Throws", &Behaviour::Throws)
                          .StaticMethod("ThrowsNative", &Behaviour::ThrowsNative)
                          .StaticMethod("CallNested", &Behaviour::CallNested)
                          .Get();
        r.nested = DefineNestedClass<Payload>(r.behaviour, "Inner").Get();
        r.payload = r.nested;
        r.finalizable = DefineClass<Finalizable>(r.image, "Tests", "Finalizable").Finalizer(&FinalizeFinalizable).Get();
        r.stub = DefineStubClass(r.image, "Tests", "StubBehaviour", r.behaviour);
    });
    return r;
}

} // namespace TestClasses
