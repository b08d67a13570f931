#pragma once
// The Shader asset: holds the stored form while loading, parses it once into a runtime shader and
// keeps the unpacked GPU-program blob of the running platform. A shader that cannot run on the device
// shares the runtime shader of the built-in error shader ("Internal-ErrorShader.shader").
//
// Stored form: m_Name, m_ParsedForm, then per compiler platform an LZ4 entry (platforms, offsets,
// compressedLengths, decompressedLengths, compressedBlob), m_Dependencies, m_NonModifiableTextures and
// m_ShaderIsBaked. Only the running platform's entry is unpacked; a written shader carries no
// compiled programs (the shader packer of the data writer writes them).

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/TextureReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

class RuntimeShader;
class Pass;
class ShaderPropertySheet;

// Shader compiler platform of a device type (OpenGL ES 3 -> 9, OpenGL ES 2 -> 5, Metal -> 14, desktop
// OpenGL core -> 15; others as the table says, 21 when not listed).
uint32_t ShaderCompilerPlatformFromRenderer(int32_t deviceType);
// The index of the running device's entry (0 on the null device; 0 with an error when missing).
uint32_t SelectShaderPlatformEntry(const std::vector<uint32_t>& platforms);
// Unpacks one entry into target (resized to the unpacked length). Entries that lie outside the
// compressed bytes, or that fail to decode, leave target empty (a decode failure is logged).
void UnpackShaderPlatformEntry(const std::vector<uint8_t>& compressedBlob, std::vector<uint8_t>& target, uint32_t decompressedLength,
                               uint32_t compressedLength, uint32_t offset);

struct PerMaterialProperty
{
    int32_t propertyID;
    uint16_t kind;
    int32_t offset;
    int32_t size;
    uint8_t isInteger;
};

class Shader : public NamedObject
{
    DECLARE_NATIVE_CLASS(Shader, NamedObject, Shader)
public:
    enum { kMaxMaterialTextures = 64 };

    Shader(MemLabelId label);
    ~Shader() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    // The stored form's name while it exists and is not empty, else the object's name.
    const char* GetNameString() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Parses the stored form when needed (AwakeAfterLoad does it).
    void ParseIfNeeded();
    void PrepareForReparse();

    static Shader* GetErrorShader();
    static Shader* GetErrorShaderIfLoaded();
    static Shader* GetClearShader();
    static void UnloadBuiltinShaders();
    static RuntimeShader* GetDefaultRuntimeShader();
    // Tests and tools install an error shader without built-in resources.
    static void SetErrorShader(Shader* shader);

    RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    int GetActiveSubShaderIndex() const;
    bool IsSupported() const;
    Pass* GetShadowCasterPass(int subShaderIndex, int& passIndex) const;
    Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int FindSubShaderWithTag(int32_t key, int32_t value) const;
    ShaderPropertySheet* CreatePropertySheetFromDefaults(MemLabelId label) const;
    bool GetSubProgramBlob(uint32_t index, const uint8_t*& data, uint32_t& length) const;

    SerializedShader* GetParsedForm() const { return m_ParsedForm.get(); }
    const std::vector<PPtr<Shader> >& GetDependencies() const { return m_Dependencies; }
    const std::map<core::string, TexturePPtr >& GetNonModifiableTextures() const { return m_NonModifiableTextures; }
    const std::vector<uint8_t>& GetBlob() const { return m_Blob; }
    bool IsBaked() const { return m_IsBaked; }
    int32_t GetMaterialTextureCount() const { return m_MaterialTextureCount; }
    const std::vector<PerMaterialProperty>& GetPerMaterialLayout() const { return m_PerMaterialLayout; }
    int32_t GetPerMaterialBufferSize() const { return m_PerMaterialBufferSize; }
    bool IsAnyBatchCompatible() const { return m_AnyBatchCompatible; }

    // Analysis of the constant buffers and textures the programs use (after parsing).
    void AnalyzeConstantBuffers();
    // Drops an own runtime shader for the shared one of the error shader.
    void ReplaceWithDefaultRuntimeShader();

private:
    void LookupShadowCasterPass();
    void DestroyOwnRuntimeShader();

    RuntimeShader* m_RuntimeShader = nullptr;
    Pass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName;
    std::vector<uint8_t> m_Blob;
    std::vector<PPtr<Shader> > m_Dependencies;
    bool m_IsBaked = false;
    bool m_NeedsParse = false;
    std::unique_ptr<SerializedShader> m_ParsedForm;
    int32_t m_MaterialTextureCount = 0;
    struct MaterialTexture
    {
        int32_t propertyID = -1;
        int32_t dimension = 0;
    };
    MaterialTexture m_MaterialTextures[kMaxMaterialTextures];
    std::vector<PerMaterialProperty> m_PerMaterialLayout;
    int32_t m_PerMaterialBufferSize = -1;
    bool m_AnyBatchCompatible = false;
    std::map<core::string, TexturePPtr > m_NonModifiableTextures;
};

void QueueShaderForRecheck(Shader* shader);
void QueueShaderForErrorShader(Shader* shader);
// Shaders whose variants failed: recheck them, switch those left without sub-shaders to the error
// shader. Run once a frame.
void ProcessShaderErrorLists();

// Registers the Shader class (factory and transfers) and the shader unit's start-up records.
void RegisterShaderClass();
// The shader unit's two lists (shaders to recheck, shaders to switch to the error shader): the
// clean-up step of their start-up record empties them and frees their storage (harmless twice).
void RegisterShaderListsStaticInit();
void CleanupShaderErrorLists();
bool AreShaderErrorListsEmpty();

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsWriting)
    {
        if (m_ParsedForm == nullptr)
        {
            // The stored form is released after parsing; a copy made now gets no sub-shaders.
            ErrorString(FormatString("Trying to clone shader (%s) at runtime.\nAs we unload shader source data after loading it, we cannot "
                                     "create a copy, so error shader will be used instead.",
                                     GetName())
                            .c_str());
            m_ParsedForm.reset(new SerializedShader());
        }
    }
    if (m_ParsedForm == nullptr)
        m_ParsedForm.reset(new SerializedShader());
    if constexpr (!TransferFunction::kIsRemap)
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

    // The platform entries live only for the duration of one read; writes store them empty.
    std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> compressedBlob;
    transfer.Transfer(platforms, "platforms");
    transfer.Transfer(offsets, "offsets");
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Transfer(compressedBlob, "compressedBlob");
    if constexpr (TransferFunction::kIsReading)
    {
        if (!platforms.empty())
        {
            const uint32_t index = SelectShaderPlatformEntry(platforms);
            if (index < decompressedLengths.size() && index < compressedLengths.size() && index < offsets.size())
                UnpackShaderPlatformEntry(compressedBlob, m_Blob, decompressedLengths[index], compressedLengths[index], offsets[index]);
        }
    }
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_NonModifiableTextures, "m_NonModifiableTextures");
    bool baked = m_IsBaked;
    if constexpr (TransferFunction::kIsWriting)
        baked = true;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    if constexpr (TransferFunction::kIsReading)
        m_IsBaked = baked;
    transfer.Align();
}
