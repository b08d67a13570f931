// The player over a data folder whose files were packed into the player data archive by the data
// writer: the engine starts, loads its managers and the first level from the archive's nodes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "Runtime/File/FileSystemEntry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/tests/player/PlayerTestSupport.h"
#include "tools/datawriter/DataWriter.h"

TEST(PlayerRunDeathTest, RunsTheSampleFromAPackedDataArchive)
{
    const std::string app = MakeTempFolder("packed");
    AppFolderSpec spec;
    spec.level0Objects = 5;
    ASSERT_TRUE(WriteAppFolder(app, spec));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            LevelScriptCounters::Reset();
            InitializePlayerRuntime();
            const datawriter::Result packed = datawriter::PackDataFolder(data);
            struct stat st;
            const bool loose = stat((data + "/globalgamemanagers").c_str(), &st) == 0;
            StartTestScriptRuntime();
            BindPlayerTestClasses();
            const bool started = PlayerInitEngineNoGraphics(data.c_str(), app.c_str());
            const bool fromArchive = FileSystemEntry((data + "/level0").c_str()).Exists();
            const bool graphics = started && InitializeNullGfxDeviceTestDouble() != nullptr && PlayerInitEngineGraphics();
            const bool level = graphics && PlayerLoadFirstLevel(false) == nullptr;
            std::fprintf(stderr, "packed %d loose %d started %d archive %d level %d awake %d\n", packed.ok ? 1 : 0, loose ? 1 : 0,
                         started ? 1 : 0, fromArchive ? 1 : 0, level ? 1 : 0, LevelScriptCounters::awake.load());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "packed 1 loose 0 started 1 archive 1 level 1 awake 5");
}
