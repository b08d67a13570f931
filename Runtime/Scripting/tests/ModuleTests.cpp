#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/StaticModules.h"

namespace
{
void Collect(void* userData, const TypeRecord* component, const TypeRecord* required)
{
    static_cast<std::vector<std::pair<const TypeRecord*, const TypeRecord*>>*>(userData)->emplace_back(component, required);
}
} // namespace

TEST(ModuleRecords, CountsIncludeRepeatedAndAbsentPairs)
{
    struct Case
    {
        const char* module;
        uint32_t count;
    };
    const Case cases[] = {{"Core", 18}, {"ParticleSystem", 6}, {"Physics", 14}, {"Animation", 6}, {"Audio", 9},
                          {"Physics2D", 32}, {"SpriteMask", 1}, {"TextRendering", 3}, {"Video", 1}, {"UI", 1},
                          {"Grid", 0}, {"TLS", 0}, {"CrashReporting", 0}};
    for (const Case& c : cases)
    {
        const ModuleComponentRequirements* r = GetModuleComponentRequirements(c.module);
        ASSERT_NE(r, nullptr) << c.module;
        EXPECT_EQ(r->count, c.count) << c.module;
        EXPECT_EQ(r->pairs == nullptr, c.count == 0) << c.module;
    }
    EXPECT_EQ(GetModuleComponentRequirements("NoSuchModule"), nullptr);
    const ModuleComponentRequirements* ui = GetModuleComponentRequirements("UI");
    EXPECT_EQ(ui->pairs[0].component, &NativeType::Canvas);
    EXPECT_EQ(ui->pairs[0].required, &NativeType::RectTransform);
    const ModuleComponentRequirements* animation = GetModuleComponentRequirements("Animation");
    for (uint32_t i = 0; i < animation->count; ++i)
        EXPECT_EQ(animation->pairs[i].component, GetAbsentComponentType());
}

TEST(ModuleRecords, StaticModulesRegisterInOrderAndPairsOfAbsentClassesAreSkipped)
{
    ModuleManager& manager = GetModuleManager();
    size_t before = manager.modules.size();
    RegisterStaticModules();
    ASSERT_EQ(manager.modules.size(), before + 27);
    EXPECT_STREQ(manager.modules[before + 1]->name, "AI");
    EXPECT_STREQ(manager.modules[before + 26]->name, "CrashReporting");

    // Each module's start-up runs once however often the list is raised; clean-up only after it.
    manager.cleanupModules.Invoke();
    EXPECT_FALSE(IsStaticModuleInitialized("Physics2D"));
    manager.initializeModules.Invoke();
    manager.initializeModules.Invoke();
    EXPECT_TRUE(IsStaticModuleInitialized("Physics2D"));
    manager.cleanupModules.Invoke();
    EXPECT_FALSE(IsStaticModuleInitialized("Physics2D"));

    std::vector<std::pair<const TypeRecord*, const TypeRecord*>> pairs;
    ForEachComponentRequirement(&Collect, &pairs);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs[0].first, &NativeType::Camera); // the Core record comes first; its absent pair is skipped
    size_t physics2D = 0;
    for (const auto& p : pairs)
    {
        EXPECT_NE(p.first, GetAbsentComponentType());
        if (p.second == &NativeType::Rigidbody2D || p.first == &NativeType::Rigidbody2D)
            ++physics2D;
    }
    EXPECT_GT(physics2D, 0u);
}
