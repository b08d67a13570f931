// vivov: own unit (its file-scope names clash with other test files in a batch)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"

namespace
{
// A device that presents after drawing (mode 1) when asked to.
class PresentModeDevice : public GfxDevice
{
public:
    explicit PresentModeDevice(bool afterDraw) : GfxDevice(kMemGfxDevice), m_AfterDraw(afterDraw) {}
    bool ShouldPresentAfterDraw() const override { return m_AfterDraw; }

private:
    bool m_AfterDraw;
};

// A device that is lost and cannot recover.
class LostDevice : public GfxDevice
{
public:
    LostDevice() : GfxDevice(kMemGfxDevice) {}
    bool IsValidState() override { return false; }
    bool HandleInvalidState() override { return false; }
};

std::vector<std::string>* g_Logged = nullptr;
void CaptureLog(const LogEntryData& entry)
{
    if (g_Logged != nullptr)
        g_Logged->push_back(entry.message);
}

// Runs the frame's present-related entries of the player in loop order: present before update,
// frame rendering, present after draw.
struct FrameDriver
{
    FrameDriver()
    {
        m_Saved = GetPlayerLoopSlots();
        RegisterPlayerLoopCallbacks();
        m_Slots = GetPlayerLoopSlots();
        GetPlayerLoopSlots() = m_Saved;
        GetPlayerFrameFlags() = PlayerFrameFlags();
    }
    ~FrameDriver() { GetPlayerFrameFlags() = PlayerFrameFlags(); }

    void Step()
    {
        m_Slots.slots[kPlayerLoop_EarlyUpdate_PresentBeforeUpdate]();
        presentsAfterEarlyUpdate = GetGfxDevice().GetPresentCount();
        m_Slots.slots[kPlayerLoop_PostLateUpdate_FinishFrameRendering]();
        m_Slots.slots[kPlayerLoop_PostLateUpdate_PresentAfterDraw]();
    }

    uint32_t presentsAfterEarlyUpdate = 0;
    PlayerLoopSlots m_Saved;
    PlayerLoopSlots m_Slots;
};

void Install(GfxDevice* device)
{
    SetGfxDevice(device);
    SetRealGfxDevice(device);
}
} // namespace

TEST(PlayerPresent, ModeZeroPresentsTheFirstFrameAtOnceAndLaterFramesBeforeTheNextUpdate)
{
    Install(VIVOV_NEW(PresentModeDevice, kMemGfxDevice, false));
    FrameDriver frames;
    // present-pending starts true: the first "PresentBeforeUpdate" presents before anything was drawn.
    frames.Step();
    EXPECT_EQ(1u, frames.presentsAfterEarlyUpdate);
    EXPECT_EQ(2u, GetGfxDevice().GetPresentCount()); // the first rendered frame is shown in its own step
    EXPECT_FALSE(GetPlayerFrameFlags().presentPending);
    frames.Step();
    EXPECT_EQ(2u, frames.presentsAfterEarlyUpdate);
    EXPECT_EQ(2u, GetGfxDevice().GetPresentCount()); // drawn in step 2, kept
    EXPECT_TRUE(GetPlayerFrameFlags().presentPending);
    frames.Step();
    EXPECT_EQ(3u, frames.presentsAfterEarlyUpdate); // ... and shown at the start of step 3
    DestroyGfxDevice();
}

TEST(PlayerPresent, ModeOnePresentsInTheSameStepAndNothingWithoutRendering)
{
    Install(VIVOV_NEW(PresentModeDevice, kMemGfxDevice, true));
    FrameDriver frames;
    frames.Step();
    EXPECT_EQ(0u, frames.presentsAfterEarlyUpdate);
    EXPECT_EQ(1u, GetGfxDevice().GetPresentCount());
    frames.Step();
    EXPECT_EQ(2u, GetGfxDevice().GetPresentCount());
    GetPlayerFrameFlags().renderThisFrame = false;
    frames.Step();
    EXPECT_EQ(2u, GetGfxDevice().GetPresentCount());
    DestroyGfxDevice();
}

int g_FrameEnds = 0;
void CountFrameEnd(GfxDevice*)
{
    ++g_FrameEnds;
}

TEST(PlayerPresent, FrameEndCallbacksRunOncePerRenderedFrame)
{
    Install(VIVOV_NEW(PresentModeDevice, kMemGfxDevice, false));
    FrameDriver frames;
    g_FrameEnds = 0;
    GetGfxDeviceFrameEndCallbacks().Register(&CountFrameEnd);
    frames.Step();
    frames.Step();
    EXPECT_EQ(2, g_FrameEnds);
    GetPlayerFrameFlags().renderThisFrame = false;
    frames.Step();
    EXPECT_EQ(2, g_FrameEnds);
    GetGfxDeviceFrameEndCallbacks().Unregister(&CountFrameEnd);
    DestroyGfxDevice();
}

TEST(PlayerPresent, LostDeviceSkipsTheFrameAndPresentsNothing)
{
    Install(VIVOV_NEW(LostDevice, kMemGfxDevice));
    FrameDriver frames;
    GetPlayerFrameFlags().presentPending = false;
    std::vector<std::string> logged;
    g_Logged = &logged;
    SetLogEntryHook(&CaptureLog);
    frames.Step();
    SetLogEntryHook(nullptr);
    g_Logged = nullptr;
    EXPECT_EQ((std::vector<std::string>{"Skipped rendering frame because GfxDevice is in invalid state (device lost)"}), logged);
    EXPECT_FALSE(GetPlayerFrameFlags().presentPending); // the skipped frame is not pending
    EXPECT_EQ(0u, GetGfxDevice().GetPresentCount());
    DestroyGfxDevice();
}
