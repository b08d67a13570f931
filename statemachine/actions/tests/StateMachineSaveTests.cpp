// The state machines in the save: a machine's variables and active state written with the save and
// read back; the persistent-id rules of game-object and object variables; the game's data folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/tests/startup/ScriptComponentTestStartup.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "game/framework/FrameworkRegistration.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectSerializers.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "statemachine/actions/FsmVariableSerializers.h"
#include "statemachine/actions/SharedContainer.h"
#include "statemachine/actions/StateMachineRecords.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/FsmVariables.h"
#include "statemachine/runtime/StateKitFSM.h"
#include "tests/support/TestStartup.h"

using namespace StateKit;
using Managed::String;

namespace
{
Managed::ManagedObject* LoadNoResource(String*, Managed::ManagedObject*)
{
    return nullptr;
}

class MachineSaveEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartScriptComponentTestEngine();
        VivovEngine::RegisterEngineApiClasses();
        RegisterStateMachineClasses();
        GameFramework::RegisterFrameworkClasses();
        RegisterMonoScriptClasses();
        const char* argv[] = {"statemachine_actions_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        InitializeSynchronizationContext();
        Managed::AddInternalCall("VivovEngine.Resources::Load(System.String,System.Type)", reinterpret_cast<const void*>(&LoadNoResource));
        RegisterObjectSerializers();
        RegisterEngineRecordSerializers();
        RegisterStateMachineSaveTypes();
        SaveTypeRegistry::EnsureBuilt(true);
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new MachineSaveEnvironment);

GameObject* MakeObject(const char* name, bool active = true)
{
    const char* classes[] = {"Transform", nullptr};
    return CreateNamedGameObjectWithFlags(name, active, 0, classes);
}

VivovEngine::GameObject* Wrap(GameObject* go)
{
    return static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
}

template <class T>
T* AddScript(GameObject* go)
{
    core::string error;
    Vivov::Component* c = AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(Managed::ManagedClassOf<T>::Get()), &error);
    return static_cast<T*>(static_cast<::MonoBehaviour*>(c)->GetInstance());
}

// Two states, "Idle" and "Busy", switched by "Go" and "Back".
Fsm* MakeMachine()
{
    Fsm* f = Fsm::NewMachine();
    f->m_Name = String::New("Door");
    f->m_StartState = String::New("Idle");
    f->m_States = Managed::ArrayOf<FsmState*>::New(2);
    auto* events = Managed::List<FsmEvent*>::New();
    const char* names[] = {"Idle", "Busy"};
    const char* leave[] = {"Go", "Back"};
    const char* target[] = {"Busy", "Idle"};
    for (int i = 0; i < 2; ++i)
    {
        FsmState* s = Managed::New<FsmState>(f);
        s->m_Name = String::New(names[i]);
        s->SetActions(Managed::ArrayOf<FsmAction*>::New(0));
        auto* tr = Managed::New<FsmTransition>();
        tr->m_FsmEvent = Managed::New<FsmEvent>();
        tr->m_FsmEvent->m_Name = String::New(leave[i]);
        tr->m_ToState = String::New(target[i]);
        events->Add(tr->m_FsmEvent);
        s->m_Transitions = Managed::ArrayOf<FsmTransition*>::New(1);
        s->m_Transitions->GetUnchecked(0) = tr;
        f->m_States->GetUnchecked(i) = s;
    }
    f->m_GlobalTransitions = Managed::ArrayOf<FsmTransition*>::New(0);
    f->m_Events = events->ToArray();
    return f;
}

template <class T>
T* AddVariable(Managed::List<T*>*& list, const char* name)
{
    if (list == nullptr)
        list = Managed::List<T*>::New();
    T* v = Managed::New<T>(String::New(name));
    list->Add(v);
    return v;
}

std::vector<uint8_t> Bytes(const TaggedBinaryWriter& w)
{
    return std::vector<uint8_t>(w.GetBuffer(), w.GetBuffer() + w.GetLength());
}

class MachineSaveTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        for (int32_t id : m_Objects)
            if (Object* o = Object::IDToPointerMaybeThreaded(id, false))
                DestroyWithoutChecks(o);
        TestLog::Close();
    }
    GameObject* Keep(GameObject* go)
    {
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }
    std::vector<int32_t> m_Objects;
};

TEST_F(MachineSaveTest, VariablesAndActiveStateComeBackFromTheSave)
{
    GameObject* door = Keep(MakeObject("Door", false));
    auto* component = AddScript<StateKitFSM>(door);
    Fsm* machine = MakeMachine();
    component->m_Fsm = machine;
    FsmVariables* vars = machine->m_Variables;
    AddVariable(vars->m_FloatVariables, "Speed")->m_Value = 2.5f;
    AddVariable(vars->m_IntVariables, "Count")->m_Value = 7;
    AddVariable(vars->m_BoolVariables, "Open")->m_Value = true;
    AddVariable(vars->m_StringVariables, "Label")->m_Value = String::New("front");
    AddVariable(vars->m_Vector3Variables, "Spot")->m_Value = VivovEngine::Vector3{1.0f, 2.0f, 3.0f};
    AddVariable(vars->m_GameObjectVariables, "Holder")->m_Value = Wrap(door);
    Wrap(door)->SetActive(true);
    component->Start();
    component->SendEvent(String::New("Go"));
    ASSERT_EQ(Managed::ToUTF8(machine->get_ActiveStateName()), "Busy");

    // The door is listed by the store: the load finds the live machine and restores its state.
    AssetBlobStore store;
    store.Add(door->GetInstanceID());
    TaggedBinaryWriter writer;
    SerializationContext saving(writer, &store);
    saving.WriteGameObject(*door);
    const std::vector<uint8_t> bytes = Bytes(writer);

    component->SendEvent(String::New("Back"));
    machine->GetFsmFloat(String::New("Speed"))->m_Value = 0.0f;
    machine->GetFsmInt(String::New("Count"))->m_Value = 0;
    machine->GetFsmBool(String::New("Open"))->m_Value = false;
    machine->GetFsmString(String::New("Label"))->m_Value = String::New("back");
    machine->GetFsmGameObject(String::New("Holder"))->m_Value = nullptr;
    ASSERT_EQ(Managed::ToUTF8(machine->get_ActiveStateName()), "Idle");

    TaggedBinaryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(ChunkLoader::LoadRoot(reader, &store), door);
    EXPECT_EQ(component->m_Fsm, machine);
    EXPECT_EQ(Managed::ToUTF8(machine->get_ActiveStateName()), "Busy");
    EXPECT_EQ(machine->GetFsmFloat(String::New("Speed"))->m_Value, 2.5f);
    EXPECT_EQ(machine->GetFsmInt(String::New("Count"))->m_Value, 7);
    EXPECT_TRUE(machine->GetFsmBool(String::New("Open"))->m_Value);
    EXPECT_EQ(Managed::ToUTF8(machine->GetFsmString(String::New("Label"))->m_Value), "front");
    EXPECT_EQ(machine->GetFsmVector3(String::New("Spot"))->m_Value.y, 2.0f);
    // The door is listed by the store, so the variable finds the live door again.
    EXPECT_EQ(machine->GetFsmGameObject(String::New("Holder"))->m_Value, Wrap(door));
    EXPECT_EQ(TestLog::Count("error"), 0u);
}

// Array, enumeration, material and texture variables: each kind has its own array in the variable
// set; an array comes back with its element kind and typed store, its live list rebuilt from it.
TEST_F(MachineSaveTest, ArrayEnumAndAssetVariablesComeBackFromTheSave)
{
    GameObject* lamp = Keep(MakeObject("Lamp"));
    GameObject* door = Keep(MakeObject("Door", false));
    auto* component = AddScript<StateKitFSM>(door);
    Fsm* machine = MakeMachine();
    component->m_Fsm = machine;
    FsmVariables* vars = machine->m_Variables;

    FsmArray* speeds = AddVariable(vars->m_ArrayVariables, "Speeds");
    speeds->m_ElementType = 0;
    speeds->m_FloatStore = Managed::ArrayOf<float>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        speeds->m_FloatStore->GetUnchecked(i) = 0.5f * static_cast<float>(i + 1);
    FsmArray* words = AddVariable(vars->m_ArrayVariables, "Words");
    words->m_ElementType = 4;
    words->m_UseVariable = true;
    words->m_StringStore = Managed::ArrayOf<String*>::New(2);
    words->m_StringStore->GetUnchecked(0) = String::New("red");
    words->m_StringStore->GetUnchecked(1) = String::New("blue");
    FsmArray* spots = AddVariable(vars->m_ArrayVariables, "Spots");
    spots->m_ElementType = 6;
    spots->m_VectorStore = Managed::ArrayOf<VivovEngine::Vector4>::New(1);
    spots->m_VectorStore->GetUnchecked(0) = VivovEngine::Vector4{1.0f, 2.0f, 3.0f, 0.0f};
    FsmArray* things = AddVariable(vars->m_ArrayVariables, "Things");
    things->m_ElementType = 3;
    things->m_ObjectStore = Managed::ArrayOf<VivovEngine::Object*>::New(2);
    things->m_ObjectStore->GetUnchecked(0) = Wrap(lamp);
    FsmArray* flags = AddVariable(vars->m_ArrayVariables, "Flags");
    flags->m_ElementType = 2;
    flags->m_BoolStore = Managed::ArrayOf<bool>::New(2);
    flags->m_BoolStore->GetUnchecked(1) = true;
    FsmEnumVariable* mode = AddVariable(vars->m_EnumVariables, "Mode");
    mode->m_EnumTypeName = String::New("Game.Modes.Mode");
    mode->m_IntValue = 3;
    FsmMaterialVariable* paint = AddVariable(vars->m_MaterialVariables, "Paint");
    paint->m_TypeName = String::New("VivovEngine.Material");
    paint->m_UseVariable = true;
    AddVariable(vars->m_TextureVariables, "Skin");

    AssetBlobStore store;
    store.Add(door->GetInstanceID());
    store.Add(lamp->GetInstanceID());
    TaggedBinaryWriter writer;
    SerializationContext saving(writer, &store);
    saving.WriteGameObject(*door);
    const std::vector<uint8_t> bytes = Bytes(writer);

    // Everything is changed or dropped before the load.
    vars->m_ArrayVariables = Managed::List<FsmArray*>::New();
    vars->m_EnumVariables = nullptr;
    vars->m_MaterialVariables = nullptr;
    vars->m_TextureVariables = nullptr;

    TaggedBinaryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(ChunkLoader::LoadRoot(reader, &store), door);
    ASSERT_EQ(component->m_Fsm, machine);
    vars = machine->m_Variables;
    ASSERT_NE(vars->m_ArrayVariables, nullptr);
    ASSERT_EQ(vars->m_ArrayVariables->GetCount(), 5);
    FsmArray* const* arrays = vars->m_ArrayVariables->begin();

    EXPECT_EQ(Managed::ToUTF8(arrays[0]->m_Name), "Speeds");
    EXPECT_EQ(arrays[0]->get_ElementType(), 0);
    ASSERT_EQ(arrays[0]->get_Length(), 3);
    EXPECT_EQ(Managed::UnboxAs<float>(arrays[0]->Get(2)), 1.5f);

    EXPECT_TRUE(arrays[1]->m_UseVariable);
    ASSERT_EQ(arrays[1]->get_Length(), 2);
    EXPECT_EQ(Managed::ToUTF8(static_cast<String*>(arrays[1]->Get(1))), "blue");

    ASSERT_EQ(arrays[2]->get_Length(), 1);
    EXPECT_EQ(arrays[2]->m_VectorStore->GetUnchecked(0).y, 2.0f);

    ASSERT_EQ(arrays[3]->get_Length(), 2);
    EXPECT_EQ(arrays[3]->Get(0), Wrap(lamp));
    EXPECT_EQ(arrays[3]->Get(1), nullptr);

    ASSERT_EQ(arrays[4]->get_Length(), 2);
    EXPECT_FALSE(Managed::UnboxAs<bool>(arrays[4]->Get(0)));
    EXPECT_TRUE(Managed::UnboxAs<bool>(arrays[4]->Get(1)));

    ASSERT_NE(vars->m_EnumVariables, nullptr);
    ASSERT_EQ(vars->m_EnumVariables->GetCount(), 1);
    FsmEnumVariable* readMode = vars->m_EnumVariables->begin()[0];
    EXPECT_EQ(Managed::ToUTF8(readMode->m_Name), "Mode");
    EXPECT_EQ(Managed::ToUTF8(readMode->m_EnumTypeName), "Game.Modes.Mode");
    EXPECT_EQ(readMode->ToInt(), 3);

    ASSERT_NE(vars->m_MaterialVariables, nullptr);
    ASSERT_EQ(vars->m_MaterialVariables->GetCount(), 1);
    FsmMaterialVariable* readPaint = vars->m_MaterialVariables->begin()[0];
    EXPECT_TRUE(Managed::IsInstanceOf(readPaint, Managed::ManagedClassOf<FsmMaterialVariable>::Get()) != nullptr);
    EXPECT_TRUE(readPaint->m_UseVariable);
    EXPECT_EQ(Managed::ToUTF8(readPaint->m_TypeName), "VivovEngine.Material");
    ASSERT_NE(vars->m_TextureVariables, nullptr);
    ASSERT_EQ(vars->m_TextureVariables->GetCount(), 1);
    EXPECT_EQ(Managed::ToUTF8(vars->m_TextureVariables->begin()[0]->m_Name), "Skin");
}

// A variable record holds its value first, then the flag and the name; an unknown field between
// them is stepped over.
TEST_F(MachineSaveTest, PlainVariableRecordLayout)
{
    auto* variable = Managed::New<FsmBoolVariable>(String::New("Open"));
    variable->m_Value = true;
    variable->m_UseVariable = false;
    auto* vars = Managed::New<FsmVariables>();
    vars->m_BoolVariables = Managed::List<FsmBoolVariable*>::New();
    vars->m_BoolVariables->Add(variable);
    Fsm* machine = MakeMachine();
    machine->m_Variables = vars;
    GameObject* go = Keep(MakeObject("Box", false));
    auto* component = AddScript<StateKitFSM>(go);
    component->m_Fsm = machine;

    AssetBlobStore store;
    store.Add(go->GetInstanceID());
    TaggedBinaryWriter writer;
    SerializationContext saving(writer, &store);
    saving.WriteGameObject(*go);
    const std::vector<uint8_t> bytes = Bytes(writer);
    // The bool variables' array, one element: value (tag, 1, 1), flag (tag, 1, 0), name.
    const uint8_t expected[] = {0xD6, 0x2A, 0x89, 0x89};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(expected), std::end(expected));
    ASSERT_NE(at, bytes.end());
    const size_t element = static_cast<size_t>(at - bytes.begin()) + 4 + 4 + 4 + 4;
    ASSERT_LT(element + 18, bytes.size());
    int32_t tag = 0;
    std::memcpy(&tag, &bytes[element], 4);
    EXPECT_EQ(static_cast<uint32_t>(tag), 0x997CB70Eu);
    EXPECT_EQ(bytes[element + 8], 1);
    std::memcpy(&tag, &bytes[element + 9], 4);
    EXPECT_EQ(static_cast<uint32_t>(tag), 0x8D59C9DCu);
    EXPECT_EQ(bytes[element + 17], 0);
}

TEST_F(MachineSaveTest, RegistryIdIsSavedOnlyForReferenceNamedVariables)
{
    GameObject* go = Keep(MakeObject("Door"));
    AddScript<GameFramework::RegisteredObject>(go)->Id = 17;
    const struct
    {
        const char* name;
        int32_t expected;
    } cases[] = {{"R_Door", 17}, {"r_Door", 0}, {"R", 0}, {"Door", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* variable = Managed::New<FsmGameObjectVariable>(String::New(c.name));
        variable->m_Value = Wrap(go);
        AssetBlobStore store;
        TaggedBinaryWriter writer;
        SerializationContext context(writer, &store);
        FsmGameObjectVariableSerializer::Write(variable, context);
        int32_t first = -1;
        std::memcpy(&first, writer.GetBuffer(), 4);
        EXPECT_EQ(first, c.expected);
    }
    // An object variable holding the game object itself (not a component) saves no id.
    auto* objectVariable = Managed::New<FsmObjectVariable>(String::New("R_Lamp"));
    objectVariable->m_Value = Wrap(go);
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    FsmObjectVariableSerializer::Write(objectVariable, context);
    int32_t first = -1;
    std::memcpy(&first, writer.GetBuffer(), 4);
    EXPECT_EQ(first, 0);
}

TEST_F(MachineSaveTest, UnresolvedVariablesAreFoundAgainByRegistryId)
{
    GameObject* go = Keep(MakeObject("Door"));
    auto* pid = AddScript<GameFramework::RegisteredObject>(go);
    pid->Id = 17;
    // An element whose reference is not in the save: registry id 17, value id unknown, then an
    // unknown field between the flag and the name.
    TaggedBinaryWriter writer;
    writer.WriteInt32(17);
    writer.WriteInt(static_cast<int32_t>(0xBA60A12Bu), 123456);
    writer.WriteBool(static_cast<int32_t>(0x8D59C9DCu), true);
    writer.WriteInt(0x1234, 5);
    writer.WriteString(static_cast<int32_t>(0x33F881D3u), std::u16string_view(u"R_Door"));
    std::vector<uint8_t> bytes = Bytes(writer);
    // A second element that no scene object answers.
    bytes[0] = 99;
    std::vector<uint8_t> missing = bytes;
    bytes[0] = 17;

    AssetBlobStore store;
    auto read = [&](const std::vector<uint8_t>& data) {
        TaggedBinaryReader reader(data.data(), static_cast<int32_t>(data.size()));
        DeserializationContext context(reader, &store);
        return FsmGameObjectVariableSerializer::Read(nullptr, context, reader.GetLength());
    };
    FsmGameObjectVariable* found = read(bytes);
    FsmGameObjectVariable* lost = read(missing);
    EXPECT_EQ(Managed::ToUTF8(found->m_Name), "R_Door");
    EXPECT_TRUE(found->m_UseVariable);
    EXPECT_EQ(found->m_Value, nullptr);
    EXPECT_EQ(FsmGameObjectVariableSerializer::PendingCount(), 2);

    GameFramework::IntKeyMap<GameFramework::RegisteredObject> ids(8);
    ids.TryAdd(17, pid);
    FsmGameObjectVariableSerializer::ResolvePending(ids);
    EXPECT_EQ(found->m_Value, Wrap(go));
    EXPECT_EQ(lost->m_Value, nullptr);
    EXPECT_EQ(FsmGameObjectVariableSerializer::PendingCount(), 0);
}

// ---- data folder -----------------------------------------------------------------------------

std::string& TestRoot()
{
    static std::string s_Root;
    return s_Root;
}
std::string& TestContainer()
{
    static std::string s_Container;
    return s_Container;
}
std::string ContainerHook(const std::string&) { return TestContainer(); }
std::string PersistentHook() { return TestRoot() + "/persistent"; }

class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRoot() = (std::filesystem::temp_directory_path() / ("vivov-shared-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(TestRoot());
        std::filesystem::create_directories(TestRoot() + "/group");
        TestContainer() = TestRoot() + "/group";
        SharedContainer::SetHooks({&ContainerHook, &PersistentHook, nullptr});
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        SharedContainer::SetHooks({});
        std::filesystem::remove_all(TestRoot());
    }
};

TEST_F(DataFolderTest, WritableContainerIsUsedAndLeavesNoProbe)
{
    bool failed = true;
    const std::string folder = SharedContainer::GetDataFolder(failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(folder, TestRoot() + "/group/" + SharedContainer::GetGroupIdentifier() + "/2");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Probed a second time, now that the folder exists.
    EXPECT_EQ(SharedContainer::GetDataFolder(failed), folder);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(DataFolderTest, UnusableContainerFallsBackToTheLocalFolderEveryTime)
{
    // A file where the container's folders would go: they cannot be made.
    std::ofstream(TestRoot() + "/group/" + SharedContainer::GetGroupIdentifier()) << "x";
    const std::string local = TestRoot() + "/persistent/" + SharedContainer::GetGroupIdentifier() + "/2";
    for (int call = 1; call <= 2; ++call)
    {
        bool failed = false;
        EXPECT_EQ(SharedContainer::GetDataFolder(failed), local);
        EXPECT_TRUE(failed);
        EXPECT_EQ(TestLog::Count("The shared data folder cannot be used"), static_cast<size_t>(call));
    }
    EXPECT_TRUE(std::filesystem::is_directory(local));
    // No container at all is never taken for a path at the root of the file system.
    TestContainer().clear();
    SharedContainer::ResetCache();
    bool failed = false;
    EXPECT_EQ(SharedContainer::GetDataFolder(failed), local);
    EXPECT_TRUE(failed);
}
} // namespace
