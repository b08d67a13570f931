#pragma once
// The mesh tests' recording device, also logging buffer names, stencil states and dynamic batches
// for the sprite tests.

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"

class SpriteRecordingDevice : public RecordingGfxDevice
{
public:
    struct Batch
    {
        uint32_t maxVertices = 0;
        uint32_t maxIndices = 0;
        uint32_t meshes = 0;
        uint32_t vertices = 0;
        uint32_t indices = 0;
    };

    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        (void)buffer;
        names.push_back(name);
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        stencilStates.push_back(std::make_unique<DeviceStencilState>());
        stencilStates.back()->sourceState = state;
        return stencilStates.back().get();
    }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        stencilSets.push_back(state);
        stencilRefs.push_back(ref);
    }
    void BeginDynamicBatching(uint32_t, uint32_t, uint32_t, VertexDeclaration*, uint32_t maxVertices, uint32_t maxIndices, int) override
    {
        Batch b;
        b.maxVertices = maxVertices;
        b.maxIndices = maxIndices;
        batches.push_back(b);
    }
    void EndDynamicBatching(int) override { ++batchesEnded; }

    std::vector<std::string> names;
    std::vector<std::unique_ptr<DeviceStencilState> > stencilStates;
    std::vector<const DeviceStencilState*> stencilSets;
    std::vector<int> stencilRefs;
    std::vector<Batch> batches;
    int batchesEnded = 0;
};

struct ScopedSpriteDevice
{
    SpriteRecordingDevice* device;
    ScopedSpriteDevice() : device(VIVOV_NEW(SpriteRecordingDevice, kMemGfxDevice))
    {
        SetGfxDevice(device);
        SetRealGfxDevice(device);
    }
    ~ScopedSpriteDevice() { DestroyGfxDevice(); }
    SpriteRecordingDevice* operator->() { return device; }
};
