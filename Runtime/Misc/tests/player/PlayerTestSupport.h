#pragma once
// Fixtures of the player tests: a native script behaviour stand-in (script components of the managed
// layer are not wired into this build's player yet), a runtime asset class, a virtual clock and an app
// folder written through the serialized-file writer.

#include <atomic>
#include <string>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/BaseClasses/NamedObject.h"

// A behaviour that counts its Awake, Start (at its first Update), Update and FixedUpdate calls. It
// stands in for a script behaviour under the class-table entry Skybox.
class TestScriptBehaviour : public Behaviour
{
public:
    explicit TestScriptBehaviour(MemLabelId label);
    static const TypeRecord* GetTypeStatic() { return &NativeType::Skybox; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Skybox; }

    void AwakeAfterLoad(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
    typedef Behaviour Super;

    IntrusiveListNode updateNode;
    IntrusiveListNode fixedNode;
    bool started = false;

    static std::atomic<int> s_Awake;
    static std::atomic<int> s_Start;
    static std::atomic<int> s_Update;
    static std::atomic<int> s_FixedUpdate;
    static void ResetCounters();
};

// A runtime asset class (stands under the class-table entry Flare).
class TestRuntimeAsset : public NamedObject
{
public:
    explicit TestRuntimeAsset(MemLabelId label) : NamedObject(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::Flare; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Flare; }
};

// Binds the two test classes; call before the engine registers its classes.
void BindPlayerTestClasses();

// A clock the test moves by hand (installed as the process clock).
void InstallVirtualClock();
void AdvanceVirtualClock(double seconds);

struct AppFolderSpec
{
    int level0Objects = 3;
    int level1Objects = 2;
    bool writeGlobalManagers = true;
    bool omitBuildSettings = false;
};

// Writes <app>/Data/{globalgamemanagers, globalgamemanagers.assets, level0, sharedassets0.assets,
// level1, sharedassets1.assets} in a child process (the writer needs the class registry, which the
// player under test must build itself). False when the child failed.
bool WriteAppFolder(const std::string& appFolder, const AppFolderSpec& spec);

// A fresh temporary folder.
std::string MakeTempFolder(const char* tag);
