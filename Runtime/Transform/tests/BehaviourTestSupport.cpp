// Class bindings of the behaviour stand-ins (made before main, so before the test environment
// registers the class table) and the delayed-call fixture.

#include "Runtime/Transform/tests/BehaviourTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Transform/RectTransform.h"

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

const bool g_Bound = [] {
    BindBehaviourClasses();
    BindDelayedCallManagerClass();
    BindRectTransformClasses();
    BindStandIn<TestSkybox>();
    BindStandIn<TestFlareLayer>();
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
