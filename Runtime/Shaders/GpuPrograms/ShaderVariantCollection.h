#pragma once
// ShaderVariantCollection: per shader, the variants (keyword set and pass type) the game will use.
// Warming a collection up makes the device create each listed variant's programs and pipeline
// state in advance by drawing one invisible triangle with it, so the first real use does not stall.
// A collection warms up once per run.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/CoreString.h"

class DynamicVBO;
class GfxDevice;
class Pass;
struct PassStateContext;
class SubProgram;

class ShaderVariantCollection : public NamedObject
{
    DECLARE_NATIVE_CLASS(ShaderVariantCollection, NamedObject, ShaderVariantCollection)
public:
    struct Variant
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;
        bool operator==(const Variant& o) const { return keywords == o.keywords && passType == o.passType; }
    };
    struct Entry
    {
        PPtr<Shader> shader;
        std::vector<Variant> variants;
    };

    explicit ShaderVariantCollection(MemLabelId label);
    ~ShaderVariantCollection() override = default;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // False when the variant is listed already.
    bool Add(Shader* shader, const Variant& variant);
    bool Remove(Shader* shader, const Variant& variant);
    bool Contains(Shader* shader, const Variant& variant) const;
    void Clear() { m_Shaders.clear(); }
    size_t GetShaderCount() const { return m_Shaders.size(); }
    size_t GetVariantCount() const;
    // Entries ordered by the shader's instance ID.
    const std::vector<Entry>& GetEntries() const { return m_Shaders; }

    bool IsWarmedUp() const { return m_WarmedUp; }
    void WarmUp();

private:
    std::vector<Entry> m_Shaders;
    bool m_WarmedUp = false;
};

// The per-pass callback of a warm-up: false ends nothing, it only reports the pass was skipped.
typedef bool (*WarmUpPassFunction)(Shader& shader, int subShaderIndex, Pass& pass, const ShaderVariantCollection::Variant& variant,
                                   DynamicVBO* vbo, PassStateContext& context);
// Walks the collection's shaders and variants and calls `draw` for every normal pass of a
// sub-shader within the global maximum LOD whose light mode is the variant's pass type (0..14).
void WarmUpCollectionVariants(const ShaderVariantCollection& collection, WarmUpPassFunction draw, DynamicVBO* vbo);
// The draw callback of a real warm-up: applies the pass with the variant's keywords and draws the
// prepared triangle (or the instanced prewarm draws).
bool WarmUpVariantPass(Shader& shader, int subShaderIndex, Pass& pass, const ShaderVariantCollection::Variant& variant, DynamicVBO* vbo,
                       PassStateContext& context);

// Instanced variants: the render loops' prewarm, which builds the instancing set-up from the applied
// programs and calls `draw` with each array length it binds. False when nothing was prepared.
typedef bool (*InstancedWarmUpFunction)(GfxDevice& device, SubProgram* const applied[6], void (*draw)(void* user), void* user);
void SetInstancedWarmUpFunction(InstancedWarmUpFunction function);

void RegisterShaderVariantCollectionClass();

namespace ShaderVariantCollectionDetail
{
// Stored as a list of {shader reference, list of {keyword names, pass type}}.
struct StoredVariant
{
    core::string keywords;
    int32_t passType = 0;
    static const char* GetTypeString() { return "VariantInfo"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(keywords, "keywords");
        t.Transfer(passType, "passType");
    }
};
struct StoredEntry
{
    PPtr<Shader> shader;
    std::vector<StoredVariant> variants;
    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(shader, "shader");
        t.Transfer(variants, "variants");
    }
};
} // namespace ShaderVariantCollectionDetail

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    using namespace ShaderVariantCollectionDetail;
    Super::Transfer(transfer);
    std::vector<StoredEntry> stored;
    if constexpr (TransferFunction::kIsWriting)
    {
        for (const Entry& e : m_Shaders)
        {
            StoredEntry s;
            s.shader = e.shader;
            for (const Variant& v : e.variants)
                s.variants.push_back({core::string(ShaderKeywordSet::ToString(v.keywords).c_str()), v.passType});
            stored.push_back(s);
        }
    }
    transfer.Transfer(stored, "m_Shaders");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Shaders.clear();
        for (const StoredEntry& s : stored)
        {
            Entry e;
            e.shader = s.shader;
            for (const StoredVariant& v : s.variants)
                e.variants.push_back({ShaderKeywordSet::FromString(v.keywords.c_str()), v.passType});
            m_Shaders.push_back(e);
        }
    }
}
