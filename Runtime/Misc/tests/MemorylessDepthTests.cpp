#include <gtest/gtest.h>

#include "Runtime/Misc/MemorylessDepth.h"
#include "Runtime/SceneManager/SceneManager.h"

TEST(MemorylessDepth, FlagResetsOnSceneUnload)
{
    RegisterMemorylessDepthStaticInit();
    bool* flag = GetMemorylessDepthFlag();
    EXPECT_TRUE(*flag);
    SetMemorylessDepthFlag(flag, false);
    EXPECT_FALSE(*flag);
    GetSceneManagerCallbacks().sceneUnloaded.Invoke(1);
    EXPECT_TRUE(*flag);
    // Forced depth is memoryless whatever the flag says.
    if (IsMemorylessDepthForced())
        EXPECT_TRUE(UseMemorylessDepth(nullptr));
}
