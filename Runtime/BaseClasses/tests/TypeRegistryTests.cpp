#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"

namespace
{
const TypeRecord* ByName(const char* name)
{
    return GetTypeRegistry().FindTypeByName(name);
}
} // namespace

TEST(TypeRegistry, FixedIndicesAndRanges)
{
    struct Expected
    {
        const TypeRecord* type;
        uint32_t index;
        uint32_t count; // 0: not checked
    };
    const Expected table[] = {
        {&NativeType::Object, 0, 118},         {&NativeType::EditorExtension, 1, 0},
        {&NativeType::Component, 2, 58},       {&NativeType::Behaviour, 3, 37},
        {&NativeType::MonoBehaviour, 34, 1},   {&NativeType::Renderer, 48, 7},
        {&NativeType::Transform, 58, 2},       {&NativeType::RectTransform, 59, 1},
        {&NativeType::GameObject, 60, 1},      {&NativeType::NamedObject, 61, 34},
        {&NativeType::GameManager, 95, 23},    {&NativeType::GlobalGameManager, 96, 18},
        {&NativeType::LevelGameManager, 114, 4},
    };
    for (const Expected& e : table)
    {
        SCOPED_TRACE(e.type->className);
        EXPECT_EQ(e.type->typeIndex, e.index);
        if (e.count != 0)
        {
            EXPECT_EQ(e.type->descendantCount, e.count);
        }
        EXPECT_EQ(GetTypeByIndex(e.index), e.type);
    }
    // 118 classes, then the 12 plain types as single-node trees.
    EXPECT_EQ(GetTypeRegistry().GetTypeCount(), 130u);
    for (uint32_t i = 118; i < 130; ++i)
    {
        const TypeRecord* t = GetTypeByIndex(i);
        ASSERT_NE(t, nullptr);
        EXPECT_GE(t->persistentTypeID, 100000);
        EXPECT_LE(t->persistentTypeID, 100011);
        EXPECT_EQ(t->descendantCount, 1u);
        EXPECT_EQ(t->base, nullptr);
        EXPECT_STREQ(t->module, "undefined");
        EXPECT_EQ(t->size, 0u);
    }
}

TEST(TypeRegistry, EveryClassIsInsideItsBaseRangeAndTheTreeIsConsistent)
{
    TypeRegistry& registry = GetTypeRegistry();
    for (uint32_t i = 0; i < 118; ++i)
    {
        const TypeRecord* t = GetTypeByIndex(i);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(IsDerivedFrom(i, &NativeType::Object)) << t->className;
        if (t->base != nullptr)
        {
            EXPECT_TRUE(t->IsDerivedFrom(t->base)) << t->className;
            EXPECT_FALSE(t->base->IsDerivedFrom(t)) << t->className;
        }
        // Descendant count = 1 + the counts of the direct children.
        uint32_t sum = 1;
        for (uint32_t j = 0; j < 118; ++j)
            if (GetTypeByIndex(j)->base == t)
                sum += GetTypeByIndex(j)->descendantCount;
        EXPECT_EQ(t->descendantCount, sum) << t->className;
        EXPECT_EQ(registry.FindTypeByPersistentTypeID(t->persistentTypeID), t);
    }
}

TEST(TypeRegistry, ModulesAndPersistentIDs)
{
    std::map<std::string, int> modules;
    for (uint32_t i = 0; i < 118; ++i)
        modules[GetTypeByIndex(i)->module]++;
    const std::map<std::string, int> expected = {
        {"Core", 61}, {"Physics2D", 19}, {"Physics", 8}, {"Audio", 7},           {"Animation", 7},
        {"AI", 3},    {"TextRendering", 3}, {"UI", 3},   {"ParticleSystem", 2}, {"Video", 2},
        {"AssetBundle", 1}, {"SpriteMask", 1}, {"VivovConnect", 1},
    };
    EXPECT_EQ(modules, expected); // Core: 59 classes plus Object itself

    struct IDName
    {
        int32_t id;
        const char* name;
        const char* nameSpace;
    };
    const IDName ids[] = {
        {0, "Object", ""},        {1, "GameObject", ""},         {2, "Component", "Vivov"},
        {4, "Transform", ""},     {114, "MonoBehaviour", ""},    {130, "NamedObject", ""},
        {224, "RectTransform", "UI"}, {102, "TextMesh", "TextRenderingPrivate"}, {128, "Font", "TextRendering"},
        {687078895, "SpriteAtlas", ""}, {1480428607, "LowerResBlitTexture", ""},
        {100000, "int", ""},      {100003, "MonoObject", ""},    {100011, "void", ""},
    };
    for (const IDName& e : ids)
    {
        const TypeRecord* t = GetTypeRegistry().FindTypeByPersistentTypeID(e.id);
        ASSERT_NE(t, nullptr) << e.id;
        EXPECT_STREQ(t->className, e.name);
        EXPECT_STREQ(t->classNamespace, e.nameSpace);
    }
    EXPECT_TRUE(NativeType::Object.isAbstract);
    EXPECT_TRUE(NativeType::Texture.isAbstract);
    EXPECT_TRUE(NativeType::TagManager.isSealed);
    EXPECT_FALSE(NativeType::Transform.isAbstract);
}

TEST(TypeRegistry, SiblingsSortByClassNameAlone)
{
    // Namespaces play no part; byte order puts "Canvas" before "CanvasGroup", "Texture2D" first.
    EXPECT_LT(NativeType::Camera.typeIndex, NativeType::Canvas.typeIndex);
    EXPECT_EQ(NativeType::Canvas.typeIndex + 1, NativeType::CanvasGroup.typeIndex);
    EXPECT_LT(NativeType::Texture2D.typeIndex, NativeType::Texture2DArray.typeIndex);
    EXPECT_LT(NativeType::Texture2DArray.typeIndex, NativeType::Texture3D.typeIndex);
    EXPECT_EQ(NativeType::Texture2D.typeIndex + 1, NativeType::Cubemap.typeIndex);

    // Children of every class appear in strictly increasing name order.
    for (uint32_t i = 0; i < 118; ++i)
    {
        const TypeRecord* previous = nullptr;
        for (uint32_t j = 0; j < 118; ++j)
        {
            const TypeRecord* t = GetTypeByIndex(j);
            if (t->base != GetTypeByIndex(i))
                continue;
            if (previous != nullptr)
            {
                EXPECT_LT(std::strcmp(previous->className, t->className), 0) << t->className;
            }
            previous = t;
        }
    }
}

TEST(TypeRegistry, DerivationQueries)
{
    EXPECT_TRUE(IsDerivedFrom(NativeType::RectTransform.typeIndex, &NativeType::Transform));
    EXPECT_FALSE(IsDerivedFrom(NativeType::Transform.typeIndex, &NativeType::RectTransform));
    EXPECT_TRUE(IsDerivedFrom(NativeType::Transform.typeIndex, &NativeType::Component));
    EXPECT_FALSE(IsDerivedFrom(NativeType::GameObject.typeIndex, &NativeType::Component));
    EXPECT_FALSE(IsDerivedFrom(NativeType::Int.typeIndex, &NativeType::Object));

    dynamic_array<const TypeRecord*> all(kMemTempAlloc), concrete(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(&NativeType::Texture, all, false);
    GetTypeRegistry().FindAllDerivedClasses(&NativeType::Texture, concrete, true);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], &NativeType::Texture);
    EXPECT_EQ(concrete.size(), 7u); // Texture itself is abstract
}

TEST(TypeRegistry, NameLookup)
{
    EXPECT_EQ(ByName("Transform"), &NativeType::Transform);
    EXPECT_EQ(GetTypeRegistry().FindTypeByName("transform"), nullptr);
    EXPECT_EQ(GetTypeRegistry().FindTypeByName("transform", true), &NativeType::Transform);
    EXPECT_EQ(FindTypeByName("RECTTRANSFORM", 1), &NativeType::RectTransform);
    EXPECT_EQ(ByName("Component"), &NativeType::Component);
    EXPECT_EQ(ByName("int"), &NativeType::Int);
    EXPECT_EQ(ByName("SphereCollider"), nullptr);
    EXPECT_EQ(GetTypeRegistry().FindTypeByName(nullptr), nullptr);
}

TEST(TypeRegistry, ConflictingIDLogsAndTheLaterClassWins)
{
    TypeRegistry registry;
    TypeRecord first, second;
    TypeRegistrationDesc desc;
    desc.init.className = "Transform";
    desc.init.persistentTypeID = 4;
    desc.destination = &first;
    registry.RegisterType(desc);

    LogCapture log;
    desc.init.className = "Intruder";
    desc.destination = &second;
    registry.RegisterType(desc);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "ClassID 4 (Intruder) conflicts with that of another class (Transform). Please resolve the conflict.");
    EXPECT_EQ(registry.FindTypeByPersistentTypeID(4), &second);
    EXPECT_EQ(registry.FindTypeByName("Intruder"), &second);
    EXPECT_STREQ(second.className, "Intruder");
}

TEST(TypeRegistry, StrippedClassesStayOutOfTheNameMap)
{
    TypeRegistry registry;
    TypeRecord stripped;
    TypeRegistrationDesc desc;
    desc.init.className = "Gone";
    desc.init.persistentTypeID = 777;
    desc.init.isStripped = true;
    desc.destination = &stripped;
    registry.RegisterType(desc);
    EXPECT_EQ(registry.FindTypeByName("Gone"), nullptr);
    EXPECT_EQ(registry.FindTypeByPersistentTypeID(777), &stripped);
}

TEST(TypeRegistry, PlaceholdersAreSharedPerID)
{
    TypeRegistry& registry = GetTypeRegistry();
    const TypeRecord* a = registry.GetOrCreatePlaceholder(12345);
    const TypeRecord* b = registry.GetOrCreatePlaceholder(12345);
    const TypeRecord* c = registry.GetOrCreatePlaceholder(12346);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_STREQ(a->className, "[UNREGISTERED]");
    EXPECT_STREQ(a->module, "undefined");
    EXPECT_EQ(a->persistentTypeID, 12345);
    EXPECT_EQ(a->typeIndex, kTypeIndexUnassigned);
    EXPECT_EQ(a->size, kUndefinedInstanceSize);
    EXPECT_EQ(a->factory, nullptr);
    // Placeholders are not classes: the ID map does not know them and nothing can be produced.
    EXPECT_EQ(registry.FindTypeByPersistentTypeID(12345), nullptr);
    EXPECT_EQ(Object::Produce(&NativeType::Object, a, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
}

namespace
{
std::vector<int>* g_CallOrder;
void InitA() { g_CallOrder->push_back(1); }
void InitB() { g_CallOrder->push_back(2); }
void CleanA() { g_CallOrder->push_back(-1); }
void CleanB() { g_CallOrder->push_back(-2); }
void PostB() { g_CallOrder->push_back(20); }
} // namespace

TEST(TypeRegistry, CallbacksRunByPersistentID)
{
    std::vector<int> order;
    g_CallOrder = &order;
    TypeRegistry registry;
    TypeRecord a, b;
    TypeRegistrationDesc desc;
    desc.init.className = "B";
    desc.init.persistentTypeID = 50;
    desc.destination = &b;
    desc.callbacks.staticInitialize = &InitB;
    desc.callbacks.postInitialize = &PostB;
    desc.callbacks.cleanup = &CleanB;
    registry.RegisterType(desc);
    desc.init.className = "A";
    desc.init.persistentTypeID = 7;
    desc.destination = &a;
    desc.callbacks = TypeCallbacks{&InitA, nullptr, &CleanA};
    registry.RegisterType(desc);

    registry.CallStaticInitialize();
    registry.CallPostInitialize();
    registry.CallCleanup();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 20, -2, -1}));
}

TEST(TypeRegistry, AttributeBitSetsMarkOnlyClassesWithTheKind)
{
    TypeRegistry registry;
    static const TypeAttribute kAttributes[] = {{3, 1}};
    TypeRecord withAttribute, without;
    TypeRegistrationDesc desc;
    desc.init.className = "Tagged";
    desc.init.persistentTypeID = 901;
    desc.init.attributes = kAttributes;
    desc.init.attributeCount = 1;
    desc.destination = &withAttribute;
    registry.RegisterType(desc);
    desc.init.className = "Plain";
    desc.init.persistentTypeID = 902;
    desc.init.attributes = nullptr;
    desc.init.attributeCount = 0;
    desc.destination = &without;
    registry.RegisterType(desc);

    registry.AddAttributeKind(3);
    registry.InitializeTypeIndices();
    ASSERT_EQ(registry.GetTypeCount(), 2u);
    EXPECT_TRUE(registry.TypeHasAttribute(withAttribute.typeIndex, 3));
    EXPECT_FALSE(registry.TypeHasAttribute(without.typeIndex, 3));
    EXPECT_FALSE(registry.TypeHasAttribute(withAttribute.typeIndex, 4)); // kind not listed
}
