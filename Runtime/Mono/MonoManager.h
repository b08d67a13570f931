#pragma once
// The script manager: the engine-side tables it keeps (common core-library classes, the script
// class of every native type and the native type of every engine script class, the loaded script
// assemblies) and MonoManager, which opens the script assemblies when the global game managers are
// loaded, fills the tables and answers class lookups by assembly. It lives in manager-context slot 5.

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

class MonoScript;

class ScriptingManager : public GlobalGameManager
{
public:
    explicit ScriptingManager(MemLabelId label);
    ~ScriptingManager() override;

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    // Fills the script class of every native type derived from Object (a type without a class of its
    // own takes its nearest base's) and the sorted (class, native type) pairs.
    void RebuildNativeTypeTables();
    // Null when the type has no script class or the index is out of range.
    Scripting::ClassPtr GetScriptClassForNativeType(uint32_t typeIndex) const;
    // Binary search in the pairs; null when the class has no native type.
    const TypeRecord* NativeTypeForScriptClass(Scripting::ClassPtr klass) const;
    size_t GetNativeTypePairCount() const { return m_NativeTypePairs.size(); }

    // A copy of the name when the index is valid and its image opened, else the empty string.
    core::string GetAssemblyName(uint32_t index) const;
    uint32_t GetAssemblyCount() const { return static_cast<uint32_t>(m_AssemblyNames.size()); }

protected:
    dynamic_array<int32_t> m_Reserved{kMemScriptManager};
    CommonScriptingClasses m_CommonClasses{};
    dynamic_array<Scripting::ClassPtr> m_ScriptClassByType{kMemScriptManager};
    std::vector<std::pair<Scripting::ClassPtr, const TypeRecord*>> m_NativeTypePairs;
    dynamic_array<core::string> m_AssemblyNames{kMemScriptManager};
    dynamic_array<int32_t> m_AssemblyTypes{kMemDynamicArray};
    dynamic_array<Scripting::ImagePtr> m_AssemblyImages{kMemScriptManager};
};

class MonoManager : public ScriptingManager
{
    DECLARE_NATIVE_CLASS(MonoManager, ScriptingManager, MonoManager)
public:
    explicit MonoManager(MemLabelId label);
    ~MonoManager() override;

    // Opens the assemblies, registers the script side's catchers, fills the tables and announces
    // that scripts are loaded.
    void AwakeAfterLoad(int32_t mode) override;

    // "mscorlib.dll" is the core library. A class missing from the first assembly is searched in
    // the assemblies whose type has bit 2 or 4. An unknown assembly gives null.
    Scripting::ClassPtr FindClassInAssembly(const char* assembly, const char* nameSpace, const char* name) const;
    int32_t GetAssemblyIndex(Scripting::ImagePtr image) const;
    Scripting::ImagePtr GetAssemblyImage(uint32_t index) const;

    // The persistent lists (normally read from the global game managers).
    void SetAssemblies(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types);
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    bool IsShuttingDown() const { return m_ShuttingDown; }

    // The script assets, by instance ID, sorted and unique.
    const dynamic_array<int32_t>& GetScriptInstanceIDs() const { return m_Scripts; }
    void AddScript(int32_t instanceID);
    // The first listed script asset, in instance-ID order, whose class is klass; null when none.
    // References that no longer resolve to a script asset are skipped.
    MonoScript* FindMonoScriptForClass(Scripting::ClassPtr klass) const;
    // The first listed script asset matching the name: a name without '.' is a class name; with
    // '.' the part after the last '.' is the class name and the part before it the namespace.
    MonoScript* FindMonoScriptByName(const char* name) const;
    // The script asset of a class that has none (a component of the class is being added): made at
    // run time, reset, filled from the class, listed in m_Scripts and awoken, which builds its
    // cache.
    MonoScript* CreateMonoScriptForClass(Scripting::ClassPtr klass);

    // The persistent fields after the GlobalGameManager part (version 3): "m_Scripts" (the script
    // assets; kept sorted and unique when read), "m_AssemblyNames", "m_AssemblyTypes".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        dynamic_array<PPtr<Object>> scripts(kMemTempAlloc);
        if (transfer.IsWriting())
        {
            for (size_t i = 0; i < m_Scripts.size(); ++i)
                scripts.push_back(PPtr<Object>(m_Scripts[i]));
        }
        transfer.Transfer(scripts, "m_Scripts", 0);
        if (transfer.IsReading())
        {
            m_Scripts.clear();
            for (size_t i = 0; i < scripts.size(); ++i)
                if (!scripts[i].IsNull())
                    AddScript(scripts[i].GetInstanceID());
        }
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames", 0);
        transfer.Align();
        transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes", 0);
        transfer.Align();
        if (transfer.IsReading())
            m_AssemblyTypes.resize_initialized(m_AssemblyNames.size(), 0);
    }

private:
    dynamic_array<int32_t> m_Scripts{kMemScriptManager};
    bool m_ShuttingDown = false;
};

// The script class of a native class: "VivovEngine.<module>Module.dll", tried in the engine's
// namespaces in a fixed order.
Scripting::ClassPtr FindModuleScriptClass(const char* className, const char* moduleName);
// The script class of an engine type: its module's assembly first, then the core assembly, where
// this build defines some modules' engine classes (the animator, text meshes).
Scripting::ClassPtr FindEngineTypeScriptClass(const char* className, const char* moduleName);
// Raised once the script manager has loaded its assemblies and filled its tables.
CallbackArray<>& GetScriptsLoadedCallbacks();

// The manager of slot 5, null before it exists.
MonoManager* GetMonoManager();
// A run-time script asset for a class: the script manager's CreateMonoScriptForClass, or without a
// script manager the same asset unlisted.
MonoScript* CreateRuntimeMonoScript(Scripting::ClassPtr klass);
// Gives MonoManager its factory in the class table; before RegisterAllClasses.
void BindScriptingNativeClasses();

// Logs the exception as one exception entry (message, class name, both traces) with the context
// object's instance ID; a prefix goes in front of the message.
void LogScriptingException(Scripting::ObjectPtr exception, int32_t instanceID, const char* prefix = nullptr,
                           bool forward = true);

// Process start: registers every internal call and starts the runtime. Always true.
bool InitializeScriptingRuntime(const char* configFolder, const char* dataFolder, int argc, const char** argv);
// Engine shut-down: removes the stack-trace hook.
void CleanupScriptingRuntime();

// ---- per-type execution order -----------------------------------------------------------------------
// Every native type starts in group 21 (none) with order 0.
void SetTypeExecutionOrder(const TypeRecord* type, int32_t group, int32_t order);
int32_t GetTypeWakeGroup(const TypeRecord* type);
int32_t GetTypeExecutionOrder(const TypeRecord* type);
