#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
const char* const kNoninitName = "<noninit>";

struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct PropertyNameRegistry
{
    std::map<const char*, int32_t, NameLess> map;
    std::vector<const char*> list;
    int32_t counter = 0;
};

PropertyNameRegistry* s_Registry = nullptr;
ReadWriteSpinLock s_Lock;

// Names interned before start-up. Static objects are few; past the fixed room the queue grows.
struct PendingName
{
    FastPropertyName* target;
    const char* name;
};
std::vector<PendingName>& PendingNames()
{
    static std::vector<PendingName> pending;
    return pending;
}

uint32_t s_CrcTable[256];
bool s_CrcTableBuilt = false;

void BuildCrcTable()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        s_CrcTable[i] = c;
    }
    s_CrcTableBuilt = true;
}
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (s_Registry == nullptr)
    {
        PendingNames().push_back({this, name});
        return;
    }
    if (name == nullptr || std::strcmp(name, kNoninitName) == 0)
    {
        index = -1;
        return;
    }
    {
        ReadWriteSpinLock::AutoReadLock lock(s_Lock);
        auto it = s_Registry->map.find(name);
        if (it != s_Registry->map.end())
        {
            index = it->second;
            return;
        }
    }

    int builtin = 0;
    if (FindBuiltinVectorParam(name, &builtin))
        index = builtin | kPropertyNameVectorTag;
    else if (FindBuiltinMatrixParam(name, &builtin))
        index = builtin | kPropertyNameMatrixTag;
    else if (FindBuiltinTextureParam(name, &builtin))
        index = builtin | kPropertyNameTextureTag;

    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(VIVOV_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);

    ReadWriteSpinLock::AutoWriteLock lock(s_Lock);
    const bool isBuiltin = IsBuiltin();
    if (!isBuiltin)
        index = s_Registry->counter++;
    auto inserted = s_Registry->map.emplace(copy, index);
    if (inserted.second)
    {
        if (!isBuiltin)
            s_Registry->list.push_back(copy);
    }
    else
    {
        // Another thread interned the same name in the meantime.
        VIVOV_FREE(kMemShader, copy);
        if (!isBuiltin)
            --s_Registry->counter;
        index = inserted.first->second;
    }
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNoninitName;
    const int32_t i = index & kPropertyNameIndexMask;
    switch (index & kPropertyNameTagMask)
    {
        case kPropertyNameMatrixTag: return GetBuiltinMatrixParamName(i);
        case kPropertyNameVectorTag: return GetBuiltinVectorParamName(i);
        case kPropertyNameTextureTag: return GetBuiltinTextureParamName(i);
        default: break;
    }
    if (s_Registry == nullptr)
        return kNoninitName;
    ReadWriteSpinLock::AutoReadLock lock(s_Lock);
    if ((size_t)index >= s_Registry->list.size())
        return kNoninitName;
    return s_Registry->list[(size_t)index];
}

uint32_t ComputePropertyNameCRC(const char* name)
{
    if (!s_CrcTableBuilt)
        BuildCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        crc = s_CrcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc & 0x0FFFFFFFu;
}

int32_t FindPropertyNameByCRC(uint32_t crc)
{
    if (s_Registry == nullptr)
        return -1;
    int32_t result = -1;
    ReadWriteSpinLock::AutoReadLock lock(s_Lock);
    for (const auto& entry : s_Registry->map)
        if (ComputePropertyNameCRC(entry.first) == crc)
            result = entry.second;
    return result;
}

void InitializePropertyNameRegistry(void*)
{
    if (s_Registry != nullptr)
        return;
    if (!s_CrcTableBuilt)
        BuildCrcTable();
    InitializeBuiltinShaderParamNames();
    s_Registry = new PropertyNameRegistry();
    FastPropertyName empty;
    empty.Init("");
    std::vector<PendingName> pending;
    pending.swap(PendingNames());
    for (const PendingName& p : pending)
        p.target->Init(p.name);
}

void CleanupPropertyNameRegistry(void*)
{
    if (s_Registry == nullptr)
        return;
    for (auto& entry : s_Registry->map)
        VIVOV_FREE(kMemShader, const_cast<char*>(entry.first));
    delete s_Registry;
    s_Registry = nullptr;
    CleanupBuiltinShaderParamNames();
}

bool PropertyNameRegistryExists() { return s_Registry != nullptr; }

void RegisterPropertyNameRegistryStaticInit()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, &InitializePropertyNameRegistry, &CleanupPropertyNameRegistry, 0, nullptr);
}

int32_t ShaderPropertyToID(const char* name)
{
    if (name == nullptr)
        return -1;
    return FastPropertyName(name).index;
}
