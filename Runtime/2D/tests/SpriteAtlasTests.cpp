// Sprite atlases: keys, lookups and the stored map; the atlas manager's binding by tag, late
// binding of waiting sprites, requests and the purge of destroyed atlases.

#include <gtest/gtest.h>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/TestStartup.h"

namespace
{
template<class T>
T* MakeAtlasObject()
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    return t;
}

SpriteRenderDataKey Key(uint32_t g0, int64_t n)
{
    SpriteRenderDataKey k;
    k.first.data[0] = g0;
    k.first.data[3] = 0xFEEDu;
    k.second = n;
    return k;
}

SpriteAtlasData Record(float x)
{
    SpriteAtlasData d;
    d.textureRect = SpriteRect{x, 1, 2, 3};
    d.uvTransform = Vector4f(x, 2, 3, 4);
    d.downscaleMultiplier = 1.0f;
    d.settingsRaw = 0x0C;
    return d;
}

Sprite* MakeTaggedSprite(const char* name, std::initializer_list<const char*> tags, const SpriteRenderDataKey& key)
{
    Sprite* s = MakeAtlasObject<Sprite>();
    s->SetName(name);
    for (const char* t : tags)
        s->GetAtlasTags().push_back(core::string(t));
    s->SetRenderDataKey(key);
    return s;
}

SpriteAtlas* MakeAtlas(const char* tag, const SpriteRenderDataKey& key, float x)
{
    SpriteAtlas* a = MakeAtlasObject<SpriteAtlas>();
    a->SetTag(core::string(tag));
    a->GetRenderDataMap().insert(key, Record(x));
    return a;
}
} // namespace

TEST(SpriteAtlas, KeysLookupsAndStoredMap)
{
    SpriteAtlas* atlas = MakeAtlasObject<SpriteAtlas>();
    Sprite* a = MakeTaggedSprite("a", {}, Key(1, 10));
    Sprite* b = MakeTaggedSprite("b", {}, Key(1, 11)); // same GUID, other number: another key
    EXPECT_FALSE(atlas->CanBindTo(a));
    EXPECT_FALSE(atlas->CanBindTo(nullptr));
    for (int i = 0; i < 40; ++i)
        atlas->GetRenderDataMap().insert(Key(100 + i, i), Record(float(i)));
    atlas->GetRenderDataMap().insert(Key(1, 10), Record(7.0f));
    atlas->SetTag(core::string(""));
    EXPECT_TRUE(atlas->CanBindTo(a));
    EXPECT_FALSE(atlas->CanBindTo(b));
    EXPECT_EQ(atlas->FindSpriteAtlasData(*a)->textureRect.x, 7.0f);
    EXPECT_EQ(atlas->FindSpriteAtlasData(*b), nullptr);
    EXPECT_NE(SpriteRenderDataKeyHash()(Key(1, 10)), SpriteRenderDataKeyHash()(Key(1, 11)));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*atlas, bytes, 0);
    SpriteAtlas* copy = MakeAtlasObject<SpriteAtlas>();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(*copy, again, 0);
    EXPECT_TRUE(bytes.size() == again.size() && std::memcmp(bytes.data(), again.data(), bytes.size()) == 0);
    EXPECT_EQ(copy->GetRenderDataMap().size(), 41u);
    EXPECT_TRUE(copy->CanBindTo(a));
    EXPECT_EQ(copy->FindSpriteAtlasData(*a)->uvTransform.x, 7.0f);
    DeleteObject(copy);
    DeleteObject(atlas);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(SpriteAtlasManager, BindsByTagLowestIDAndLateBinding)
{
    SpriteAtlasManager& m = GetSpriteAtlasManager();
    m.Clear();
    const SpriteRenderDataKey key = Key(42, 1);
    SpriteAtlas* alphaAtlas = MakeAtlas("alpha", key, 5.0f);
    SpriteAtlas* betaAtlas = MakeAtlas("beta", key, 7.0f);
    // The atlas of tag alpha has the lower instance ID.
    if (alphaAtlas->GetInstanceID() > betaAtlas->GetInstanceID())
    {
        std::swap(alphaAtlas, betaAtlas);
        alphaAtlas->SetTag(core::string("alpha"));
        betaAtlas->SetTag(core::string("beta"));
    }
    m.Register(betaAtlas->GetInstanceID());
    m.Register(alphaAtlas->GetInstanceID());
    m.Register(alphaAtlas->GetInstanceID());
    EXPECT_EQ(m.GetAtlasesByTag().find(core::string("alpha"))->second.size(), 1u);

    Sprite* s = MakeTaggedSprite("hero", {"alpha", "beta"}, key);
    TestLog::Open();
    EXPECT_EQ(m.FindAtlasForSprite(*s), alphaAtlas);
    EXPECT_EQ(TestLog::Count("Sprite hero matches more than one atlases (alpha,beta,). Default to first atlas."), 1u);
    TestLog::Close();

    // Waiting sprites: one request per tag, both bound by the registration, the entry removed.
    Sprite* w1 = MakeTaggedSprite("w1", {"gamma"}, key);
    Sprite* w2 = MakeTaggedSprite("w2", {"gamma"}, key);
    w1->AwakeAfterLoad(0);
    w2->AwakeAfterLoad(0);
    EXPECT_EQ(m.GetRequestedTags(), std::vector<core::string>{core::string("gamma")});
    EXPECT_TRUE(m.IsRequestPending());
    EXPECT_EQ(m.GetPendingSpritesByTag().find(core::string("gamma"))->second.size(), 2u);
    // No script listens: the warning names the tag and the list is kept.
    TestLog::Open();
    m.Update();
    EXPECT_EQ(TestLog::Count("SpriteAtlasManager.atlasRequested wasn't listened to while gamma requested."), 1u);
    TestLog::Close();
    EXPECT_FALSE(m.IsRequestPending());
    EXPECT_EQ(m.GetRequestedTags().size(), 1u);
    SpriteAtlas* gamma = MakeAtlas("gamma", key, 9.0f);
    m.Register(gamma->GetInstanceID());
    EXPECT_EQ(w1->GetSpriteAtlas(), gamma);
    EXPECT_EQ(w2->GetSpriteAtlas(), gamma);
    EXPECT_EQ(w1->GetRenderData().textureRect.x, 9.0f);
    EXPECT_EQ(w1->GetRenderData().settingsRaw, 0x0Cu);
    EXPECT_TRUE(w1->GetRenderData().uvDirty);
    EXPECT_TRUE(m.GetPendingSpritesByTag().find(core::string("gamma")) == m.GetPendingSpritesByTag().end());

    // A destroyed atlas is skipped by the lookup and purged at the next update; its tag goes.
    DeleteObject(betaAtlas);
    Sprite* lone = MakeTaggedSprite("lone", {"beta"}, key);
    EXPECT_EQ(m.FindAtlasForSprite(*lone), nullptr);
    EXPECT_TRUE(m.IsPurgeNeeded());
    TestLog::Open();
    m.Update();
    TestLog::Close();
    EXPECT_TRUE(m.GetAtlasesByTag().find(core::string("beta")) == m.GetAtlasesByTag().end());
    m.Clear();
    for (Object* o : std::initializer_list<Object*>{alphaAtlas, gamma, s, w1, w2, lone})
        DeleteObject(o);
}
