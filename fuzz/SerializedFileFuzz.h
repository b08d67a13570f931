#pragma once
// The serialized file fuzz body, shared by the libFuzzer target (fuzz/SerializedFileFuzz.cpp) and the
// unit test that runs it over fixed inputs (serialization/tests/SerializedFileFuzzTests.cpp). Header
// only, so that the test binary needs no extra source.
//
// Each input is opened as a serialized file from memory, then written to a scratch data folder and
// loaded whole by a fresh persistent manager, which produces and reads every object it names. A
// damaged file must be refused, and objects whose data is damaged must stay out of the world;
// nothing may crash, hang, read outside the data or allocate from an unchecked count.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileUtilities.h"
#include "serialization/CachedReader.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/PersistentManager.h"
#include "serialization/SerializedFile.h"

namespace SerializedFileFuzz
{
// An asset with a field of every shape the binary and converting reads handle, bound to the Shader
// class record (the fuzz body needs a class with a factory; Shader has none of its own here).
class FuzzAsset : public NamedObject
{
public:
    explicit FuzzAsset(MemLabelId label) : NamedObject(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::Shader; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Shader; }

    int32_t m_Int = 0;
    uint8_t m_Byte = 0;
    double m_Double = 0;
    core::string m_Text;
    dynamic_array<float> m_Floats;
    dynamic_array<core::string> m_Texts;
    std::vector<std::pair<int32_t, core::string> > m_Pairs;
    PPtr<Object> m_Other;
    std::set<int32_t> m_Set;
    int64_t m_Long = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Align();
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Texts, "m_Texts");
        transfer.Transfer(m_Pairs, "m_Pairs");
        transfer.Transfer(m_Other, "m_Other");
        transfer.Transfer(m_Set, "m_Set");
        transfer.Transfer(m_Long, "m_Long");
    }
};

// Before the class table is registered.
inline void BindClasses()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<FuzzAsset>;
    b.size = sizeof(FuzzAsset);
    BindNativeClass(NativeType::Shader, b);
}

inline void RegisterTransfers()
{
    RegisterObjectTransfer<FuzzAsset>();
}

// The scratch data folder (one per process), removed with its files at exit.
struct ScratchFolderHolder
{
    std::string path;
    ScratchFolderHolder()
    {
        char pattern[] = "/tmp/vivov-sf-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    ~ScratchFolderHolder()
    {
        if (path.empty())
            return;
        for (const char* name : {"fuzz.assets", "sample.assets"})
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
};

inline const std::string& ScratchFolder()
{
    static const ScratchFolderHolder holder;
    return holder.path;
}

// Opens and loads the input. Returns true when the file opened; false when it was refused.
// loadedCount receives the number of objects that went live.
inline bool OneInput(const uint8_t* data, size_t size, size_t* loadedCount = nullptr)
{
    RegisterTransfers();
    bool opened = false;
    {
        SerializedFile* file = new SerializedFile();
        opened = file->OpenWithReader(new MemoryCacheReader(data, size), core::string("fuzz.assets"), 0, 0) == 0;
        file->Release();
    }

    const std::string path = ScratchFolder() + "/fuzz.assets";
    if (!WriteBytesToFile(data, size, core::string(path.c_str())))
        return opened;
    IPersistentManager* previous = GetPersistentManagerPtr();
    PathNamePersistentManager* manager = new PathNamePersistentManager(kMemManager);
    manager->SetDataFolder(core::string(ScratchFolder().c_str()));
    SetPersistentManager(manager);
    manager->LoadWholeFile(core::string("fuzz.assets"));
    std::set<int32_t> loaded;
    manager->GetLoadedInstanceIDsOfFile(core::string("fuzz.assets"), loaded);
    if (loadedCount != nullptr)
        *loadedCount = loaded.size();
    // Every object this manager gave an ID goes (also those of other streams the file named), so
    // that the next manager's IDs meet no survivor.
    for (int32_t id = 2; id <= manager->GetRemapper().GetHighestInstanceID(); id += 2)
        if (InstanceIDMap::Find(id) != nullptr)
            DestroyObjectByInstanceID(id, false);
    SetPersistentManager(previous);
    delete manager;
    return opened;
}

// A well-formed file of a few assets that refer to each other: the seed that truncation and
// mutation start from.
inline std::vector<uint8_t> BuildSample()
{
    RegisterTransfers();
    IPersistentManager* previous = GetPersistentManagerPtr();
    PathNamePersistentManager* manager = new PathNamePersistentManager(kMemManager);
    manager->SetDataFolder(core::string(ScratchFolder().c_str()));
    SetPersistentManager(manager);
    std::vector<Object*> objects;
    for (int i = 0; i < 3; ++i)
    {
        FuzzAsset* a = static_cast<FuzzAsset*>(
            Object::Produce(&NativeType::Shader, &NativeType::Shader, 0, kMemBaseObject, kCreateObjectDefault));
        a->SetName(i == 0 ? "first" : "other");
        a->m_Int = 100 + i;
        a->m_Byte = static_cast<uint8_t>(i);
        a->m_Double = 0.25 * i;
        a->m_Text = "text of the asset";
        a->m_Floats.push_back(1.5f);
        a->m_Floats.push_back(-2.0f);
        a->m_Texts.push_back(core::string("one"));
        a->m_Texts.push_back(core::string("three"));
        a->m_Pairs.push_back(std::make_pair(i, core::string("pair")));
        a->m_Set.insert(i);
        a->m_Set.insert(7);
        a->m_Long = -5 - i;
        if (!objects.empty())
            a->m_Other = PPtr<Object>(objects.back());
        objects.push_back(a);
    }
    manager->WriteFile(core::string("sample.assets"), objects.data(), static_cast<int>(objects.size()));
    for (Object* o : objects)
        DeleteObject(o);
    SetPersistentManager(previous);
    delete manager;

    core::string bytes;
    ReadStringFromFile(&bytes, core::string((ScratchFolder() + "/sample.assets").c_str()));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace SerializedFileFuzz
