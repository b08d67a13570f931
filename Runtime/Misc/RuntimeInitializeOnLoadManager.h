#pragma once
// The table of static script methods to run once at start: before the first scene's objects are
// awakened, and after the first scene has loaded; at each moment the engine's own methods run first,
// then the game's, in the order the build recorded. Methods are resolved by assembly, namespace,
// class and method name when they run. Loaded from "globalgamemanagers" into manager slot 16.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager, RuntimeInitializeOnLoadManager)
public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsVivovClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
            transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
            transfer.Transfer(m_ClassName, "m_ClassName");
            transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
            transfer.Transfer(m_MethodIndex, "m_MethodIndex");
            transfer.Transfer(m_IsVivovClass, "m_IsVivovClass");
            transfer.Align();
        }
    };
    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ClassIndex, "m_ClassIndex");
            transfer.Transfer(m_MethodName, "m_MethodName");
            transfer.Transfer(m_OrderNumber, "m_OrderNumber");
        }
    };

    // Runs one recorded static method by names; true when it was found (and called).
    typedef bool (*MethodRunner)(const char* assembly, const char* nameSpace, const char* className,
                                 const char* methodName);

    explicit RuntimeInitializeOnLoadManager(MemLabelId label) : GlobalGameManager(label) {}
    ~RuntimeInitializeOnLoadManager() override = default;

    // Nothing to do after loading.
    void AwakeAfterLoad(int32_t) override {}

    // loadType 1: the before-scene lists; any other value: the after-scene lists. Entries whose
    // indices lie outside the tables are skipped.
    void ExecuteInitializeOnLoad(int32_t loadType);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(1);
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
        transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
        transfer.Transfer(m_ClassInfos, "m_ClassInfos");
        transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
        transfer.Transfer(m_BeforeVivovMethodExecutionOrders, "m_BeforeVivovMethodExecutionOrders");
        transfer.Transfer(m_AfterVivovMethodExecutionOrders, "m_AfterVivovMethodExecutionOrders");
        transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
        transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    }

    std::vector<core::string> m_AssemblyNames;
    std::vector<core::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeVivovMethodExecutionOrders;
    std::vector<int32_t> m_AfterVivovMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;

private:
    void RunList(const std::vector<int32_t>& order);
};

// The runner that finds and invokes the methods (the scripting layer installs it; without one,
// nothing runs).
void SetRuntimeInitializeMethodRunner(RuntimeInitializeOnLoadManager::MethodRunner runner);

// The manager in context slot 16; null before it is loaded.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// The before-scene-awake step, run after a scene's objects are read and before they are awakened;
// it acts only for the first scene of the player (load mode 2). When game methods are to run, the
// queued transforms get their hierarchies first, so that the methods can use them.
void RuntimeInitializeOnBeforeSceneAwake(AwakeFromLoadQueue& awakeQueue, int32_t loadMode);

void BindRuntimeInitializeOnLoadManagerClass();
