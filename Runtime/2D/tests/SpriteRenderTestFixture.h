#pragma once
// The sprite renderer tests' set-up: the object model with transforms, behaviours, the tag manager
// with sorting layers, renderers, sprite renderers and masks, sorting groups and textures; a test
// base that makes game objects and destroys them afterwards.

#include <gtest/gtest.h>

#include <vector>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/TestStartup.h"

namespace sprite_test
{
class SpriteRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = InstanceIDMap::Find(*it))
                DestroyWithoutChecks(o);
        m_Objects.clear();
        GetRendererRegistry().ApplyPendingChanges();
        GetSortingGroupManager().Update();
        TestLog::Close();
    }
    GameObject* MakeObject(const char* name, std::initializer_list<const char*> components, Transform* parent = nullptr, bool active = true)
    {
        std::vector<const char*> names = {"Transform"};
        names.insert(names.end(), components.begin(), components.end());
        names.push_back(nullptr);
        GameObject* go = CreateNamedGameObjectWithFlags(name, active, 0, names.data());
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent, false);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }
    template<class T>
    T* Make()
    {
        T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        m_Objects.push_back(t->GetInstanceID());
        return t;
    }
    Sprite* MakeSprite(Texture2D* texture, float w, float h, float ppu = 1.0f, const Vector4f& border = Vector4f(0, 0, 0, 0))
    {
        Sprite* s = Make<Sprite>();
        s->Initialize(texture, SpriteRect{0, 0, w, h}, Vector2f(0.5f, 0.5f), 0, 0, border, false, ppu, -1.0f, nullptr, false);
        s->AwakeAfterLoad(4);
        return s;
    }
    Texture2D* MakeTexture(int w = 8, int h = 8);

    std::vector<int32_t> m_Objects;
};
} // namespace sprite_test
