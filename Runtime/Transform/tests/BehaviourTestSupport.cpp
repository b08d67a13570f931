// Class bindings of the behaviour stand-ins (made before main, so before the test environment
// registers the class table) and the delayed-call fixture.

#include "Runtime/Transform/tests/BehaviourTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/RectTransform.h"

std::function<void(Object* receiver)> g_OnRectMessage;
std::function<void(Behaviour* behaviour, int32_t mode)> g_OnBehaviourAwake;
std::function<void(Behaviour* behaviour)> g_OnBehaviourWillBeDestroyed;

namespace
{
template<class T>
void BindStandIn()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<T>;
    b.size = sizeof(T);
    BindNativeClass(*const_cast<TypeRecord*>(TypeOf<T>()), b);
}

void RecordRectMessage(Object* receiver, int messageID, MessageArgument&)
{
    const char* name = messageID == kOnRectTransformRemoved.messageID ? "OnRectTransformRemoved" : "OnRectTransformDimensionsChange";
    RectMessages().push_back(std::string(receiver->GetName()) + ":" + name);
    if (g_OnRectMessage)
        g_OnRectMessage(receiver);
}

// The FlareLayer stand-in listens to the two rect-transform messages.
void FlareLayerStaticInitialize()
{
    GetMessageHandler().SetMessageHandler(&NativeType::FlareLayer, kOnRectTransformDimensionsChange, &RecordRectMessage, nullptr);
    GetMessageHandler().SetMessageHandler(&NativeType::FlareLayer, kOnRectTransformRemoved, &RecordRectMessage, nullptr);
}

const bool g_Bound = [] {
    BindBehaviourClasses();
    BindDelayedCallManagerClass();
    BindRectTransformClasses();
    BindStandIn<TestSkybox>();
    NativeClassBinding flare;
    flare.factory = &ProduceNativeObject<TestFlareLayer>;
    flare.size = sizeof(TestFlareLayer);
    flare.callbacks.staticInitialize = &FlareLayerStaticInitialize;
    BindNativeClass(NativeType::FlareLayer, flare);
    return true;
}();

void ReadFixtureClocks(DelayedCallClocks& clocks)
{
    clocks = DelayedCallFixtureClock::Clocks();
}
} // namespace

std::vector<std::string>& BehaviourCalls()
{
    static std::vector<std::string> s_Calls;
    (void)g_Bound;
    return s_Calls;
}

std::vector<std::string>& RectMessages()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}

DelayedCallClocks& DelayedCallFixtureClock::Clocks()
{
    static DelayedCallClocks s_Clocks;
    return s_Clocks;
}

void DelayedCallFixtureClock::Set(double time, int64_t frame)
{
    Clocks().fixedTime = time;
    Clocks().frameTime = time;
    Clocks().activeTime = time;
    Clocks().frameCount = frame;
}

DelayedCallFixtureClock::DelayedCallFixtureClock()
{
    Set(0.0, 0);
    SetDelayedCallClockFunc(&ReadFixtureClocks);
    m_Manager = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(ManagerContext::kDelayedCallManager, m_Manager);
}

DelayedCallFixtureClock::~DelayedCallFixtureClock()
{
    DeleteObject(m_Manager);
    SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    SetDelayedCallClockFunc(nullptr);
}
