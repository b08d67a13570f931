#pragma once
// A recorded display list: a copy of the command bytes the client wrote between BeginRecording and
// EndRecording (ending with 10137), plus patches: places in those bytes whose values come from the
// property sheet (or the built-in values) given to each call. Each call fills the patches with its
// own values right before the replay, on the thread that replays.

#include <cstdint>

#include "Runtime/GfxDevice/GfxSharedObjects.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderPropertySheet;
class ThreadedStreamBuffer;
class GfxDeviceClient;
struct BuiltinShaderParamValues;

enum DisplayListPatchKind
{
    kPatchFloat = 0,
    kPatchVector = 1,
    kPatchMatrix = 2,
    kPatchTexture = 3,
    kPatchInt = 4,
    kPatchKindCount = 5,
};

// Byte size of one element of each kind.
inline constexpr uint32_t kPatchElementSize[kPatchKindCount] = {4, 16, 64, 16, 4};

struct DisplayListPatch
{
    // Byte offset of the value inside the recorded bytes.
    uint64_t offset = 0;
    // Low 32 bits with bit 30 or 31 set (and not -1): a built-in (0x40000000 + index vector,
    // 0x80000000 + index matrix, 0xC0000000 + index texture). Otherwise a negative value holds a
    // property name id in its low 32 bits; a positive one the value's byte offset in the sheet's
    // value buffer in its high 32 bits.
    uint64_t reference = 0;
    uint32_t bindingA = 0;
    uint32_t bindingB = 0;
    uint16_t sourceArraySize = 0;
    uint16_t elementCount = 1;

    static uint64_t ForName(int32_t nameID) { return 0xFFFFFFFF00000000ull | static_cast<uint32_t>(nameID); }
    static uint64_t ForSheetOffset(uint32_t offset) { return static_cast<uint64_t>(offset) << 32; }
};

// The patches and shader knowledge gathered while a list is recorded.
struct DisplayListRecordingState
{
    dynamic_array<DisplayListPatch> patches[kPatchKindCount];
    // Element totals of the float, vector and matrix kinds.
    uint64_t elementTotals[3] = {0, 0, 0};
    // Set by commands whose effect a stored list cannot repeat: such a recording is not kept.
    bool discard = false;
    bool setsShaders = false;
    uint8_t activeStages[6] = {0, 0, 0, 0, 0, 0};
    uint32_t stencilRefBits = 0;

    void AddPatch(DisplayListPatchKind kind, const DisplayListPatch& patch);
    void Reset();
};

class ThreadedDisplayList : public ThreadSharedObject
{
public:
    ThreadedDisplayList(MemLabelId label, GfxDeviceClient* client, const void* bytes, uint32_t size, const DisplayListRecordingState& state);

    // Replays the list with the sheet's values: queued for the render thread when the client writes
    // commands, else patched in place and replayed at once on the calling thread.
    void Call(const ShaderPropertySheet* sheet);

    // Main thread: the values of every patch, one block per kind, after command 10136.
    void WriteDisplayListPatches(ThreadedStreamBuffer& stream, const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins) const;
    // Replaying thread: copies the streamed values into the recorded bytes.
    void ApplyStreamedPatches(ThreadedStreamBuffer& stream);
    void ApplyPatchesInPlace(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins);

    const dynamic_array<uint8_t>& GetBytes() const { return m_Bytes; }
    const dynamic_array<DisplayListPatch>& GetPatches(int kind) const { return m_Patches[kind]; }
    bool SetsShaders() const { return m_SetsShaders; }
    const uint8_t* GetActiveStages() const { return m_ActiveStages; }
    uint32_t GetStencilRefBits() const { return m_StencilRefBits; }

private:
    GfxDeviceClient* m_Client;
    dynamic_array<uint8_t> m_Bytes;
    dynamic_array<DisplayListPatch> m_Patches[kPatchKindCount];
    uint64_t m_ElementTotals[3];
    bool m_SetsShaders;
    uint8_t m_ActiveStages[6];
    uint32_t m_StencilRefBits;
};

// The value of one float, vector or matrix patch (elementCount elements of the kind's size):
// missing elements are zero, or identity matrices.
void ResolvePatchValue(const DisplayListPatch& patch, int kind, const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins,
                       uint8_t* out);
