#include "data/scripts/SampleScripts.h"

#include <mutex>
#include <string>

#include "Classes/engine/ScriptTouch.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/SynchronizationContext.h"

namespace VivovSample
{
namespace
{
const char* PhaseName(VivovEngine::TouchPhase phase)
{
    switch (phase)
    {
        case VivovEngine::TouchPhase::Began: return "began";
        case VivovEngine::TouchPhase::Moved: return "moved";
        case VivovEngine::TouchPhase::Stationary: return "stationary";
        case VivovEngine::TouchPhase::Ended: return "ended";
        case VivovEngine::TouchPhase::Canceled: return "canceled";
    }
    return "unknown";
}

// The script side of VivovEngine.Input's touch members: internal calls resolved by name.
Managed::InternalCallSlot<int32_t (*)()> s_TouchCount(VivovEngine::kInputTouchCountCall);
Managed::InternalCallSlot<void (*)(int32_t, VivovEngine::Touch*)> s_GetTouch(VivovEngine::kInputGetTouchCall);

class Greeter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    void Start()
    {
        Log("Greeter started on " + Managed::ToUTF8(name()));
        if (VivovEngine::VivovSynchronizationContext* context = VivovEngine::VivovSynchronizationContext::Current())
            context->Post(VivovEngine::SendOrPostCallback::Create(this, &Greeter::PostedWork), nullptr);
    }

    void Update()
    {
        ++m_Updates;
        const int32_t count = s_TouchCount.Get()();
        for (int32_t i = 0; i < count; ++i)
        {
            VivovEngine::Touch touch;
            s_GetTouch.Get()(i, &touch);
            if (touch.m_Phase == VivovEngine::TouchPhase::Stationary)
                continue;
            Log("Greeter update " + std::to_string(m_Updates) + ": touch " + std::to_string(touch.m_FingerId) + " " +
                PhaseName(touch.m_Phase));
        }
    }

    void OnApplicationFocus(bool focus) { Log(std::string("Greeter focus ") + (focus ? "true" : "false") + After()); }
    void OnApplicationPause(bool pause) { Log(std::string("Greeter pause ") + (pause ? "true" : "false") + After()); }

    void OnApplicationQuit() { Log("Greeter ran " + std::to_string(m_Updates) + " updates"); }

private:
    void PostedWork(Managed::ManagedObject*) { Log("Greeter: posted work ran"); }

    std::string After() const { return " after update " + std::to_string(m_Updates); }
    static void Log(const std::string& text) { print(Managed::String::New(text)); }

    int32_t m_Updates = 0;
};
} // namespace

void RegisterSampleScripts()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::InitializeRuntime();
        Managed::Image* image = Managed::CreateImage(kAssemblyName);
        Managed::DefineClass<Greeter>(image, kNamespace, kGreeterClassName)
            .Method("Start", &Greeter::Start)
            .Method("Update", &Greeter::Update)
            .Method("OnApplicationFocus", &Greeter::OnApplicationFocus)
            .Method("OnApplicationPause", &Greeter::OnApplicationPause)
            .Method("OnApplicationQuit", &Greeter::OnApplicationQuit);
    });
}
} // namespace VivovSample
