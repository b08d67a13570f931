#include <gtest/gtest.h>

#include "Runtime/ParticleSystem/LineParameters.h"

TEST(LineParameters, SettingTheWidthOfASharedBlockLeavesTheOtherRenderer)
{
    LineParametersHolder a, b;
    a.m_Parameters = CreateLineParameters(kMemDefault);
    a.m_Parameters->widthMultiplier = 2.0f;
    b.m_Parameters = a.m_Parameters;
    b.m_Parameters->AddRef();
    SetWidthMultiplierForBinding(b, 5.0f);
    EXPECT_EQ(2.0f, GetWidthMultiplierForBinding(a));
    EXPECT_EQ(5.0f, GetWidthMultiplierForBinding(b));
    EXPECT_NE(a.m_Parameters, b.m_Parameters);
    EXPECT_EQ(1, a.m_Parameters->refCount.load());
    // A block of its own is written in place.
    LineParameters* own = b.m_Parameters;
    SetWidthMultiplierForBinding(b, 6.0f);
    EXPECT_EQ(own, b.m_Parameters);
    a.m_Parameters->Release();
    b.m_Parameters->Release();
}
