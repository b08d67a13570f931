#pragma once
// The project's shader table (manager slot 4, "ScriptMapper"): finds a Shader by name for the
// engine's internal shaders, the script call Shader.Find, and the fall-back, UsePass and dependency
// names of shader loading. Old names of legacy built-in shaders are translated by a fixed table.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/CoreString.h"

class ScriptMapper : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(ScriptMapper, GlobalGameManager, ScriptMapper)
public:
    explicit ScriptMapper(MemLabelId label);
    ~ScriptMapper() override = default;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Shader* FindShaderByName(const char* name) const;
    void AddShader(Shader* shader, const char* name);
    const std::map<int32_t, core::string>& GetObjectToName() const { return m_ObjectToName; }

    // Through the manager of the context (null without one).
    static Shader* FindShader(const char* name);
    static const char* LookupLegacyShaderName(const char* name);
    // Restricted: only the shaders of the list; otherwise the table, and the found shader joins the list.
    static Shader* FindShaderForReference(const core::string& name, std::vector<int32_t>& dependencies, bool restricted);

    bool m_PreloadShaders = false;

private:
    void RebuildNameMap();
    Shader* LookupExact(const char* name) const;

    std::map<int32_t, core::string> m_ObjectToName;
    std::multimap<core::string, int32_t> m_NameToObject;
};

ScriptMapper* GetScriptMapperPtr();

struct ShaderPPtrLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
};

// The stored shader table: reference -> name.
struct NameToObjectMap
{
    std::map<PPtr<Shader>, core::string, ShaderPPtrLess> m_ObjectToName;
    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    }
};

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Evaluated with the value held before the transfer, in reading as in writing.
    if ((transfer.GetFlags() & 2u) == 0 || m_PreloadShaders)
    {
        NameToObjectMap table;
        for (const auto& kv : m_ObjectToName)
            table.m_ObjectToName.emplace(PPtr<Shader>(kv.first), kv.second);
        transfer.Transfer(table, "m_Shaders");
        if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemap)
        {
            m_ObjectToName.clear();
            for (const auto& kv : table.m_ObjectToName)
                m_ObjectToName.emplace(kv.first.GetInstanceID(), kv.second);
            RebuildNameMap();
        }
    }
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
    transfer.Align();
}
