#pragma once
// Filling the per-instance arrays of an instanced draw: for every entry of an InstancingLayout and
// every instance of a batch, one value converted to the member's type (float, half, int) at the
// entry's offset plus the instance's position times its stride. Two sources: the render loop's
// nodes (built-ins from the node and its lighting units, user properties from the renderer's own
// property block or the material), and the arrays of a property sheet (command-buffer draws and
// shader warm-up). Both run as jobs whose fence the device completes before it uploads.

#include <cstdint>

#include "Runtime/Camera/RenderLoops/InstancingLayout.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderPropertySheet;
class SharedMaterialData;
struct RenderNode;
typedef void (*RenderNodeDrawCallback)(const class RenderNodeQueue& queue, int nodeIndex, int channelMask, int subMesh);

// One 16-byte unit of the instance list: unit 0 of an instance holds the node index and the
// sub-mesh; lighting units hold one float4.
struct alignas(16) InstanceUnit
{
    union
    {
        uint32_t words[4];
        float values[4];
    };
};

struct InstanceNodeSource
{
    uint32_t noGroupMask = 0;
    dynamic_array<InstanceUnit> units{kMemTempJobAlloc};
    uint32_t unitsPerInstance = 1;
    uint32_t lightProbeOffset = 0;
    uint32_t occlusionOffset = 0;
    uint32_t lightmapOffset = 0;
    const RenderNode* nodes = nullptr;
};

class InstanceArraySource
{
public:
    enum Flags : uint8_t
    {
        kFirstOrderSupplied = 1,
        kSecondOrderSupplied = 2,
        kOcclusionSupplied = 4,
    };
    InstanceArraySource();
    InstanceArraySource(const InstanceArraySource& other);
    InstanceArraySource& operator=(const InstanceArraySource& other);
    ~InstanceArraySource();
    // shA: 3 float4, shB: 4 float4, occlusion: 1 float4; each may be null.
    void Init(ShaderPropertySheet* sheet, const float* shA, const float* shB, const float* occlusion, int occlusionChannel);

    uint32_t noGroupMask = 0x1004;
    ShaderPropertySheet* sheet = nullptr;
    float sh[7][4];
    float occlusionProbe[4] = {0, 0, 0, 0};
    int32_t occlusionChannel = 0;
    uint8_t flags = 0;
};

// Where the sprite data of a render node lives; installed by the sprite renderers (their node
// data belongs to them). Without it, sprite arrays are never filled.
struct InstancedSpriteAccess
{
    RenderNodeDrawCallback spriteDraw = nullptr;
    // The sprite colour and the flip word (low byte horizontal, high byte vertical).
    void (*getColorAndFlip)(const RenderNode& node, float color[4], uint16_t& flip) = nullptr;
};
void SetInstancedSpriteAccess(const InstancedSpriteAccess& access);

enum InstancedPropertySource
{
    kInstancedSourceOwnSheet = 0,
    kInstancedSourceMaterial = 1,
    kInstancedSourceDefault = 2,
};
int FindInstancedPropertySource(int32_t id, int shape, const ShaderPropertySheet* ownSheet, const ShaderPropertySheet* materialSheet,
                                int& outIndex, int& outOffset);
bool CheckSpriteRendererForInstancing(uint32_t firstInstanceNode, const RenderNode* nodes);

void FillInstancedConstantBuffers(const InstancedProperty* entries, size_t entryCount, uint32_t groupMask, uint8_t* const* buffers, uint32_t first,
                                  uint32_t count, const ShaderPropertySheet* materialSheet, const InstanceNodeSource& source);
void FillInstancedConstantBuffersFromArrays(const InstancedProperty* entries, size_t entryCount, uint32_t groupMask, uint8_t* const* buffers,
                                            uint32_t first, uint32_t count, const ShaderPropertySheet* materialSheet, const InstanceArraySource& source);

// Schedule a fill job on `fence` (the fence's previous job is completed first). The job keeps a
// reference on the material and copies of the entries and the source.
void ScheduleInstancedNodeFillJob(JobFence& fence, const InstancingLayout& layout, uint8_t* const* buffers, uint32_t first, uint32_t count,
                                  SharedMaterialData* material, InstanceNodeSource&& source);
void ScheduleInstancedArrayFillJob(JobFence& fence, const InstancingLayout& layout, uint8_t* const* buffers, uint32_t first, uint32_t count,
                                   SharedMaterialData* material, const InstanceArraySource& source);
