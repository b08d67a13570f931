#pragma once
// Layouts, arrays and masks for the kernel tests, freed with the fixture.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "Runtime/Animation/Kernels/ValueArray.h"

namespace kerneltest
{
using namespace zizedez::animation;

inline void ExpectNear4(const math::float4& actual, const math::float4& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Owns everything it makes; one chained allocator released at the end.
class ValueFixture
{
public:
    ValueFixture() : m_Alloc(4096, kMemAnimation) {}

    // A layout from (id, type) pairs, indices counted per section in order.
    ValueArrayConstant* Layout(std::initializer_list<std::pair<uint32_t, uint32_t> > entries)
    {
        ValueArrayConstant* layout = CreateUniformLayout(kFloatType, static_cast<uint32_t>(entries.size()), m_Alloc);
        uint32_t next[16] = {};
        uint32_t i = 0;
        for (const auto& e : entries)
        {
            ValueConstant& c = layout->Entries()[i++];
            c.m_ID = e.first;
            c.m_Type = e.second;
            uint32_t section = e.second == kTriggerType ? kBoolType : e.second;
            c.m_Index = next[section & 15]++;
        }
        return layout;
    }
    // One value of each transform kind, two floats, one integer and one boolean.
    ValueArrayConstant* MixedLayout()
    {
        return Layout({{1, kPositionType}, {2, kQuaternionType}, {3, kScaleType}, {4, kFloatType}, {5, kFloatType}, {6, kInt32Type},
                       {7, kBoolType}});
    }
    ValueArray& Values(const ValueArrayConstant* layout) { return *CreateValueArray(layout, m_Alloc); }
    ValuePresenceMask& Mask(const ValueArrayConstant* layout, bool value = false)
    {
        ValuePresenceMask* m = CreateValuePresenceMask(layout, m_Alloc);
        FillMask(*m, value);
        return *m;
    }
    ValueWeightArray& Weights(const ValueArrayConstant* layout) { return *CreateValueWeightArray(layout, m_Alloc); }
    RuntimeBaseAllocator& Alloc() { return m_Alloc; }

private:
    zizedez::memory::ChainedAllocator m_Alloc;
};
} // namespace kerneltest
