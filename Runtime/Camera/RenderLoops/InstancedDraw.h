#pragma once
// Turning a list of instances into device calls: batches that fit the instancing constant
// buffers, one fill job per batch whose fence the device completes before it uploads, and one
// draw per run of instances that share a mesh and sub-mesh; "vivov_BaseInstanceID" tells the
// shader where the run starts in the arrays.

#include <cstdint>

#include "Runtime/Camera/RenderLoops/InstancedFill.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class RenderNodeQueue;
class ShaderPropertySheet;
class SubProgram;
struct VertexDeclaration;
struct MeshDrawBuffers;
struct MeshDrawRange;

// The mesh buffers one run draws from.
struct InstancedDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[4];
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
};

// Fills the buffers and one sub-draw record for the run's first instance; `extra` is not read.
typedef bool (*PrepareInstanceDrawFunction)(const RenderNodeQueue& queue, const RenderNode& node, int channels, int subMesh, InstancedDrawBuffers& out,
                                            DrawBuffersRange& subDraw, int& extra);

// The run's buffers (at most four streams) and sub-draw from a mesh's device buffers and range.
void SetInstancedDrawFromMesh(const MeshDrawBuffers& buffers, const MeshDrawRange& range, InstancedDrawBuffers& out, DrawBuffersRange& subDraw);

struct InstancedRun
{
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t offset = 0;
    bool setup = false;
};

// Units per instance for a layout's built-in mask, and the offsets of the three lighting blocks
// (0 when absent): light probes, occlusion, lightmaps.
uint32_t GetInstanceUnitLayout(uint32_t builtinMask, uint32_t& lightProbeOffset, uint32_t& occlusionOffset, uint32_t& lightmapOffset);
// Cuts N instances into runs of equal mesh key and sub-mesh within batches of B instances.
void ComputeInstancedRuns(const RenderNodeQueue& queue, const InstanceUnit* units, uint32_t unitsPerInstance, uint32_t instanceCount,
                          uint32_t batchSize, dynamic_array<InstancedRun>& runs);

// Sizes and allocates one batch's constant buffers; `keys` holds the current keys (their size
// halves are set here for run-time sized layouts), `previousKeys` the keys bound before.
void AllocateInstancedConstantBuffers(GfxDevice& device, const InstancingLayout& layout, uint64_t* previousKeys, uint64_t* keys, void** blocks,
                                      uint32_t* byteCounts, uint32_t count);

// The render-loop path; units holds at least one instance.
void DrawInstancedNodes(GfxDevice& device, const InstancingLayout& layout, const RenderNodeQueue& queue, const InstanceUnit* units, uint32_t unitCount,
                        PrepareInstanceDrawFunction prepare, int channels);

// Optional light-probe and occlusion data of a command-buffer draw.
struct InstancedLighting
{
    const float* shA = nullptr;
    const float* shB = nullptr;
    const float* occlusion = nullptr;
    int occlusionChannel = 0;
};
// The command-buffer path: the instances are the elements of the sheet's arrays
// ("vivov_ObjectToWorldArray" gives the count). The mesh range has been looked up by the caller.
void DrawInstancedFromArrays(GfxDevice& device, const InstancingLayout& layout, ShaderPropertySheet& arrays, const InstancedLighting& lighting,
                             const InstancedDrawBuffers& mesh, const DrawBuffersRange& subMesh);

// Constant buffers for a warm-up draw; false unless the layout is run-time sized.
bool PrepareInstancedPrewarm(GfxDevice& device, const InstancingLayout& layout);
// The warm-up of an instanced variant: builds a layout from the applied programs, prepares it and
// calls `draw` once per array length bound (32, 64, ... up to the layout's maximum when the array
// size is set at run time, else 32), then sets the length back to 0. False when nothing was prepared.
bool PrewarmInstancedShaderVariant(GfxDevice& device, SubProgram* const applied[6], void (*draw)(void* user), void* user);
