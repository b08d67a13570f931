#pragma once
// Fixtures of the player tests: a C++ script class bound to level objects through a script asset,
// a runtime asset class, a virtual clock and an app folder written through the serialized-file
// writer.

#include <atomic>
#include <string>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

// The script class "Tests.LevelScript" of "VivovGame.dll" (a MonoBehaviour script): counts
// its Awake, Start, Update, FixedUpdate, OnApplicationFocus, OnApplicationQuit and OnLevelWasLoaded
// messages (with the last level index). The level files hold MonoBehaviours bound to
// it through a MonoScript stored in the shared assets of each level.
struct LevelScriptCounters
{
    static std::atomic<int> awake;
    static std::atomic<int> start;
    static std::atomic<int> update;
    static std::atomic<int> fixedUpdate;
    static std::atomic<int> applicationFocus;
    static std::atomic<int> applicationQuit;
    static std::atomic<int> levelWasLoaded;
    static std::atomic<int> lastLevel;
    static void Reset();
};
// Registers the class with the managed layer once per process; needs the script runtime started.
Scripting::ClassPtr DefineLevelScriptClass();
// Sets the private object field of a LevelScript instance.
void SetLevelScriptHeldObject(Scripting::ObjectPtr instance, Scripting::ObjectPtr held);
// The engine wrapper class "VivovEngine.<name>" of the core module; registered with the parent
// when the script layer has none of that name.
Scripting::ClassPtr EngineWrapperClass(const char* name, Scripting::ClassPtr parent);
// Starts the script runtime as the host does before the engine starts, and registers the class
// (and the wrapper classes of the script assets).
void StartTestScriptRuntime();

// A runtime asset class (stands under the class-table entry Flare).
class TestRuntimeAsset : public NamedObject
{
public:
    explicit TestRuntimeAsset(MemLabelId label) : NamedObject(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::Flare; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Flare; }
};

// Binds the test asset class; call before the engine registers its classes.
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
// level1, sharedassets1.assets, vivov default resources (the script assets "TemplateAsset" and
// "GUISkin" at their built-in identifiers)} in a child process (the writer needs the class registry, which the
// player under test must build itself). The global managers include the script manager, which
// opens "VivovGame.dll" and the engine's core module. Each level object is a game object with a transform and a
// LevelScript behaviour; the script asset lives in the level's shared assets and is listed in its
// preload data. False when the child failed.
bool WriteAppFolder(const std::string& appFolder, const AppFolderSpec& spec);

// A fresh temporary folder.
std::string MakeTempFolder(const char* tag);
