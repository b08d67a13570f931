#include "platform/host/MotionDevices.h"

namespace host
{
namespace
{
std::function<std::unique_ptr<MotionManager>()> g_MotionFactory;
ControllerFramework* g_Controllers = nullptr;
} // namespace

std::unique_ptr<MotionManager> CreateMotionManager()
{
    if (g_MotionFactory)
        return g_MotionFactory();
    return std::make_unique<MotionManager>();
}

void SetMotionManagerFactory(std::function<std::unique_ptr<MotionManager>()> factory)
{
    g_MotionFactory = std::move(factory);
}

ControllerFramework* LoadControllerFramework()
{
    return g_Controllers;
}

void SetControllerFramework(ControllerFramework* framework)
{
    g_Controllers = framework;
}
} // namespace host
