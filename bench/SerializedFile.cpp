// bench-deps: vivov_serialization vivov_baseclasses vivov_core
// Serialized files: writing and then loading a file of 10,000 game objects, each with its transform
// and one component (30,000 objects), and the same for 10,000 named assets with a few fields.
// Reports objects per second and bytes per second both ways; "log_entries" counts messages logged
// during the loads (a clean load logs none) and "game_objects_with_components" the loaded game
// objects whose component list came back whole.

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/PersistentManager.h"

namespace
{
constexpr int kCount = 10000;
int g_LogEntries = 0;

class BenchAsset : public NamedObject
{
public:
    explicit BenchAsset(MemLabelId label) : NamedObject(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::TextAsset; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::TextAsset; }

    int32_t m_Value = 0;
    float m_Weights[4] = {0, 0, 0, 0};
    core::string m_Text;
    dynamic_array<int32_t> m_Items;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Weights[0], "m_W0");
        transfer.Transfer(m_Weights[1], "m_W1");
        transfer.Transfer(m_Weights[2], "m_W2");
        transfer.Transfer(m_Weights[3], "m_W3");
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Items, "m_Items");
    }
};

void CountEntry(const LogEntryData&)
{
    ++g_LogEntries;
}

bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

// The data folder of the run, removed with its files at exit.
struct DataFolderHolder
{
    std::string path;
    DataFolderHolder()
    {
        char pattern[] = "/tmp/vivov-sf-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    ~DataFolderHolder()
    {
        if (path.empty())
            return;
        for (const char* name : {"gameobjects.assets", "assets.assets"})
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
};

const std::string& DataFolder()
{
    static const DataFolderHolder holder;
    return holder.path;
}

void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    RegisterMessageStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    CreateFileSystem();
    AsyncReadManager::Create();
    BindBaseClasses();
    BindGameObjectClasses();
    BindTransformClasses();
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<BenchAsset>;
    binding.size = sizeof(BenchAsset);
    BindNativeClass(NativeType::TextAsset, binding);
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    GetMessageHandler().Initialize(&NativeType::Object);
    GetTypeRegistry().CallStaticInitialize();
    RegisterObjectTransfer<GameObject>();
    RegisterObjectTransfer<Transform>();
    RegisterObjectTransfer<Vivov::Component>();
    RegisterObjectTransfer<BenchAsset>();
    SetLogEntryHook(&CountEntry);
    SetConsoleHook(&QuietConsole);
}

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

std::vector<Object*> MakeGameObjects()
{
    std::vector<Object*> objects;
    objects.reserve(3 * kCount);
    for (int i = 0; i < kCount; ++i)
    {
        GameObject* go = Produce<GameObject>();
        go->SetName(("object " + std::to_string(i)).c_str());
        Transform* t = Produce<Transform>();
        Vivov::Component* c = Produce<Vivov::Component>();
        go->AddComponentAtFront(t);
        go->AddComponentInternal(c);
        objects.push_back(go);
        objects.push_back(t);
        objects.push_back(c);
    }
    return objects;
}

std::vector<Object*> MakeAssets()
{
    std::vector<Object*> objects;
    objects.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        BenchAsset* a = Produce<BenchAsset>();
        a->SetName(("asset " + std::to_string(i)).c_str());
        a->m_Value = i;
        a->m_Weights[1] = 0.5f * i;
        a->m_Text = "a short text of the asset";
        for (int k = 0; k < 8; ++k)
            a->m_Items.push_back(i + k);
        objects.push_back(a);
    }
    return objects;
}

void DestroyAll(std::vector<Object*>& objects)
{
    std::vector<int32_t> ids;
    for (Object* o : objects)
        ids.push_back(o->GetInstanceID());
    for (int32_t id : ids)
        if (InstanceIDMap::Find(id) != nullptr)
            DestroyObjectByInstanceID(id, false);
    objects.clear();
}

uint64_t FileSize(const char* name)
{
    return GetFileLength(core::string((DataFolder() + "/" + name).c_str()));
}

void WriteBench(benchmark::State& state, std::vector<Object*> (*make)(), const char* name)
{
    StartEngineOnce();
    std::vector<Object*> objects = make();
    PathNamePersistentManager manager(kMemManager);
    manager.SetDataFolder(core::string(DataFolder().c_str()));
    SetPersistentManager(&manager);
    for (auto _ : state)
    {
        if (!manager.WriteFile(core::string(name), objects.data(), static_cast<int>(objects.size())))
            state.SkipWithError("writing failed");
    }
    SetPersistentManager(nullptr);
    const uint64_t bytes = FileSize(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["objects_per_second"] =
        benchmark::Counter(static_cast<double>(objects.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_bytes"] = static_cast<double>(bytes);
    DestroyAll(objects);
}

void LoadBench(benchmark::State& state, std::vector<Object*> (*make)(), const char* name)
{
    StartEngineOnce();
    {
        std::vector<Object*> objects = make();
        PathNamePersistentManager writer(kMemManager);
        writer.SetDataFolder(core::string(DataFolder().c_str()));
        SetPersistentManager(&writer);
        writer.WriteFile(core::string(name), objects.data(), static_cast<int>(objects.size()));
        SetPersistentManager(nullptr);
        DestroyAll(objects);
    }
    size_t loadedCount = 0;
    size_t linkedGameObjects = 0;
    g_LogEntries = 0;
    // Each load gets a fresh manager, made outside the timed region.
    PathNamePersistentManager* manager = new PathNamePersistentManager(kMemManager);
    manager->SetDataFolder(core::string(DataFolder().c_str()));
    SetPersistentManager(manager);
    for (auto _ : state)
    {
        if (manager->LoadWholeFile(core::string(name)) != 0)
            state.SkipWithError("loading failed");
        state.PauseTiming();
        std::set<int32_t> loaded;
        manager->GetLoadedInstanceIDsOfFile(core::string(name), loaded);
        loadedCount = loaded.size();
        linkedGameObjects = 0;
        for (int32_t id : loaded)
            if (Object* o = InstanceIDMap::Find(id))
                if (o->Is<GameObject>() && static_cast<GameObject*>(o)->GetComponentCount() == 2)
                    ++linkedGameObjects;
        // Every loaded object goes, so that the next fresh manager's IDs meet no survivor.
        for (int32_t id : loaded)
            if (Object* o = InstanceIDMap::Find(id))
                if (o->Is<GameObject>())
                    DestroyObjectByInstanceID(id, false);
        for (int32_t id : loaded)
            if (InstanceIDMap::Find(id) != nullptr)
                DestroyObjectByInstanceID(id, false);
        SetPersistentManager(nullptr);
        delete manager;
        manager = new PathNamePersistentManager(kMemManager);
        manager->SetDataFolder(core::string(DataFolder().c_str()));
        SetPersistentManager(manager);
        state.ResumeTiming();
    }
    SetPersistentManager(nullptr);
    delete manager;
    const uint64_t bytes = FileSize(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["objects_per_second"] =
        benchmark::Counter(static_cast<double>(loadedCount), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["objects_loaded"] = static_cast<double>(loadedCount);
    state.counters["log_entries"] = static_cast<double>(g_LogEntries);
    state.counters["objects_left_after_cleanup"] = static_cast<double>(Object::GetLoadedObjectCount());
    state.counters["game_objects_with_components"] = static_cast<double>(linkedGameObjects);
}

void BM_WriteGameObjects(benchmark::State& state)
{
    WriteBench(state, &MakeGameObjects, "gameobjects.assets");
}
void BM_LoadGameObjects(benchmark::State& state)
{
    LoadBench(state, &MakeGameObjects, "gameobjects.assets");
}
void BM_WriteNamedAssets(benchmark::State& state)
{
    WriteBench(state, &MakeAssets, "assets.assets");
}
void BM_LoadNamedAssets(benchmark::State& state)
{
    LoadBench(state, &MakeAssets, "assets.assets");
}
} // namespace

BENCHMARK(BM_WriteGameObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGameObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNamedAssets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNamedAssets)->Unit(benchmark::kMillisecond);
