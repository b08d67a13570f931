#include "scripting/engine/UI/tests/UITestSupport.h"

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/UI/UIPackage.h"

namespace UITest
{
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

std::string NameOf(VivovEngine::GameObject* go)
{
    return VivovEngine::Object::op_Implicit(go) ? Managed::ToUTF8(go->name()) : std::string("none");
}

size_t ExceptionCount(const LogCapture& log, const std::string& exceptionClass)
{
    size_t n = 0;
    for (const WorldLogEntry& e : log.Entries())
        n += e.exceptionClass == exceptionClass ? 1 : 0;
    return n;
}

void Fixture::SetUp()
{
    VivovEngine::UI::RegisterUIPackageClasses();
    Calls().clear();
}

void Fixture::TearDown()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyWorldObject(*it);
    m_Objects.clear();
}

namespace
{
VivovEngine::GameObject* Wrap(::GameObject* go)
{
    return static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
}
} // namespace

VivovEngine::GameObject* Fixture::Make(const char* name)
{
    ::GameObject* go = MakeWorldObject(name);
    m_Objects.push_back(go);
    return Wrap(go);
}

VivovEngine::GameObject* Fixture::MakeRect(const char* name)
{
    const char* classes[] = {"RectTransform", nullptr};
    ::GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, classes);
    m_Objects.push_back(go);
    return Wrap(go);
}

VivovEngine::Component* Fixture::AddScript(VivovEngine::GameObject* go, const Managed::Class* klass)
{
    return go->AddComponent(klass->GetTypeObject());
}

void Fixture::Parent(VivovEngine::GameObject* child, VivovEngine::GameObject* parent)
{
    child->transform()->SetParent(parent->transform(), false);
}
} // namespace UITest
