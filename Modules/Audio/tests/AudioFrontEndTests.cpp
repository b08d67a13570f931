// The audio front end on the pump output with a test clock: manager settings and start-up, clips and
// shared sounds, channels, sources with a listener, the parameter tables and the notifications.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ConvertingReadHelpers.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "serialization/CachedWriter.h"
#include "serialization/CachedReader.h"
#include "tests/support/TestStartup.h"

namespace
{
double g_Seconds = 0.0;
double TestClock()
{
    return g_Seconds;
}

class AudioEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindAudioClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        SetAudioPumpClock(&TestClock);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new AudioEnvironment);

template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}


void Put16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, uint16_t(v & 0xFFFF));
    Put16(s, uint16_t(v >> 16));
}

// A mono 16-bit WAV whose sample f is f (as a 16-bit value).
std::string MakeRampWav(int frames, int rate)
{
    std::string data;
    for (int f = 0; f < frames; ++f)
        Put16(data, uint16_t(int16_t(f)));
    std::string wav = "RIFF";
    Put32(wav, uint32_t(36 + data.size()));
    wav += "WAVEfmt ";
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, 1);
    Put32(wav, uint32_t(rate));
    Put32(wav, uint32_t(rate * 2));
    Put16(wav, 2);
    Put16(wav, 16);
    wav += "data";
    Put32(wav, uint32_t(data.size()));
    return wav + data;
}

// A resource file with 7 unrelated bytes before the sound; answers the sound's size.
size_t WriteResource(const std::string& path, int frames, int rate)
{
    std::string wav = MakeRampWav(frames, rate);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite("padding", 1, 7, f);
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fclose(f);
    return wav.size();
}

class AudioFrontEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Seconds = 0.0;
        m_Manager = Make<AudioManager>();
        m_Manager->Reset();
        m_Manager->m_SampleRate = 48000;
        m_Manager->m_RequestedDSPBufferSize = 512;
        SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
        m_Manager->AwakeAfterLoad(0);
        ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
        // One file per process: ctest runs the tests of this fixture in parallel processes.
        m_Resource = testing::TempDir() + "audio-front-end-" + std::to_string(::getpid()) + ".resource";
        m_ResourceSize = WriteResource(m_Resource, 4800, 48000);
    }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroyWithoutChecks(o);
        DeleteObject(m_Manager);
        std::remove(m_Resource.c_str());
    }
    AudioClip* MakeClip()
    {
        AudioClip* clip = Make<AudioClip>();
        clip->m_Resource.m_Source = m_Resource.c_str();
        clip->m_Resource.m_Offset = 7;
        clip->m_Resource.m_Size = m_ResourceSize;
        clip->AwakeAfterLoad(0);
        m_Clips.push_back(clip);
        return clip;
    }
    // Advances the clock by whole buffers and runs the audio update.
    void Frames(int buffers)
    {
        g_Seconds += buffers * 512.0 / 48000.0;
        m_Manager->Update();
    }
    GameObject* MakeObject(const char* name, std::vector<const char*> classes)
    {
        classes.push_back(nullptr);
        GameObject* go = CreateNamedGameObject(name, classes.data());
        m_Objects.push_back(go);
        return go;
    }

    AudioManager* m_Manager = nullptr;
    std::string m_Resource;
    size_t m_ResourceSize = 0;
    std::vector<Object*> m_Objects;
    std::vector<AudioClip*> m_Clips;
};

// ---- settings ----

struct AudioManagerV1
{
    float m_Volume = 3.0f;
    float rolloff = 20.0f;
    float doppler = -1.0f;
    int32_t speaker = 0;
    int32_t m_SampleRate = 200000;
    int32_t m_DSPBufferSize = 1024;
    int32_t m_VirtualVoiceCount = 0;
    int32_t m_RealVoiceCount = 1000;
    static const char* GetTypeString() { return "AudioManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(rolloff, "Rolloff Scale");
        transfer.Transfer(doppler, "Doppler Factor");
        transfer.Transfer(speaker, "Default Speaker Mode");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
        transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
        transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    }
};

TEST(AudioManagerSettings, VersionOneDataTakesTheBufferSizeAsRequestedAndLoadingClamps)
{
    AudioManager* m = Make<AudioManager>();
    AudioManagerV1 old;
    ASSERT_TRUE(ConvertInto(*m, old));
    EXPECT_EQ(m->m_RequestedDSPBufferSize, 1024);
    m->CheckConsistency();
    EXPECT_EQ(m->m_Volume, 1.0f);
    EXPECT_EQ(m->m_RolloffScale, 10.0f);
    EXPECT_EQ(m->m_DopplerFactor, 0.0f);
    EXPECT_EQ(m->m_DefaultSpeakerMode, 1);
    EXPECT_EQ(m->m_SampleRate, 96000);
    EXPECT_EQ(m->m_VirtualVoiceCount, 1);
    EXPECT_EQ(m->m_RealVoiceCount, 255);
    m->m_DisableAudio = true; // destroying must not start anything
    DeleteObject(m);
}

TEST(AudioManagerSettings, DisabledAudioStartsNothingAndAnswersNeutrally)
{
    AudioManager* m = Make<AudioManager>();
    m->m_DisableAudio = true;
    SetManagerInContext(ManagerContext::kAudioManager, m);
    m->AwakeAfterLoad(0);
    EXPECT_EQ(m->GetFMODSystem(), nullptr);
    EXPECT_EQ(m->GetDSPClock(), 0u);
    EXPECT_EQ(m->GetOutputSampleRate(), 0);
    EXPECT_EQ(m->GetNumOutputDrivers(), 0);
    AudioModule module;
    EXPECT_TRUE(module.IsAudioDisabled());
    EXPECT_EQ(module.GetDSPClock(), 0u);
    EXPECT_EQ(module.GetDSPBufferSize(), 0);
    module.Update();
    AudioClip* clip = Make<AudioClip>();
    EXPECT_FALSE(clip->LoadSound());
    EXPECT_EQ(clip->CreateChannel(nullptr), nullptr);
    DeleteObject(clip);
    DeleteObject(m);
}

// ---- start-up ----

TEST_F(AudioFrontEnd, StartUpBuildsTheGroupTreeAndTheMasterUnitCarriesTheHostClock)
{
    audio::ChannelGroup* master = m_Manager->GetChannelGroup_FMODMaster();
    ASSERT_NE(master, nullptr);
    auto name = [](audio::ChannelGroup* g) {
        char text[64] = {};
        g->getName(text, sizeof(text));
        return std::string(text);
    };
    int count = 0;
    master->getNumGroups(&count);
    ASSERT_EQ(count, 2);
    audio::ChannelGroup* a = nullptr;
    audio::ChannelGroup* b = nullptr;
    master->getGroup(0, &a);
    master->getGroup(1, &b);
    EXPECT_EQ(name(a), "FX_IgnoreVol");
    EXPECT_EQ(name(b), "NoFX_IgnoreVol");
    audio::ChannelGroup* child = nullptr;
    a->getGroup(0, &child);
    EXPECT_EQ(name(child), "FX_UseVol");
    b->getGroup(0, &child);
    EXPECT_EQ(name(child), "NoFX_UseVol");
    char dspName[32] = {};
    m_Manager->GetMasterDSP()->getInfo(dspName, nullptr, nullptr);
    EXPECT_STREQ(dspName, "MasterDSP");

    EXPECT_EQ(m_Manager->GetOutputSampleRate(), 48000);
    EXPECT_EQ(m_Manager->m_DSPBufferSize, 512);
    Frames(10);
    EXPECT_EQ(m_Manager->GetDSPClock(), 5120u);
    EXPECT_EQ(GetAudioHostState().dspTick, m_Manager->GetDSPClock());
    EXPECT_EQ(GetAudioHostState().flags & 1u, 1u);
}

TEST_F(AudioFrontEnd, ConfigurationChangeRecursionIsCutAfterTwoCallsAndLoggedOnce)
{
    static AudioManager* s_Manager;
    static int s_Calls;
    s_Manager = m_Manager;
    s_Calls = 0;
    GetAudioScriptHooks().onAudioConfigurationChanged = [](bool) {
        ++s_Calls;
        s_Manager->ResetAudioSystem(); // raises the flag again and checks it, recursively
    };
    TestLog::Open();
    m_Manager->ResetAudioSystem();
    const std::string text = "It appears that OnAudioConfigurationChanged is being called recursively";
    size_t found = 0;
    for (const std::string& m : TestLog::Messages())
        found += m.find(text) != std::string::npos;
    TestLog::Close();
    GetAudioScriptHooks().onAudioConfigurationChanged = nullptr;
    EXPECT_EQ(s_Calls, 2);
    EXPECT_EQ(found, 1u);
    EXPECT_NE(m_Manager->GetFMODSystem(), nullptr);
}

TEST_F(AudioFrontEnd, DeviceListChangeSelectsDriverZeroAndTellsScriptsTheDeviceChanged)
{
    static std::vector<bool> s_Notices;
    s_Notices.clear();
    GetAudioScriptHooks().onAudioConfigurationChanged = [](bool deviceChanged) { s_Notices.push_back(deviceChanged); };
    ASSERT_EQ(m_Manager->GetFMODSystem()->injectDeviceListChanged(), audio::kOK);
    Frames(1);
    GetAudioScriptHooks().onAudioConfigurationChanged = nullptr;
    int driver = -1;
    m_Manager->GetFMODSystem()->getDriver(&driver);
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(s_Notices, std::vector<bool>{true});
}

// ---- clips and channels ----

TEST_F(AudioFrontEnd, ClipsOverOneRangeShareTheSoundAndReadItsHeader)
{
    AudioClip* a = MakeClip();
    AudioClip* b = MakeClip();
    ASSERT_TRUE(a->IsLoaded());
    EXPECT_EQ(a->GetEngineSound(), b->GetEngineSound());
    EXPECT_EQ(m_Manager->GetSoundManager()->GetSharedCount(), 1u);
    EXPECT_EQ(a->GetFrequency(), 48000);
    EXPECT_EQ(a->GetChannelCount(), 1);
    EXPECT_EQ(a->GetSampleCount(), 4800u);

    // A path that climbs out of the served folders is refused.
    AudioClip* bad = Make<AudioClip>();
    bad->m_Resource.m_Source = "../etc/passwd";
    TestLog::Open();
    EXPECT_FALSE(bad->LoadSound());
    TestLog::Close();
    DeleteObject(bad);
    for (AudioClip* c : m_Clips)
        DeleteObject(c);
    m_Clips.clear();
}

TEST_F(AudioFrontEnd, GetAndSetDataConvertAndWarnWhenTooLong)
{
    AudioClip* clip = MakeClip();
    std::vector<float> data(4);
    ASSERT_TRUE(clip->GetData(data.data(), 4, 4798)); // wraps past the end
    EXPECT_FLOAT_EQ(data[0], 4798.0f / 32768.0f);
    EXPECT_FLOAT_EQ(data[1], 4799.0f / 32768.0f);
    EXPECT_FLOAT_EQ(data[2], 0.0f);
    EXPECT_FLOAT_EQ(data[3], 1.0f / 32768.0f);
    std::vector<float> set = {0.5f, -0.5f};
    ASSERT_TRUE(clip->SetData(set.data(), 2, 10));
    clip->GetData(data.data(), 2, 10);
    EXPECT_NEAR(data[0], 0.5f, 1e-4);
    EXPECT_NEAR(data[1], -0.5f, 1e-4);

    std::vector<float> tooLong(5000);
    TestLog::Open();
    EXPECT_TRUE(clip->GetData(tooLong.data(), 5000, 0));
    EXPECT_EQ(TestLog::Count("Data too long to fit the audioclip"), 1u);
    TestLog::Close();
    DeleteObject(clip);
    m_Clips.clear();
}

TEST_F(AudioFrontEnd, ChannelsBufferUntilAttachedAndTheEndCallbackDestroysThem)
{
    // Unattached: parameters are buffered, and the attach pushes them.
    SoundChannelInstance* loose = new SoundChannelInstance();
    SoundChannel handle = loose->GetHandle();
    loose->SetVolume(0.25f);
    loose->SetLoop(true);
    EXPECT_FALSE(loose->IsAttached());
    AudioClip* clip = MakeClip();
    audio::Channel engine;
    ASSERT_EQ(m_Manager->GetFMODSystem()->playSound(-1, clip->GetEngineSound(), true, &engine), audio::kOK);
    loose->Attach(engine);
    float volume = 0.0f;
    engine.getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    audio::Mode mode = 0;
    engine.getMode(&mode);
    EXPECT_NE(mode & audio::kModeLoopNormal, 0u);
    bool paused = false;
    engine.getPaused(&paused);
    EXPECT_FALSE(paused);

    const int live = SoundChannelInstance::GetLiveCount();
    handle->Stop();
    EXPECT_TRUE(handle.IsValid()); // the end callback comes with the next update
    Frames(1);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(SoundChannelInstance::GetLiveCount(), live - 1);
    DeleteObject(clip);
    m_Clips.clear();
}

TEST_F(AudioFrontEnd, AScriptClipWithAReaderYieldsItsSamples)
{
    AudioClip* clip = Make<AudioClip>();
    auto reader = [](void* user, float* data, int count) {
        int& next = *static_cast<int*>(user);
        for (int i = 0; i < count; ++i)
            data[i] = float(next++) / 1000.0f;
    };
    int next = 0;
    ASSERT_TRUE(clip->InitScriptClip(100, 1, 8000, false, reader, nullptr, &next));
    std::vector<float> data(3);
    ASSERT_TRUE(clip->GetData(data.data(), 3, 10));
    EXPECT_FLOAT_EQ(data[0], 0.010f);
    EXPECT_FLOAT_EQ(data[2], 0.012f);
    EXPECT_EQ(clip->GetSampleCount(), 100u);
    DeleteObject(clip);
}

// ---- sources ----

TEST_F(AudioFrontEnd, PlayOnAwakeStartsAtTheFirstUpdateAndPlaybackControlsBehave)
{
    AudioClip* clip = MakeClip();
    GameObject* ears = MakeObject("Ears", {"Transform", "AudioListener"});
    (void)ears;
    GameObject* go = MakeObject("Speaker", {"Transform"});
    go->SetActive(false);
    AudioSource* source = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
    ASSERT_NE(source, nullptr);
    source->m_AudioClip = clip;
    source->m_Loop = true;
    go->SetActive(true);
    ASSERT_TRUE(source->HasMainChannel()); // a listener exists: it plays at once
    Frames(1);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GT(source->GetTime(), 0.0f);

    // Pause, then a one-shot resumes the main channel.
    source->Pause();
    EXPECT_TRUE(source->GetMainChannel()->GetPaused());
    source->PlayOneShot(clip, 0.5f);
    EXPECT_FALSE(source->GetMainChannel()->GetPaused());
    EXPECT_EQ(source->GetOneShotCount(), 1u);

    // Stop without one-shots keeps them.
    source->Stop(false);
    Frames(1);
    EXPECT_FALSE(source->HasMainChannel());
    EXPECT_EQ(source->GetOneShotCount(), 1u);
    EXPECT_TRUE(source->IsPlaying());

    // A delayed play starts one second later on the audio clock, at the output rate.
    source->PlayDelayed(1.0);
    Frames(1);
    uint64_t now = m_Manager->GetDSPClock();
    unsigned int hi = 0, lo = 0;
    source->GetMainChannel()->GetEngineChannel().getDelay(audio::kDelayTypeDSPClockStart, &hi, &lo);
    uint64_t start = (uint64_t(hi) << 32) | lo;
    EXPECT_EQ(start, now - 512 + 48000); // taken at the start of the update that scheduled it
    source->Stop(true);
    Frames(1);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioFrontEnd, PlayOnAwakeWaitsForAListener)
{
    AudioClip* clip = MakeClip();
    GameObject* go = MakeObject("Speaker", {"Transform"});
    go->SetActive(false);
    AudioSource* source = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
    source->m_AudioClip = clip;
    go->SetActive(true);
    EXPECT_TRUE(source->IsPlayOnAwakePending());
    EXPECT_FALSE(source->HasMainChannel());
    Frames(1);
    EXPECT_TRUE(source->HasMainChannel());
}

TEST(AudioSourceTables, RolloffReverbAndDoppler)
{
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(kRolloffLogarithmic, 10.0f, 1.0f, 500.0f, 1.0f, nullptr), 0.1f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(kRolloffLogarithmic, 10.0f, 1.0f, 500.0f, 2.0f, nullptr), 1.0f / 19.0f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(kRolloffLogarithmic, 0.0f, 1.0f, 500.0f, 1.0f, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(kRolloffLinear, 13.0f, 1.0f, 25.0f, 1.0f, nullptr), 0.5f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(kRolloffLinear, 5.0f, 5.0f, 5.0f, 1.0f, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(AudioSource::ComputeRolloff(7, 100.0f, 1.0f, 5.0f, 1.0f, nullptr), 1.0f);
    EXPECT_EQ(AudioSource::ComputeReverbLevel(1.1f), 1000);
    EXPECT_EQ(AudioSource::ComputeReverbLevel(0.5f), -602);
    EXPECT_EQ(AudioSource::ComputeReverbLevel(0.0f), -10000);
    // 34 units per second toward the listener (the distance shrinks) with full 3D blend.
    EXPECT_NEAR(AudioSource::ComputeDopplerPitch(1.0f, 1.0f, 1.0f, -34.0f), 1.1f, 1e-6);
    EXPECT_EQ(AudioSource::ComputeDopplerPitch(1.0f, 1.0f, 0.0f, -34.0f), 1.0f);
    EXPECT_EQ(AudioSource::ComputeDopplerPitch(0.0f, 1.0f, 1.0f, -34.0f), 1.0f);
}

TEST(AudioSourceSettings, SettersClampAndANaNLeavesTheCurveEmpty)
{
    AudioSource* s = Make<AudioSource>();
    s->Reset();
    struct Case
    {
        void (AudioSource::*set)(float);
        float (AudioSource::*get)() const;
        float in, out;
    };
    const Case cases[] = {
        {&AudioSource::SetSpatialBlend, &AudioSource::GetSpatialBlend, 2.0f, 1.0f},
        {&AudioSource::SetSpatialBlend, &AudioSource::GetSpatialBlend, -1.0f, 0.0f},
        {&AudioSource::SetSpread, &AudioSource::GetSpread, 400.0f, 360.0f},
        {&AudioSource::SetReverbZoneMix, &AudioSource::GetReverbZoneMix, 3.0f, 1.1f},
        {&AudioSource::SetVolume, &AudioSource::GetVolume, 2.0f, 1.0f},
        {&AudioSource::SetPanStereo, &AudioSource::GetPanStereo, -4.0f, -1.0f},
        {&AudioSource::SetDopplerLevel, &AudioSource::GetDopplerLevel, 9.0f, 5.0f},
        {&AudioSource::SetMinDistance, &AudioSource::GetMinDistance, 900.0f, 500.0f},
    };
    for (const Case& c : cases)
    {
        (s->*c.set)(c.in);
        EXPECT_FLOAT_EQ((s->*c.get)(), c.out) << c.in;
    }
    s->SetSpatialBlend(NAN);
    EXPECT_EQ(s->m_PanLevelCustomCurve.GetKeyCount(), 0);
    EXPECT_EQ(s->GetSpatialBlend(), 0.0f); // read safely
    s->CheckConsistency();
    EXPECT_EQ(s->m_PanLevelCustomCurve.GetKeyCount(), 1);
    TestLog::Open();
    s->SetPitch(INFINITY);
    EXPECT_EQ(TestLog::Count("Attempt to set pitch to infinite value from script ignored!"), 1u);
    TestLog::Close();
    EXPECT_EQ(s->GetPitch(), 1.0f);
    DeleteObject(s);
}

struct AudioSourceV1
{
    uint8_t m_Enabled = 1;
    float m_Volume = 1.0f;
    float m_MinVolume = 0.0f;
    float m_MaxVolume = 1.0f;
    float m_RolloffFactor = 0.1f;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_MinVolume, "m_MinVolume");
        transfer.Transfer(m_MaxVolume, "m_MaxVolume");
        transfer.Transfer(m_RolloffFactor, "m_RolloffFactor");
    }
};

TEST(AudioSourceSettings, VersionOneDataGetsTheLegacyRolloffCurve)
{
    AudioSource* s = Make<AudioSource>();
    s->Reset();
    AudioSourceV1 old;
    ASSERT_TRUE(ConvertInto(*s, old));
    EXPECT_TRUE(s->WasConvertedFromOlderVersion());
    EXPECT_EQ(s->GetRolloffMode(), kRolloffCustom);
    const AnimationCurve& c = s->m_RolloffCustomCurve;
    ASSERT_GE(c.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(c.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(c.GetKey(0).value, 1.0f); // 1 / (-0.1 + 1) capped by the maximum volume
    EXPECT_FLOAT_EQ(c.GetKey(c.GetKeyCount() - 1).time, 500.0f);
    EXPECT_NEAR(c.GetKey(c.GetKeyCount() - 1).value, 1.0f / (499.0f * 0.1f + 1.0f), 1e-6);
    DeleteObject(s);
}

// The stored form of versions 2 and 4 (version 3 reads as 4): the fields in order, curves as
// stored curves.
template<int Version>
struct AudioSourceStored
{
    uint8_t m_Enabled = 1;
    bool m_PlayOnAwake = false;
    float m_Volume = 0.75f;
    float m_Pitch = 1.5f;
    bool Loop = true, Mute = true, Spatialize = false, SpatializePostEffects = false;
    int32_t Priority = 64;
    float DopplerLevel = 2.0f;
    float MinDistance = 2.0f;
    float MaxDistance = 500.0f;
    float Pan2D = -0.5f;
    int32_t rolloffMode = 1;
    bool BypassEffects = true, BypassListenerEffects = false, BypassReverbZones = true;
    StoredCurve rolloff, panLevel, spread, reverbMix;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(Loop, "Loop");
        transfer.Transfer(Mute, "Mute");
        transfer.Transfer(Spatialize, "Spatialize");
        transfer.Transfer(SpatializePostEffects, "SpatializePostEffects");
        transfer.Align();
        transfer.Transfer(Priority, "Priority");
        transfer.Transfer(DopplerLevel, "DopplerLevel");
        transfer.Transfer(MinDistance, "MinDistance");
        transfer.Transfer(MaxDistance, "MaxDistance");
        transfer.Transfer(Pan2D, "Pan2D");
        transfer.Transfer(rolloffMode, "rolloffMode");
        transfer.Transfer(BypassEffects, "BypassEffects");
        transfer.Transfer(BypassListenerEffects, "BypassListenerEffects");
        transfer.Transfer(BypassReverbZones, "BypassReverbZones");
        transfer.Align();
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(panLevel, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(reverbMix, "reverbZoneMixCustomCurve");
    }
};

StoredCurve CurveOf(std::initializer_list<std::pair<float, float>> keys)
{
    StoredCurve c;
    for (auto [t, v] : keys)
    {
        StoredKeyframe k;
        k.time = t;
        k.value = v;
        c.m_Curve.push_back(k);
    }
    return c;
}

TEST(AudioSourceSettings, VersionTwoAndFourDataReadFieldByFieldAndVersionTwoCurvesAreRescaled)
{
    for (int version : {2, 4})
    {
        SCOPED_TRACE(version);
        AudioSource* s = Make<AudioSource>();
        s->Reset();
        bool read = false;
        auto fill = [](auto& stored) {
            stored.rolloff = CurveOf({{0.0f, 1.0f}, {250.0f, 0.5f}, {500.0f, 0.0f}});
            stored.panLevel = CurveOf({{0.0f, 0.0f}, {250.0f, 1.0f}});
            stored.spread = CurveOf({{100.0f, 0.25f}});
            stored.reverbMix = CurveOf({{0.0f, 1.0f}});
        };
        if (version == 2)
        {
            AudioSourceStored<2> stored;
            fill(stored);
            read = ConvertInto(*s, stored);
        }
        else
        {
            AudioSourceStored<4> stored;
            fill(stored);
            read = ConvertInto(*s, stored);
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(s->WasConvertedFromOlderVersion(), version == 2);
        EXPECT_FALSE(s->GetPlayOnAwake());
        EXPECT_FLOAT_EQ(s->GetVolume(), 0.75f);
        EXPECT_FLOAT_EQ(s->GetPitch(), 1.5f);
        EXPECT_TRUE(s->GetLoop());
        EXPECT_TRUE(s->GetMute());
        EXPECT_EQ(s->GetPriority(), 64);
        EXPECT_FLOAT_EQ(s->GetDopplerLevel(), 2.0f);
        EXPECT_FLOAT_EQ(s->GetMinDistance(), 2.0f);
        EXPECT_FLOAT_EQ(s->GetMaxDistance(), 500.0f);
        EXPECT_FLOAT_EQ(s->GetPanStereo(), -0.5f);
        EXPECT_EQ(s->GetRolloffMode(), kRolloffLinear);
        EXPECT_TRUE(s->GetBypassEffects());
        EXPECT_TRUE(s->GetBypassReverbZones());
        // Version 2 stored the curves over distance; they are read over distance / MaxDistance.
        const float scale = version == 2 ? 1.0f / 500.0f : 1.0f;
        ASSERT_EQ(s->m_PanLevelCustomCurve.GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(s->m_PanLevelCustomCurve.GetKey(1).time, 250.0f * scale);
        EXPECT_FLOAT_EQ(s->m_RolloffCustomCurve.GetKey(2).time, 500.0f * scale);
        EXPECT_FLOAT_EQ(s->m_SpreadCustomCurve.GetKey(0).time, 100.0f * scale);
        EXPECT_FLOAT_EQ(s->m_ReverbZoneMixCustomCurve.GetKey(0).value, 1.0f);
        DeleteObject(s);
    }
}
} // namespace

// ---- effect plug-in adapter ----

namespace
{
struct PluginProbe
{
    int creates = 0;
    int processes = 0;
    uint32_t stateSize = 0;
    uint32_t apiVersion = 0;
    void* effectData = nullptr;
    float sideChainSeen = -1.0f;
};
PluginProbe g_Plugin;

int ProbeCreate(AudioEffectState* state)
{
    ++g_Plugin.creates;
    g_Plugin.stateSize = state->structSize;
    g_Plugin.apiVersion = state->hostAPIVersion;
    g_Plugin.effectData = state->effectData;
    return 0;
}
int ProbeProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    ++g_Plugin.processes;
    if (state->sideChainBuffer != nullptr)
    {
        g_Plugin.sideChainSeen = state->sideChainBuffer[0];
        state->sideChainBuffer[0] = 7.0f; // what a send would leave
    }
    std::copy(in, in + size_t(length) * inChannels, out);
    return 0;
}

AudioEffectParameterDefinition g_ProbeParameters[1] = {{"Gain", "dB", "The gain", -80.0f, 20.0f, 0.0f, 1.0f, 1.0f}};
AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags)
{
    AudioEffectDefinition d;
    std::memset(&d, 0, sizeof(d));
    d.structSize = sizeof(d);
    d.paramStructSize = sizeof(AudioEffectParameterDefinition);
    d.apiVersion = kAudioEffectHostAPIVersion;
    d.flags = flags;
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.create = &ProbeCreate;
    d.process = &ProbeProcess;
    d.numParameters = 1;
    d.parameters = g_ProbeParameters;
    return d;
}
AudioEffectDefinition g_Echo = MakeDefinition("Probe Echo", kAudioEffectSideChainTarget);
AudioEffectDefinition g_EchoTwin = MakeDefinition("Probe Echo", 0);
AudioEffectDefinition g_Spatializer = MakeDefinition("Probe Spatializer", kAudioEffectSpatializer);
AudioEffectDefinition* g_LibraryA[] = {&g_Echo, &g_Spatializer};
AudioEffectDefinition* g_LibraryB[] = {&g_EchoTwin};
int LibraryA(AudioEffectDefinition*** definitions)
{
    *definitions = g_LibraryA;
    return 2;
}
int LibraryB(AudioEffectDefinition*** definitions)
{
    *definitions = g_LibraryB;
    return 1;
}
} // namespace

TEST_F(AudioFrontEnd, EffectPluginsBecomeDescriptionsAndUnitsWithTheirState)
{
    EXPECT_TRUE(GetEffectDescriptions().empty()); // the player registers no plug-in libraries
    RegisterAudioPluginLibrary(&LibraryA);
    RegisterAudioPluginLibrary(&LibraryB);
    // Two definitions of one name give one description, the first seen.
    ASSERT_EQ(GetEffectDescriptions().size(), 2u);
    const AudioEffectDescriptionHolder echo = GetEffectDescriptions()[0];
    EXPECT_STREQ(echo.description->engine.name, "Probe Echo");
    EXPECT_EQ(echo.description->definition.flags, uint64_t(kAudioEffectSideChainTarget));
    ASSERT_EQ(echo.description->engine.numParameters, 1);
    EXPECT_STREQ(echo.description->engine.paramDesc[0].label, "dB");
    EXPECT_STREQ(echo.description->engine.paramDesc[0].description, "The gain");

    // The unit's state: size 80, the host API version, the creator's effect data; a side-chain
    // target's buffer is cleared after processing.
    g_Plugin = PluginProbe();
    int effectData = 0;
    float sideChain[2 * 512] = {};
    audio::DSP* unit = CreateEffectDSP(echo, m_Manager->GetFMODSystem(), &effectData, sideChain, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(g_Plugin.creates, 1);
    EXPECT_EQ(g_Plugin.stateSize, 80u);
    EXPECT_EQ(g_Plugin.apiVersion, 0x10402u);
    EXPECT_EQ(g_Plugin.effectData, &effectData);
    ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addDSP(unit, nullptr), audio::kOK);
    Frames(1);
    EXPECT_GT(g_Plugin.processes, 0);
    EXPECT_EQ(sideChain[0], 0.0f);

    // The spatializer setting finds the spatializer by name; a name nobody registered finds none.
    m_Manager->m_SpatializerPlugin = "Probe Spatializer";
    EXPECT_EQ(GetSpatializerPluginName(), "Probe Spatializer");
    EXPECT_NE(GetSpatializerDescription(), nullptr);
    m_Manager->m_SpatializerPlugin = "Nobody's";
    EXPECT_EQ(GetSpatializerPluginName(), "");
    EXPECT_EQ(GetSpatializerDescription(), nullptr);
    m_Manager->m_SpatializerPlugin = "";

    // A library that goes away takes its descriptions along (the echo stays: the other library
    // still names it); units made from them keep working.
    UnregisterAudioPluginLibrary(&LibraryA);
    ASSERT_EQ(GetEffectDescriptions().size(), 1u);
    EXPECT_STREQ(GetEffectDescriptions()[0].description->engine.name, "Probe Echo");
    const int before = g_Plugin.processes;
    Frames(1);
    EXPECT_GT(g_Plugin.processes, before);
    EXPECT_EQ(unit->release(), audio::kOK);
    UnregisterAudioPluginLibrary(&LibraryB);
    EXPECT_TRUE(GetEffectDescriptions().empty());
}

// ---- a scene rendered to a WAV file ----

namespace
{
// The left channel of a 16-bit stereo WAV file as our writer writes it.
std::vector<int16_t> ReadWavLeft(const std::string& path)
{
    std::vector<int16_t> left;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return left;
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || bytes[22] != 2)
        return left;
    for (size_t i = 44; i + 4 <= bytes.size(); i += 4)
        left.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
    return left;
}

// The output frame at which the ramp clip (sample f is f) started: its sample 1 is the first 1.
int64_t RampStart(const std::vector<int16_t>& left, size_t from = 0)
{
    for (size_t i = from; i < left.size(); ++i)
        if (left[i] != 0)
            return int64_t(i) - 1;
    return -1;
}
} // namespace

TEST(AudioRender, ASceneRenderedToWavStartsItsClipsOnTheAudioClock)
{
    const std::string resource = testing::TempDir() + "audio-render-" + std::to_string(::getpid()) + ".resource";
    const size_t resourceSize = WriteResource(resource, 4800, 48000);
    for (int rate : {48000, 44100})
    {
        SCOPED_TRACE(rate);
        const std::string wav = testing::TempDir() + "audio-render-" + std::to_string(::getpid()) + ".wav";
        audio::SetAutomaticOutput(audio::kOutputWavWriter, wav.c_str());
        g_Seconds = 0.0;
        auto* manager = Make<AudioManager>();
        manager->Reset();
        manager->m_SampleRate = rate;
        manager->m_RequestedDSPBufferSize = 256;
        SetManagerInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeAfterLoad(0);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        EXPECT_EQ(manager->GetOutputSampleRate(), rate);

        auto* clip = Make<AudioClip>();
        clip->m_Resource.m_Source = resource.c_str();
        clip->m_Resource.m_Offset = 7;
        clip->m_Resource.m_Size = resourceSize;
        clip->AwakeAfterLoad(0);
        const char* classes[] = {"Transform", "AudioListener", nullptr};
        GameObject* ears = CreateNamedGameObject("Ears", classes);
        const char* speakerClasses[] = {"Transform", nullptr};
        GameObject* speaker = CreateNamedGameObject("Speaker", speakerClasses);
        speaker->SetActive(false);
        auto* source = static_cast<AudioSource*>(AddComponent(*speaker, &NativeType::AudioSource, nullptr, nullptr));
        source->m_AudioClip = clip;
        speaker->SetActive(true); // plays on awake

        auto frames = [&](int blocks) {
            g_Seconds += blocks * 256.0 / rate;
            manager->Update();
        };
        frames(4);
        const uint64_t delayedAt = manager->GetDSPClock();
        // The script form: Play with a delay of 44100 samples is one second at any output rate.
        source->Stop(true);
        source->PlayDelayed(1.0);
        frames(1);
        for (int i = 0; i < 30; ++i)
            frames(int(rate / 256 / 20));
        DestroyWithoutChecks(speaker);
        DestroyWithoutChecks(ears);
        DeleteObject(manager);
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        DestroyWithoutChecks(clip);
        audio::SetAutomaticOutput(audio::kOutputPump);

        const std::vector<int16_t> left = ReadWavLeft(wav);
        ASSERT_GT(left.size(), size_t(rate) + 1024);
        EXPECT_EQ(RampStart(left), 0); // the clip starts at the first audio update
        // Stopped at delayedAt; silence until one second after the update that scheduled it.
        const int64_t delayed = RampStart(left, size_t(delayedAt) + 1);
        EXPECT_EQ(delayed, int64_t(delayedAt) + rate);
        std::remove(wav.c_str());
    }
    std::remove(resource.c_str());
}

TEST_F(AudioFrontEnd, ClipsLoadedInTheBackgroundDeferTheirChannelsUntilTheSoundIsOpen)
{
    AudioClip* clip = Make<AudioClip>();
    clip->m_Resource.m_Source = m_Resource.c_str();
    clip->m_Resource.m_Offset = 7;
    clip->m_Resource.m_Size = m_ResourceSize;
    clip->m_LoadInBackground = true;
    clip->m_PreloadAudioData = false;
    clip->AwakeAfterLoad(0);
    m_Clips.push_back(clip);
    ASSERT_TRUE(clip->LoadSound());
    SoundManager* sounds = m_Manager->GetSoundManager();
    EXPECT_EQ(sounds->GetLoadingCount(), 1u);
    SoundChannelInstance* waiting = clip->CreateChannel(nullptr);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->IsAttached());
    SoundChannel handle = waiting->GetHandle();
    waiting->SetVolume(0.5f);
    // A second deferred channel stopped while it waits is never started.
    SoundChannelInstance* dropped = clip->CreateChannel(nullptr);
    ASSERT_NE(dropped, nullptr);
    dropped->Stop();
    Frames(1);
    sounds->Update();
    EXPECT_EQ(sounds->GetLoadingCount(), 0u);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_TRUE(handle->IsAttached());
    float volume = 0.0f;
    handle->GetEngineChannel().getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f); // the buffered volume reached the engine channel
    handle->Stop();
    Frames(1);
}

TEST_F(AudioFrontEnd, AStreamedClipClonesItsSoundForASecondChannelAndIsNeverShared)
{
    auto makeStreamed = [&] {
        AudioClip* clip = Make<AudioClip>();
        clip->m_Resource.m_Source = m_Resource.c_str();
        clip->m_Resource.m_Offset = 7;
        clip->m_Resource.m_Size = m_ResourceSize;
        clip->m_LoadType = 2;
        clip->AwakeAfterLoad(0);
        m_Clips.push_back(clip);
        return clip;
    };
    AudioClip* clip = makeStreamed();
    AudioClip* other = makeStreamed();
    ASSERT_TRUE(clip->IsLoaded());
    EXPECT_NE(clip->GetEngineSound(), other->GetEngineSound());
    SoundManager* sounds = m_Manager->GetSoundManager();

    audio::Sound* first = clip->GetEngineSound();
    SoundChannelInstance* a = clip->CreateChannel(nullptr);
    ASSERT_NE(a, nullptr);
    SoundChannel firstChannel = a->GetHandle();
    EXPECT_EQ(clip->GetEngineSound(), first); // the first channel plays the clip's own sound
    SoundChannelInstance* b = clip->CreateChannel(nullptr);
    ASSERT_NE(b, nullptr);
    SoundChannel secondChannel = b->GetHandle();
    EXPECT_NE(clip->GetEngineSound(), first); // the clip now holds the clone
    EXPECT_EQ(SoundManager::GetCloneCount(*b->GetSound()), 2u);
    a->SetPaused(false);
    b->SetPaused(false);
    Frames(1);
    sounds->Update();
    // Both play: the second play did not take over the first sound's read position.
    ASSERT_TRUE(firstChannel.IsValid());
    EXPECT_TRUE(firstChannel->IsPlaying());
    EXPECT_TRUE(secondChannel->IsPlaying());

    // The first sound lives only through its channel: its end disposes it, the next pass frees it.
    firstChannel->Stop();
    Frames(1);
    EXPECT_FALSE(firstChannel.IsValid());
    EXPECT_EQ(sounds->GetDisposedCount(), 1u);
    sounds->Update();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    EXPECT_EQ(SoundManager::GetCloneCount(*secondChannel->GetSound()), 1u);
    secondChannel->Stop();
    Frames(1);
}

TEST_F(AudioFrontEnd, ASoundOutlivesItsLastHandleWhileAChannelPlaysAndUnloadingAClipStopsItsChannels)
{
    // A script clip has no resource: dropping its sound leaves the playing channel alone.
    AudioClip* script = Make<AudioClip>();
    m_Clips.push_back(script);
    ASSERT_TRUE(script->InitScriptClip(4800, 1, 48000, false, nullptr, nullptr, nullptr));
    SoundManager* sounds = m_Manager->GetSoundManager();
    SoundChannelInstance* playing = script->CreateChannel(nullptr);
    ASSERT_NE(playing, nullptr);
    SoundChannel channel = playing->GetHandle();
    playing->SetLoop(true);
    playing->SetPaused(false);
    script->UnloadSound();
    EXPECT_FALSE(script->IsLoaded());
    Frames(1);
    sounds->Update();
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_NE(channel->GetSound()->sound, nullptr);
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    channel->Stop();
    Frames(1);
    EXPECT_EQ(sounds->GetDisposedCount(), 1u);
    sounds->Update();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    sounds->FlushDisposedSounds(); // nothing waits: returns at once

    // Clips over one range share the sound of the first; unloading that clip stops every channel
    // on it, and the other clip opens the range again when it next plays.
    AudioClip* a = MakeClip();
    AudioClip* b = MakeClip();
    ASSERT_EQ(a->GetEngineSound(), b->GetEngineSound());
    SoundChannelInstance* onShared = b->CreateChannel(nullptr);
    ASSERT_NE(onShared, nullptr);
    SoundChannel shared = onShared->GetHandle();
    SoundHandle held = onShared->GetSound();
    a->UnloadSound();
    Frames(1);
    EXPECT_FALSE(shared.IsValid());
    EXPECT_TRUE(held->disposed);
    EXPECT_EQ(held->sound, nullptr); // the record stays for its holders, without an engine sound
    EXPECT_FALSE(b->IsLoaded());
    SoundChannelInstance* again = b->CreateChannel(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(sounds->GetSharedCount(), 1u);

    // A disposed sound refuses new channels until the pass releases it.
    SoundHandle reopened = again->GetSound();
    SoundChannel last = again->GetHandle();
    sounds->Dispose(*reopened);
    Frames(1);
    EXPECT_FALSE(last.IsValid());
    ASSERT_NE(reopened->sound, nullptr);
    TestLog::Open();
    audio::Result result = audio::kOK;
    EXPECT_EQ(sounds->CreateChannel(reopened, &result), nullptr);
    EXPECT_EQ(TestLog::Count("Error: Trying to play disposed sound!"), 1u);
    TestLog::Close();
    sounds->Update();
    EXPECT_EQ(reopened->sound, nullptr);
}

// ---- mixers and sample-provider channels ----

TEST_F(AudioFrontEnd, ASourceRoutedToAMixerGroupPlaysThroughItAndSoloMutesOtherGroups)
{
    MixerDescriptionSource source;
    MixerDescriptionSource::Group master, music, voice;
    master.name = "Master";
    master.volumeIndex = 0;
    master.guid[0] = 1;
    music.name = "Music";
    music.parent = 0;
    music.volumeIndex = 1;
    music.guid[0] = 2;
    voice = music;
    voice.name = "Voice";
    voice.guid[0] = 3;
    source.groups = {master, music, voice};
    MixerDescriptionSource::Snapshot snapshot;
    snapshot.values = {0.0f, 0.0f};
    source.snapshots = {snapshot};
    AudioMixer mixer("Game", WriteMixerDescription(source), 0, false, -80.0f);
    ASSERT_TRUE(mixer.IsValid());
    auto* musicGroup = Make<AudioMixerGroup>();
    musicGroup->m_GroupID.data[0] = 2;
    auto* voiceGroup = Make<AudioMixerGroup>();
    voiceGroup->m_GroupID.data[0] = 3;
    mixer.AddGroup(musicGroup);
    mixer.AddGroup(voiceGroup);
    m_Manager->AddMixer(&mixer);

    MakeObject("Ears", {"Transform", "AudioListener"});
    GameObject* go = MakeObject("Speaker", {"Transform"});
    go->SetActive(false);
    auto* speaker = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
    speaker->m_AudioClip = MakeClip();
    speaker->m_Loop = true;
    speaker->m_OutputAudioMixerGroup = musicGroup;
    go->SetActive(true);
    ASSERT_NE(mixer.GetInstance(), nullptr); // made on demand by the source's routing
    audio::ChannelGroup* parent = nullptr;
    speaker->GetWetGroup()->getParentGroup(&parent);
    const uint32_t musicGuid[4] = {2, 0, 0, 0};
    EXPECT_EQ(parent, mixer.GetInstance()->groups[1]);
    EXPECT_EQ(mixer.GetGroupUnit(musicGuid), mixer.GetInstance()->groups[1]);
    // The mixer's master plays into the manager's tree.
    mixer.GetInstance()->groups[0]->getParentGroup(&parent);
    EXPECT_EQ(parent, m_Manager->GetChannelGroup_FX_UseVolume());
    Frames(2);
    EXPECT_TRUE(speaker->IsPlaying());

    // Soloing the voice group mutes the music group: its sources go to "MuteGroup".
    const_cast<MixerGroupRecord&>(mixer.GetDescription().groups[2]).solo = 1;
    mixer.ApplyGroupFlags();
    char name[32] = {};
    mixer.GetGroupUnit(musicGuid)->getName(name, sizeof name);
    EXPECT_STREQ(name, "MuteGroup");
    speaker->GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, mixer.GetGroupUnit(musicGuid));
    speaker->Stop(true);
    Frames(1);
    m_Manager->RemoveMixer(&mixer);
    speaker->m_OutputAudioMixerGroup = nullptr;
    speaker->SetupGroups();
    mixer.Shutdown();
    DestroyWithoutChecks(musicGroup);
    DestroyWithoutChecks(voiceGroup);
}

TEST_F(AudioFrontEnd, MixerSinksCaptureTheirGroupUntilFullAndKilledSinksAreRemoved)
{
    MixerDescriptionSource source;
    MixerDescriptionSource::Group master, music;
    master.name = "Master";
    master.guid[0] = 1;
    music.name = "Music";
    music.parent = 0;
    music.volumeIndex = 1;
    music.guid[0] = 2;
    source.groups = {master, music};
    MixerDescriptionSource::Snapshot snapshot;
    snapshot.values = {0.0f, 0.0f};
    source.snapshots = {snapshot};
    AudioMixer mixer("Sinks", WriteMixerDescription(source), 0, false, -80.0f);
    MixerSink& capture = mixer.AddSink(1, 3000);
    MixerSink& silent = mixer.AddSink(0, 16); // on the master, after the music group
    silent.mute = true;
    mixer.AddSink(7, 16); // no such group: logged, never gets a unit
    auto* musicGroup = Make<AudioMixerGroup>();
    musicGroup->m_GroupID.data[0] = 2;
    mixer.AddGroup(musicGroup);
    m_Manager->AddMixer(&mixer);

    MakeObject("Ears", {"Transform", "AudioListener"});
    GameObject* go = MakeObject("Speaker", {"Transform"});
    go->SetActive(false);
    auto* speaker = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
    speaker->m_AudioClip = MakeClip();
    speaker->m_Loop = true;
    speaker->m_OutputAudioMixerGroup = musicGroup;
    go->SetActive(true); // the routing makes the mixer, and its sinks their units
    ASSERT_NE(mixer.GetInstance(), nullptr);
    EXPECT_NE(capture.dsp, nullptr);
    Frames(8);
    ASSERT_TRUE(speaker->IsPlaying());
    EXPECT_EQ(capture.written.load(), 3000u); // full: the rest of the mix is not captured
    float peak = 0.0f;
    for (uint32_t i = 0; i < 3000; ++i)
        peak = std::max(peak, std::fabs(capture.buffer[i]));
    EXPECT_GT(peak, 0.0f);
    EXPECT_EQ(silent.written.load(), 16u);

    mixer.KillSink(capture);
    Frames(1);
    EXPECT_EQ(mixer.GetSinkCount(), 2u); // the last sink took the killed one's place
    speaker->Stop(true);
    m_Manager->RemoveMixer(&mixer);
    speaker->m_OutputAudioMixerGroup = nullptr;
    speaker->SetupGroups();
    mixer.Shutdown();
    EXPECT_EQ(mixer.GetSinkCount(), 0u);
    DestroyWithoutChecks(musicGroup);
}

TEST(AudioMixerGroupStoredForm, NameMixerGuidAndChildrenInOrder)
{
    AudioMixerGroup* child = Make<AudioMixerGroup>();
    AudioMixerGroup* group = Make<AudioMixerGroup>();
    group->SetName("G");
    group->m_AudioMixerReference.m_FileID = 1;
    group->m_AudioMixerReference.m_PathID = 0x0102030405060708;
    group->m_GroupID.data[0] = 0xAABBCCDD;
    group->m_Children.push_back(PPtr<AudioMixerGroup>(child));

    TypeTree tree;
    BuildObjectTypeTree(*group, tree, 0);
    const char* const names[][2] = {{"m_Name", "string"},
                                    {"m_AudioMixer", "PPtr<AudioMixer>"},
                                    {"m_GroupID", "GUID"},
                                    {"m_Children", "vector"}};
    TypeTreeIterator field = tree.Root().Children();
    for (const auto& expected : names)
    {
        ASSERT_FALSE(field.IsNull()) << expected[0];
        EXPECT_STREQ(field.Name(), expected[0]);
        EXPECT_STREQ(field.TypeName(), expected[1]);
        field = field.NextSibling();
    }
    EXPECT_STREQ(tree.Root().FindByPath("m_AudioMixer.m_PathID").TypeName(), "SInt64");

    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        TransferObject(*group, write);
        ASSERT_TRUE(write.FinishWriting());
    }
    // "G" (length, byte, alignment), file and path IDs, four GUID words, one child reference.
    ASSERT_EQ(data.size(), 8u + 12u + 16u + 4u + 12u);
    int32_t fileID;
    std::memcpy(&fileID, data.data() + 8, 4);
    EXPECT_EQ(fileID, 1);
    AudioMixerGroup* copy = Make<AudioMixerGroup>();
    MemoryCacheReader reader(data.data(), data.size());
    BinaryReadTransfer read(0);
    read.BeginReading(&reader, 0, data.size());
    TransferObject(*copy, read);
    EXPECT_EQ(read.FinishReading(), data.size());
    EXPECT_EQ(copy->m_AudioMixerReference.m_PathID, 0x0102030405060708);
    EXPECT_EQ(copy->m_GroupID.data[0], 0xAABBCCDDu);
    ASSERT_EQ(copy->m_Children.size(), 1u);
    EXPECT_EQ(copy->m_Children[0], PPtr<AudioMixerGroup>(child));
    DeleteObject(copy);
    DeleteObject(group);
    DeleteObject(child);
}

TEST_F(AudioFrontEnd, MixerSnapshotTransitionsAndExposedParametersMoveTheCurrentValues)
{
    MixerDescriptionSource source;
    MixerDescriptionSource::Group master;
    master.name = "Master";
    master.volumeIndex = 0;
    source.groups = {master};
    MixerDescriptionSource::Snapshot loud, quiet;
    loud.values = {0.0f, 0.0f};
    quiet.values = {-20.0f, -40.0f};
    source.snapshots = {loud, quiet};
    source.exposedIndices = {1};
    AudioMixer mixer("Snapshots", WriteMixerDescription(source), 0, false, -80.0f);
    EXPECT_FALSE(mixer.TransitionToSnapshot(1, 1.0f)); // no run-time state yet
    ASSERT_TRUE(mixer.EnsureInitialized());
    EXPECT_FALSE(mixer.TransitionToSnapshot(2, 1.0f));
    const std::vector<float>& current = mixer.GetInstance()->currentValues;

    ASSERT_TRUE(mixer.TransitionToSnapshot(1, 1.0f));
    mixer.Update(0.5f);
    EXPECT_FLOAT_EQ(current[0], -10.0f);
    EXPECT_FLOAT_EQ(current[1], -20.0f);
    ASSERT_TRUE(mixer.SetExposedParameter(0, -3.0f));
    EXPECT_FALSE(mixer.SetExposedParameter(1, -3.0f));
    mixer.Update(0.5f);
    EXPECT_FLOAT_EQ(current[0], -20.0f);
    EXPECT_FLOAT_EQ(current[1], -3.0f); // the exposed value wins over the snapshot
    ASSERT_TRUE(mixer.ClearExposedParameter(0));
    mixer.Update(0.0f);
    EXPECT_FLOAT_EQ(current[1], -40.0f);

    // A mixer on unscaled time goes on while the game's time stands still.
    mixer.m_UpdateMode = AudioMixer::kUpdateUnscaledTime;
    m_Manager->AddMixer(&mixer);
    ASSERT_TRUE(mixer.TransitionToSnapshot(0, 1.0f));
    SetAudioFrameDelta(0.0f, 0.25f);
    m_Manager->Update();
    EXPECT_FLOAT_EQ(current[0], -15.0f);
    SetAudioFrameDelta(0.0f);
    m_Manager->RemoveMixer(&mixer);
    mixer.Shutdown();
}

TEST_F(AudioFrontEnd, SampleProviderChannelsPlayQueuedFramesAndSilenceWhenEmpty)
{
    EXPECT_EQ(AudioSampleProviderChannel::Create(0xDEAD, 0), nullptr); // no such provider
    const uint32_t id = CreateSampleProvider(2, 48000);
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id, 0);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->GetChannel(), nullptr);
    EXPECT_TRUE(channel->GetChannel()->IsPlaying());
    SampleProviderRef provider;
    ASSERT_TRUE(AcquireSampleProvider(id, provider));
    EXPECT_TRUE(provider->GetSilencePadding());
    Frames(2); // an empty queue plays silence and keeps the channel alive
    EXPECT_TRUE(channel->GetChannel()->IsPlaying());
    std::vector<float> frames(2 * 4800, 0.25f);
    provider->QueueSampleFrames(frames.data(), 4800);
    Frames(2);
    EXPECT_LT(provider->GetAvailableSampleFrameCount(), 4800u); // the channel consumed frames
    channel->SetVolume(3.0f);
    EXPECT_FLOAT_EQ(channel->GetChannel()->GetVolume(), 1.0f);
    AudioSampleProviderChannel::Destroy(channel);
    DestroySampleProvider(id);
    Frames(1);
}

TEST_F(AudioFrontEnd, ASpatializedSourceHandsItsAttenuationToTheDryGroupsAudibility)
{
    RegisterAudioPluginLibrary(&LibraryA);
    m_Manager->m_SpatializerPlugin = "Probe Spatializer";
    MakeObject("Ears", {"Transform", "AudioListener"});
    GameObject* go = MakeObject("Speaker", {"Transform"});
    go->SetActive(false);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 10));
    auto* speaker = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
    speaker->m_AudioClip = MakeClip();
    speaker->m_Loop = true;
    speaker->m_Spatialize = true;
    speaker->m_SpatializePostEffects = true;
    speaker->SetRolloffMode(kRolloffLinear);
    speaker->SetMinDistance(1.0f);
    speaker->SetMaxDistance(20.0f);
    speaker->SetSpatialBlend(1.0f);
    go->SetActive(true);
    ASSERT_TRUE(speaker->HasMainChannel());
    Frames(1);
    Frames(1);
    const float attenuation = (20.0f - 10.0f) / 19.0f;
    float audibility = 0.0f;
    speaker->GetDryGroup()->getAudibilityFactor(&audibility);
    EXPECT_NEAR(audibility, attenuation, 1e-4f);
    float minDistance = 0.0f, maxDistance = 0.0f;
    speaker->GetMainChannel()->GetEngineChannel().get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_FLOAT_EQ(minDistance, 1.0f);
    EXPECT_FLOAT_EQ(maxDistance, 20.0f);
    // Without a spatializer the dry group is fully audible and the channel carries the attenuation.
    speaker->Stop(true);
    speaker->m_Spatialize = false;
    speaker->SetupGroups();
    speaker->Play();
    Frames(1);
    speaker->GetDryGroup()->getAudibilityFactor(&audibility);
    EXPECT_FLOAT_EQ(audibility, 1.0f);
    speaker->Stop(true);
    Frames(1);
    m_Manager->m_SpatializerPlugin = "";
    UnregisterAudioPluginLibrary(&LibraryA);
}

TEST(AudioClipStoredForm, TheResourceWindowIsNamedByItsType)
{
    AudioClip* clip = Make<AudioClip>();
    TypeTree tree;
    BuildObjectTypeTree(*clip, tree, 0);
    const TypeTreeIterator resource = tree.Root().FindByPath("m_Resource");
    ASSERT_FALSE(resource.IsNull());
    EXPECT_STREQ(resource.TypeName(), "StreamedResource");
    EXPECT_STREQ(tree.Root().FindByPath("m_Resource.m_Size").TypeName(), "UInt64");
}
