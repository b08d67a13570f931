#pragma once
// GPU instancing: which form of instancing the device supports, and, per shader pass, where the
// per-instance values live. A shader declares its per-instance values as members of arrays of
// structures inside constant buffers named "VivovInstancing..."; the layout lists every member
// (buffer, offset, stride, type), which of the built-in per-instance arrays are declared, how many
// instances one draw can hold and which properties the shader reads as ordinary values.

#include <cstdint>
#include <utility>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class ShaderPropertySheet;
class SharedMaterialData;
struct GraphicsCaps;
struct ShaderKeywordSet;

enum InstancingCapsFlags : uint32_t
{
    kInstancingSupported = 1,
    kInstancingConstantBuffers = 2,
    kInstancingRuntimeArraySize = 4,
    kInstancingExactBufferSizes = 8,
};

struct InstancingCapsState
{
    uint32_t flags = 0;
    uint32_t maxConstantBufferSize = 0;
    uint32_t maxInstancesPerDraw = 0xFFFFFFFFu;
};

// The process-wide state; written by InitInstancingCaps only.
const InstancingCapsState& GetInstancingCaps();
// Recomputes the state from the capabilities and the current device's renderer.
void InitInstancingCaps();
void InitInstancingCapsFor(uint32_t renderer, const GraphicsCaps& caps);
// Hooks InitInstancingCaps onto the capabilities-initialised callbacks (start-up list), and off.
void RegisterInstancingCapsCallback();
void UnregisterInstancingCapsCallback();
bool IsInstancingSupported();
bool UsesRuntimeInstancingArraySize();
// Mode 0 none, 1 "INSTANCING_ON", 2 "PROCEDURAL_INSTANCING_ON".
enum { kInstancingKeywordBit = 25, kProceduralInstancingKeywordBit = 26 };
void SetInstancingKeywords(ShaderKeywordSet& keywords, int mode);

// The built-in per-instance arrays in their fixed order.
enum
{
    kInstancedRenderingLayer = 0,
    kInstancedLODFade,
    kInstancedSpriteFlip,
    kInstancedSpriteColor,
    kInstancedSHAr,
    kInstancedSHAg,
    kInstancedSHAb,
    kInstancedSHBr,
    kInstancedSHBg,
    kInstancedSHBb,
    kInstancedSHC,
    kInstancedProbesOcclusion,
    kInstancedLightmapST,
    kInstancedDynamicLightmapST,
    kInstancedObjectToWorld,
    kInstancedWorldToObject,
    kInstancedBuiltinCount,
    kInstancedNotBuiltin = 255,
};

struct InstancedBuiltinArray
{
    const char* propertyName;
    const char* arrayName;
    uint8_t components;
    const char* typeName;
    // Nonzero: this row and the following groupSize-1 rows form a group written as one block.
    uint8_t groupSize;
};
// The 16 rows.
const InstancedBuiltinArray* GetInstancedBuiltinArrays();
// The interned ids of the rows' property and array names (while the name registry exists).
void GetInstancedBuiltinIDs(int32_t propertyIDs[kInstancedBuiltinCount], int32_t arrayIDs[kInstancedBuiltinCount]);
int32_t GetBaseInstanceIDProperty();

enum InstancedBaseType : uint8_t
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2,
};
enum InstancedShape : uint8_t
{
    kInstancedScalar = 0,
    kInstancedVector = 1,
    kInstancedMatrix = 2,
};

struct InstancedProperty
{
    int32_t id = -1;
    uint8_t cb = 0;
    uint8_t builtin = kInstancedNotBuiltin;
    // Bits 0-3 base type, bits 4-5 shape.
    uint8_t type = 0;
    uint8_t components = 0;
    uint16_t offset = 0;
    uint16_t stride = 0;

    uint8_t BaseType() const { return type & 15; }
    uint8_t Shape() const { return (type >> 4) & 3; }
    uint32_t ElementSize() const { return BaseType() == kInstancedHalf ? 2u : 4u; }
    uint32_t End() const { return offset + ElementSize() * components; }
};
static_assert(sizeof(InstancedProperty) == 12, "an instanced property is 12 bytes");

enum InstancedPropertyKind : int32_t
{
    kInstancedKindScalar = 0,
    kInstancedKindVector = 1,
    kInstancedKindMatrix = 2,
    kInstancedKindOrdinary = 3,
};

class InstancedPropertyKindMap
{
public:
    typedef std::pair<int32_t, int32_t> Entry;
    const Entry* Find(int32_t id) const;
    const Entry* end() const { return m_Entries.end(); }
    void Add(int32_t id, int32_t kind) { m_Entries.push_back(Entry(id, kind)); }
    // Sorts by id and keeps one entry per id.
    void SortAndUnique();
    void Clear() { m_Entries.clear(); }
    size_t size() const { return m_Entries.size(); }

private:
    dynamic_array<Entry> m_Entries{kMemTempAlloc};
};

class InstancingLayout
{
public:
    InstancingLayout();

    void Reset();
    // The six stage programs of a pass (null where a stage is absent).
    void BuildForStages(const GpuProgramParameters* const stageParameters[6]);
    void Build(const GpuProgramParameters* const* params, int count);
    bool IsUsable() const { return maxInstances != 0xFFFFFFFFu && maxInstances != 0; }
    // Whether a renderer's own property block can be merged into an instanced draw.
    bool IsPropertySheetCompatible(const ShaderPropertySheet& sheet) const;

    bool runtimeSized = false;
    uint32_t maxInstances = 0xFFFFFFFFu;
    uint32_t builtinMask = 0;
    const SharedMaterialData* materialProperties = nullptr;
    InstancedPropertyKindMap kinds;
    dynamic_array<uint64_t> cbKeys{kMemTempAlloc};
    dynamic_array<uint32_t> lastEntries{kMemTempAlloc};
    dynamic_array<InstancedProperty> entries{kMemTempAlloc};
    uint32_t groupMask = 0;

private:
    int AddConstantBuffer(int32_t nameID, int32_t size);
    // The inserted entry's index, or -1 when the member is not instanced.
    int AddProperty(int32_t id, int cb, int32_t typeCode, int rows, int columns, int structSize, int offset);
    void FindContiguousBuiltinGroups();
    void ComputeLastEntries();

    int32_t m_BuiltinPropertyIDs[kInstancedBuiltinCount] = {};
    int32_t m_BuiltinArrayIDs[kInstancedBuiltinCount] = {};
};
