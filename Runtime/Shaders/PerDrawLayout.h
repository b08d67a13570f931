#pragma once
// The engine's built-in per-draw values as shaders may declare them in a "VivovPerDraw" constant
// buffer: nine fixed groups (object matrices, lightmap scale-offsets, spherical harmonics, probe
// volume, probe occlusion, motion vectors, two reflection-probe decodes, light indices). A check
// collects every stage's members and accepts the buffer only when each member is a known built-in
// of the right shape, 16-byte aligned, inside the buffer, laid out alike in every stage, and each
// group sits at one offset.

#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

enum { kPerDrawGroupCount = 9, kPerDrawRowCount = 64 };

bool IsBuiltinPerDrawName(const char* name);
// Size in bytes of a group, and of all groups (672).
int32_t GetPerDrawGroupSize(int group);
int32_t GetPerDrawTotalSize();

struct PerDrawMember
{
    const char* name = "";
    int32_t offset = 0;
    int32_t dataType = 0;
    int32_t rowCount = 1;
    int32_t classKind = 3;
};

class PerDrawLayoutCheck
{
public:
    PerDrawLayoutCheck();
    void SetBufferSize(int32_t size);
    void AddMember(const PerDrawMember& member);
    // out[0..8]: byte offsets of the groups in the buffer; out[9] -1. False when inconsistent.
    bool ComputeGroupOffsets(int32_t out[10]) const;

    uint32_t groupMask = 0;
    int32_t errorCode = 0;
    core::string errorName;
    int32_t bufferSize = 0;

private:
    struct Row
    {
        int32_t group = -1;
        int32_t member = -1;
        int32_t offset = -1;
    };
    void SetError(int32_t code, const char* name);
    Row m_Rows[kPerDrawRowCount];
};

// The sub-shader's per-draw layout result: 0 and ten -1.
void ResetPerDrawLayoutResult(int32_t result[11]);
