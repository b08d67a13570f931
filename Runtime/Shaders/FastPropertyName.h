#pragma once
// Shader property names as small integers. A name is interned once into a process-wide registry
// and afterwards compared, hashed and stored as its 32-bit id. Built-in parameter names get tagged
// ids (bits 31-30: 01 vector, 10 matrix, 11 texture) that index the built-in tables directly.

#include <cstdint>

enum : int32_t
{
    kPropertyNameTagMask = (int32_t)0xC0000000,
    kPropertyNameVectorTag = 0x40000000,
    kPropertyNameMatrixTag = (int32_t)0x80000000,
    kPropertyNameTextureTag = (int32_t)0xC0000000,
    kPropertyNameIndexMask = 0x3FFFFFFF,
};

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    // Constructs with -1 and interns; `index` is the id (-1 while the registry is absent).
    explicit FastPropertyName(const char* name) { Init(name); }
    // The name of an id already interned (or -1).
    static FastPropertyName FromID(int32_t id)
    {
        FastPropertyName n;
        n.index = id;
        return n;
    }

    // Sets `index` to the id of `name`, interning it when new. Before the registry exists the
    // object and the name pointer are queued and interned at start-up (the name must outlive it).
    void Init(const char* name);
    // The name of the id; never null ("<noninit>" for unknown ids).
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (index & kPropertyNameTagMask) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (index & kPropertyNameTagMask) == kPropertyNameVectorTag; }
    bool IsBuiltinMatrix() const { return index != -1 && (index & kPropertyNameTagMask) == kPropertyNameMatrixTag; }
    bool IsBuiltinTexture() const { return index != -1 && (index & kPropertyNameTagMask) == kPropertyNameTextureTag; }
    int32_t BuiltinIndex() const { return index & kPropertyNameIndexMask; }

    friend bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
    friend bool operator!=(FastPropertyName a, FastPropertyName b) { return a.index != b.index; }
    friend bool operator<(FastPropertyName a, FastPropertyName b) { return a.index < b.index; }
};

// 28-bit CRC of a name (reflected CRC-32 masked to its low 28 bits).
uint32_t ComputePropertyNameCRC(const char* name);
// The id whose name has that CRC (the last in name order when several do), -1 when none.
int32_t FindPropertyNameByCRC(uint32_t crc);

// Start-up and clean-up of the registry (the built-in name tables with it).
void InitializePropertyNameRegistry(void* userData = nullptr);
void CleanupPropertyNameRegistry(void* userData = nullptr);
bool PropertyNameRegistryExists();
// Adds the registry's start-up record (order 0); called from the player's start-up list.
void RegisterPropertyNameRegistryStaticInit();

// The script call Shader.PropertyToID: -1 for a null name.
int32_t ShaderPropertyToID(const char* name);
