#pragma once
// The level load fuzz body, shared by the libFuzzer target (fuzz/LevelLoadFuzz.cpp) and the unit test
// that runs its corpus and fixed mutations (serialization/tests/LevelLoadFuzzTests.cpp). Header only,
// so that the test binary needs no extra source.
//
// Each input is written as a level file to a scratch data folder and loaded whole by a fresh
// persistent manager into live objects: game objects, transforms and components are produced,
// read, registered and woken as a scene load does. A damaged level must leave nothing behind that
// points at an object that did not go live (a game object listing a component whose read failed, a
// component owned by a game object that was dropped), must end (every damaged object is tried once)
// and must not crash.

#include <cstdint>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/PersistentManager.h"

namespace LevelLoadFuzz
{
// A component with a list, so that a damaged count makes its read fail after its game object listed
// it. Bound to the TextMesh class record (a direct component class with no code of its own here).
class ListComponent : public Vivov::Component
{
public:
    explicit ListComponent(MemLabelId label) : Vivov::Component(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::TextMesh; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::TextMesh; }

    dynamic_array<int32_t> m_Values;
    core::string m_Text;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Vivov::Component::Transfer(transfer);
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Text, "m_Text");
    }
};

// Before the class table is registered (the game object and transform classes are bound by the
// caller's start-up).
inline void BindClasses()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<ListComponent>;
    b.size = sizeof(ListComponent);
    BindNativeClass(NativeType::TextMesh, b);
}

inline void RegisterTransfers()
{
    RegisterObjectTransfer<ListComponent>();
}

// The scratch data folder (one per process), removed with its files at exit.
struct ScratchFolderHolder
{
    std::string path;
    ScratchFolderHolder()
    {
        char pattern[] = "/tmp/vivov-level-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    ~ScratchFolderHolder()
    {
        if (path.empty())
            return;
        for (const char* name : {"level", "sample"})
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
};

inline const std::string& ScratchFolder()
{
    static const ScratchFolderHolder holder;
    return holder.path;
}

struct Outcome
{
    // Objects of the level that went live, and the game objects among them.
    size_t live = 0;
    size_t gameObjects = 0;
    // Components listed by live game objects.
    size_t listedComponents = 0;
    // Every component a live game object lists is live, and every live component's owner is live
    // (or none).
    bool linksSound = true;
};

// Destroys every object the manager gave an ID (game objects first: each takes its listed
// components with it), so that the next manager's IDs meet no survivor.
inline void DestroyEverything(PersistentManager& manager)
{
    const int32_t highest = manager.GetRemapper().GetHighestInstanceID();
    for (int32_t id = 2; id <= highest; id += 2)
        if (Object* o = InstanceIDMap::Find(id))
            if (o->Is<GameObject>())
                DestroyObjectByInstanceID(id, false);
    for (int32_t id = 2; id <= highest; id += 2)
        if (InstanceIDMap::Find(id) != nullptr)
            DestroyObjectByInstanceID(id, false);
}

// Loads the input as a level into live objects and checks the links between them.
inline Outcome OneInput(const uint8_t* data, size_t size)
{
    RegisterTransfers();
    Outcome outcome;
    const std::string path = ScratchFolder() + "/level";
    if (!WriteBytesToFile(data, size, core::string(path.c_str())))
        return outcome;
    IPersistentManager* previous = GetPersistentManagerPtr();
    PathNamePersistentManager* manager = new PathNamePersistentManager(kMemManager);
    manager->SetDataFolder(core::string(ScratchFolder().c_str()));
    SetPersistentManager(manager);
    manager->LoadWholeFile(core::string("level"));

    // Only pointers known to be live are followed: a dangling one is compared, never read.
    std::set<const Object*> live;
    const int32_t highest = manager->GetRemapper().GetHighestInstanceID();
    for (int32_t id = 2; id <= highest; id += 2)
        if (Object* o = InstanceIDMap::Find(id))
            live.insert(o);
    outcome.live = live.size();
    for (const Object* o : live)
    {
        if (o->Is<GameObject>())
        {
            const GameObject* go = static_cast<const GameObject*>(o);
            ++outcome.gameObjects;
            for (int i = 0; i < go->GetComponentCount(); ++i)
            {
                ++outcome.listedComponents;
                if (live.count(go->GetComponentPtrAtIndex(i)) == 0)
                    outcome.linksSound = false;
            }
        }
        else if (o->IsDerivedFrom(&NativeType::Component))
        {
            const GameObject* owner = static_cast<const Vivov::Component*>(o)->GetGameObject();
            if (owner != nullptr && live.count(owner) == 0)
                outcome.linksSound = false;
        }
    }

    DestroyEverything(*manager);
    SetPersistentManager(previous);
    delete manager;
    return outcome;
}

// A well-formed level: game objects with a transform, a plain component and a list component each;
// with `hierarchy` the transforms form a small tree (root, two children, one grandchild), else every
// game object is a root. Game objects are written first, so that a load meets references to
// components further on in the file.
inline std::vector<uint8_t> BuildSample(bool hierarchy)
{
    RegisterTransfers();
    IPersistentManager* previous = GetPersistentManagerPtr();
    PathNamePersistentManager* manager = new PathNamePersistentManager(kMemManager);
    manager->SetDataFolder(core::string(ScratchFolder().c_str()));
    SetPersistentManager(manager);
    const char* const names[] = {"root", "a", "b", "a1"};
    const int parents[] = {-1, 0, 0, 1};
    std::vector<Object*> gameObjects, components;
    std::vector<Transform*> transforms;
    for (int i = 0; i < 4; ++i)
    {
        GameObject* go = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName(names[i]);
        Transform* t = static_cast<Transform*>(
            Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        Vivov::Component* plain = static_cast<Vivov::Component*>(Object::Produce(
            TypeOf<Vivov::Component>(), TypeOf<Vivov::Component>(), 0, kMemBaseObject, kCreateObjectDefault));
        ListComponent* list = static_cast<ListComponent*>(
            Object::Produce(&NativeType::TextMesh, &NativeType::TextMesh, 0, kMemBaseObject, kCreateObjectDefault));
        for (int v = 0; v <= i; ++v)
            list->m_Values.push_back(10 * i + v);
        list->m_Text = names[i];
        go->AddComponentAtFront(t);
        go->AddComponentInternal(plain);
        go->AddComponentInternal(list);
        if (hierarchy && parents[i] >= 0)
        {
            t->SetParentInternal(transforms[static_cast<size_t>(parents[i])]);
            transforms[static_cast<size_t>(parents[i])]->GetChildrenInternal().push_back(t);
        }
        gameObjects.push_back(go);
        transforms.push_back(t);
        components.push_back(plain);
        components.push_back(list);
    }
    std::vector<Object*> all = gameObjects;
    all.insert(all.end(), transforms.begin(), transforms.end());
    all.insert(all.end(), components.begin(), components.end());
    manager->WriteFile(core::string("sample"), all.data(), static_cast<int>(all.size()));
    std::vector<int32_t> ids;
    for (Object* o : all)
        ids.push_back(o->GetInstanceID());
    // Game objects first (each takes its components, a root its children); then what is left.
    for (size_t i = 0; i < ids.size(); ++i)
        if (Object* o = InstanceIDMap::Find(ids[i]))
            if (o->Is<GameObject>())
                DestroyObjectByInstanceID(ids[i], false);
    for (int32_t id : ids)
        if (InstanceIDMap::Find(id) != nullptr)
            DestroyObjectByInstanceID(id, false);
    SetPersistentManager(previous);
    delete manager;

    core::string bytes;
    ReadStringFromFile(&bytes, core::string((ScratchFolder() + "/sample").c_str()));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace LevelLoadFuzz
