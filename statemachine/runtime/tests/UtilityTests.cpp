// vivov: own unit (classes registered under their own names)
// The runtime's helpers: type lookup by name, labels and paths, rectangles and the flood fill,
// colour and name helpers, console helpers and the descriptive attributes.

#include <gtest/gtest.h>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Transform.h"
#include "statemachine/runtime/FsmAttributes.h"
#include "statemachine/runtime/FsmUtilities.h"
#include "statemachine/runtime/StateKitGUI.h"
#include "statemachine/runtime/tests/StateMachineTestSupport.h"

using namespace StateKit;
using Managed::String;
using VivovEngine::Color32;
using VivovEngine::Rect;

namespace UtilityTests
{
class ShortNamed : public Managed::ManagedObject
{
};
class Hidden : public Managed::ManagedObject
{
};
enum class Shade : int32_t
{
    Light = 0,
    Dark = 1,
};

void Register()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Managed::Image* image = Managed::CreateImage("StateKitUtilityTests.dll");
    // A type in one of the namespaces found by short name, and one outside them.
    Managed::DefineClass<ShortNamed>(image, "VivovEngine", "UtilityShortNamed");
    Managed::DefineClass<Hidden>(image, "UtilityElsewhere", "UtilityHidden");
    Managed::DefineEnum<Shade>(image, "UtilityElsewhere", "Shade").Value("Light", Shade::Light).Value("Dark", Shade::Dark);
}

std::string S8(String* s) { return Managed::ToUTF8(s); }
} // namespace UtilityTests

using namespace UtilityTests;

TEST(FsmReflectionLookup, FindsQualifiedModuleQualifiedAndShortNamesAndCachesOnlyFinds)
{
    Register();
    EXPECT_EQ(FsmReflection::FindType(nullptr), nullptr);
    EXPECT_EQ(FsmReflection::FindType(String::Empty()), nullptr);
    const Managed::Class* fsm = FsmReflection::FindType(String::New("StateKit.Fsm"));
    ASSERT_NE(fsm, nullptr);
    EXPECT_EQ(FsmReflection::FindType(String::New("StateKit.Fsm, StateKit, Version=1.6.0.0, Culture=neutral, PublicKeyToken=null")), fsm);
    EXPECT_EQ(FsmReflection::FindType(String::New("UtilityElsewhere.UtilityHidden")), Managed::ClassOf<Hidden*>());
    EXPECT_EQ(FsmReflection::FindType(String::New("UtilityShortNamed")), Managed::ClassOf<ShortNamed*>());
    EXPECT_EQ(FsmReflection::FindType(String::New("UtilityHidden")), nullptr) << "outside the scanned namespaces";
    EXPECT_EQ(FsmReflection::FindType(String::New("UtilityHidden")), nullptr) << "and searched again, not cached";

    std::vector<FsmMember> path;
    const Managed::Class* transform = Managed::ManagedClassOf<VivovEngine::Transform>::Get();
    EXPECT_TRUE(FsmReflection::GetMemberPath(transform, String::New("position.x"), path));
    EXPECT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].kind, FsmMember::Kind::Property);
    EXPECT_EQ(path[1].kind, FsmMember::Kind::Field);
    EXPECT_EQ(FsmReflection::GetMemberPathType(transform, String::New("position.x")), Managed::ClassOf<float>());
    EXPECT_EQ(FsmReflection::GetMemberPathType(transform, String::New("position..x")), nullptr);
    EXPECT_FALSE(FsmReflection::GetMemberPath(transform, String::New("nothing"), path));
}

TEST(FsmHelpersText, LabelsPathsAndTypeCodes)
{
    EXPECT_EQ(S8(FsmHelpers::ShortTypeName(String::New("StateKit.Actions.Wait"))), "Wait");
    EXPECT_EQ(S8(FsmHelpers::ShortTypeName(String::New("Wait"))), "Wait");
    EXPECT_EQ(S8(FsmHelpers::ShortTypeName(String::New("Ends."))), "");

    EXPECT_EQ(FsmHelpers::VariableTypeOf(Managed::New<FsmMaterialVariable>()), 9) << "not the object variable's 12";
    EXPECT_EQ(FsmHelpers::VariableTypeOf(Managed::New<FsmArray>()), 13);
    EXPECT_EQ(FsmHelpers::VariableTypeOf(nullptr), -1);
    EXPECT_EQ(FsmHelpers::ValueTypeOfKind(6), Managed::ClassOf<VivovEngine::Vector3>());
    EXPECT_EQ(FsmHelpers::ValueTypeOfKind(-1), nullptr);
    EXPECT_THROW(FsmHelpers::ValueTypeOfKind(15), Managed::ManagedThrow);
    Register();
    EXPECT_EQ(Managed::UnboxAs<int32_t>(FsmHelpers::EnumFromInt(Managed::ClassOf<Shade>(), 7)), 7);

    Fsm* machine = StateKitTests::BuildMachine("S", {{"S", {}, {}}});
    machine->m_Name = String::New("Brain");
    ::GameObject* root = StateKitTests::MakeObject("Root");
    ::GameObject* child = StateKitTests::MakeObject("Child");
    StateKitTests::Wrapper(child)->transform()->SetParent(StateKitTests::Wrapper(root)->transform());
    StateKitFSM* component = StateKitTests::AddMachine(child, machine);
    FsmState* state = machine->m_States->GetUnchecked(0);
    const std::string label = S8(FsmHelpers::StateLabel(state));
    EXPECT_NE(label.find("Brain : S"), std::string::npos) << label;
    EXPECT_EQ(label.substr(label.size() - 3), " : ");
    EXPECT_EQ(S8(FsmHelpers::ActionLabel(state, nullptr)), label + "[no action]");
    EXPECT_EQ(S8(FsmHelpers::MachinePath(machine)), "Root/Child/Brain");
    EXPECT_EQ(S8(FsmHelpers::GameObjectPath(StateKitTests::Wrapper(child), String::New("~"))), "Root/~Child/");
    EXPECT_EQ(S8(FsmHelpers::GameObjectPath(StateKitTests::Wrapper(root), String::New("~"))), "Root/");
    EXPECT_EQ(S8(FsmHelpers::ComponentLabel(component)), "Child : Brain");
    StateKitTests::DestroyObject(child);
    StateKitTests::DestroyObject(root);
}

TEST(FsmHelpersGeometry, RectanglesAndFloodFill)
{
    const Rect r{0.0f, 0.0f, 10.0f, 10.0f};
    EXPECT_FALSE(FsmRectHelpers::ContainsPoint(r, 0.0f, 5.0f));
    EXPECT_FALSE(FsmRectHelpers::ContainsPoint(r, 10.0f, 5.0f));
    EXPECT_TRUE(FsmRectHelpers::ContainsPoint(r, 5.0f, 5.0f));
    EXPECT_TRUE(FsmRectHelpers::ContainsRect(r, r));
    EXPECT_TRUE(FsmRectHelpers::Overlaps(Rect{0, 0, 1, 1}, Rect{1, 0, 1, 1}));
    const Rect scaled = FsmRectHelpers::Scale(Rect{2, 3, 4, 5}, 2.0f);
    EXPECT_EQ(scaled.m_XMin, 4.0f);
    EXPECT_EQ(scaled.m_Height, 10.0f);
    const Rect grown = FsmRectHelpers::MinSize(Rect{0, 0, 5, 50}, 10.0f, 10.0f);
    EXPECT_EQ(grown.m_Width, 10.0f);
    EXPECT_EQ(grown.m_Height, 50.0f);
    const Rect u = FsmRectHelpers::Union(Rect{0, 0, 1, 1}, Rect{5, 5, 1, 1});
    EXPECT_EQ(u.m_Width, 6.0f);

    // A 3 x 3 picture whose middle column differs: the fill stays in the seed's column.
    const Color32 white{255, 255, 255, 255}, black{0, 0, 0, 255}, red{255, 0, 0, 255};
    std::vector<Color32> pixels(9, white);
    for (int32_t row = 0; row < 3; ++row)
        pixels[static_cast<size_t>(row) * 3 + 1] = black;
    FsmTextureHelpers::FloodFill(pixels, 3, 3, 0, 1, red);
    for (int32_t row = 0; row < 3; ++row)
    {
        EXPECT_EQ(pixels[static_cast<size_t>(row) * 3 + 0].g, 0) << row;
        EXPECT_EQ(pixels[static_cast<size_t>(row) * 3 + 1].r, 0) << row;
        EXPECT_EQ(pixels[static_cast<size_t>(row) * 3 + 2].g, 255) << row;
    }
    std::vector<Color32> before = pixels;
    FsmTextureHelpers::FloodFill(pixels, 3, 3, 2, 2, white);
    EXPECT_EQ(std::memcmp(before.data(), pixels.data(), pixels.size() * sizeof(Color32)), 0) << "the seed's own colour";
    EXPECT_THROW(FsmTextureHelpers::FloodFill(pixels, 3, 3, 3, 0, red), Managed::ManagedThrow);
}

TEST(FsmHelpersSmall, ColoursNamesConsoleAndAttributes)
{
    EXPECT_TRUE(FsmColorUtility::Approximately(VivovEngine::Color{0.5f, 0.5f, 0.5f, 1.0f}, VivovEngine::Color{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_FALSE(FsmColorUtility::Approximately(VivovEngine::Color{0.5f, 0.5f, 0.5f, 1.0f}, VivovEngine::Color{0.5f, 0.6f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(FsmColorUtility::FromBytes(510, 0, 255, 51).r, 2.0f);

    const std::pair<const char*, const char*> names[] = {
        {"Name 2", "Name 3"}, {"Item007", "Item 008"}, {"Name", "Name 1"}, {"State 9", "State 10"}};
    for (const auto& [in, out] : names)
        EXPECT_EQ(S8(FsmStringUtility::IncrementNumberSuffix(String::New(in))), out) << in;

    TestLog::Open();
    Fsm* machine = StateKitTests::BuildMachine("S", {{"S", {}, {}}});
    machine->m_Name = String::New("Brain");
    FsmDebugLog::LogWithMachine(machine, String::New("hello"), false);
    TestLog::Close();
    EXPECT_EQ(TestLog::Count("hello"), 1u);
    EXPECT_NO_THROW(FsmAssert::Check(true));
    EXPECT_THROW(FsmAssert::Check(false), Managed::ManagedThrow);

    // The placeholder action carries its tooltips; array-editor and target-type attributes.
    RegisterStateMachineClasses();
    const Managed::Class* missing = Managed::ManagedClassOf<FsmMissingAction>::Get();
    auto* tip = static_cast<FsmTooltipAttribute*>(missing->GetAttribute(Managed::ManagedClassOf<FsmTooltipAttribute>::Get()));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(S8(tip->get_Text()).rfind("Placeholder for a missing action.", 0), 0u);
    Register();
    EXPECT_EQ(FsmArrayEditorAttribute::Make(Managed::ClassOf<Shade>(), "", 0, 0, 65536)->m_ElementCode, 14);
    auto* objects = FsmArrayEditorAttribute::Make(Managed::ManagedClassOf<VivovEngine::Transform>::Get(), "", 0, 0, 65536);
    EXPECT_EQ(objects->m_ElementCode, 12);
    EXPECT_TRUE(objects->CanResize());
    EXPECT_EQ(objects->m_MaxCount, 65536);
    const Managed::Class* go = Managed::ManagedClassOf<VivovEngine::GameObject>::Get();
    EXPECT_TRUE(FsmTargetTypeAttribute::Make(go, "gameObject,fsmName", false)->Matches(FsmTargetTypeAttribute::Make(go, "gameObject,fsmName", true)));
    EXPECT_FALSE(FsmTargetTypeAttribute::Make(go, "gameObject", false)->Matches(FsmTargetTypeAttribute::Make(go, "GameObject", false)));
    EXPECT_EQ(S8(FsmActionCategoryAttribute::Make(FsmActionCategory::Logic)->get_Category()),
              S8(FsmActionCategoryAttribute::Make(FsmActionCategory::Logic)->get_Category()));
    EXPECT_EQ(S8(FsmActionCategoryAttribute::Make(FsmActionCategory::Logic)->get_Category()), "Logic");
}

namespace UtilityTests
{
// Records its GUI passes.
class GuiStepAction : public FsmAction
{
public:
    using Super = FsmAction;
    int32_t m_Steps = 0;
    void GuiStep() override { ++m_Steps; }
};
} // namespace UtilityTests

TEST(StateKitDebugGui, RunsTheGuiPassOfMachinesWithoutAGuiHandlerAndKeepsOneInstance)
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        Managed::DefineClass<GuiStepAction>(Managed::CreateImage("StateKitGuiTests.dll"), "UtilityTests", "GuiStepAction");
    }
    StateKitGUI::s_Instance = nullptr;
    auto* plain = Managed::New<GuiStepAction>();
    auto* handled = Managed::New<GuiStepAction>();
    ::GameObject* a = StateKitTests::MakeObject("GuiA");
    ::GameObject* b = StateKitTests::MakeObject("GuiB");
    StateKitTests::AddMachine(a, StateKitTests::BuildMachine("S", {{"S", {plain}, {}}}));
    StateKitFSM* second = StateKitTests::AddMachine(b, StateKitTests::BuildMachine("S", {{"S", {handled}, {}}}));
    StateKitTests::RunFrame();
    second->get_Fsm()->m_HandleOnGUI = true;

    StateKitGUI* gui = StateKitGUI::GetOrCreateInstance();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(StateKitGUI::FindInstance(), gui);
    EXPECT_FALSE(StateKitGUI::StateLabelsShown()) << "labels are off in the game by default";
    gui->OnGUI();
    EXPECT_EQ(plain->m_Steps, 1);
    EXPECT_EQ(handled->m_Steps, 0) << "its own GUI handler gives that machine its pass";

    TestLog::Open();
    ::GameObject* c = StateKitTests::MakeObject("GuiC");
    StateKitGUI* another = StateKitTests::Wrapper(c)->AddComponent<StateKitGUI>();
    TestLog::Close();
    EXPECT_EQ(StateKitGUI::s_Instance, gui);
    EXPECT_NE(another, gui);
    EXPECT_EQ(TestLog::Entries().size(), 1u) << "a second debug GUI is reported";
    StateKitTests::DestroyObject(c);
    StateKitTests::DestroyObject(a);
    StateKitTests::DestroyObject(b);
    gui->OnApplicationQuit();
    EXPECT_EQ(StateKitGUI::s_Instance, nullptr);
    VivovEngine::Object::DestroyImmediate(gui->gameObject());
}
