// Audio as scripts see it: the script-side audio classes over the audio internal calls, script-made
// clips whose samples come from a script reader, "OnAudioFilterRead" filters in a source's chain,
// and a sound-manager-like script that drives a source. The mix runs on the pump output at a test
// clock; a unit on the master group measures what reaches the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/MonoBehaviour.h"
#include "tests/support/TestStartup.h"

using VivovEngine::Bound;

namespace
{
double g_Seconds = 0.0;
double ScriptTestClock()
{
    return g_Seconds;
}

class AudioScriptEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindTagManagerClass();
            BindInputManagerClass();
            BindBehaviourClasses();
            BindScriptingNativeClasses();
            BindMonoClasses();
            BindAudioClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        VivovEngine::RegisterEngineApiClasses();
        RegisterMonoScriptClasses();
        const char* argv[] = {"audio_script_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterAudioInternalCalls();
        InstallAudioFilterHooks();
        SetAudioPumpClock(&ScriptTestClock);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new AudioScriptEnvironment);

// ---- script classes ----

float g_ReaderValue = 0.5f;
int g_ReaderCalls = 0;
std::vector<int32_t> g_Positions;

class ClipScripts : public Managed::ManagedObject
{
public:
    void Frames(VivovEngine::Experimental::Audio::AudioSampleProvider* provider, uint32_t count)
    {
        g_Positions.push_back(provider != nullptr ? int32_t(count) : -1);
    }
    void Fill(Managed::ArrayOf<float> data)
    {
        ++g_ReaderCalls;
        for (float& f : *data)
            f = g_ReaderValue;
    }
    void Seek(int32_t position) { g_Positions.push_back(position); }
};

// Halves every sample it is given.
class HalvingFilter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void OnAudioFilterRead(Managed::ArrayOf<float> data, int32_t channels)
    {
        (void)channels;
        for (float& f : *data)
            f *= 0.5f;
    }
};

// Writes a constant: played as a generator, it is the sound.
class ConstantFilter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void OnAudioFilterRead(Managed::ArrayOf<float> data, int32_t)
    {
        for (float& f : *data)
            f = 0.3f;
    }
};

// Like the game's sound manager: finds its source, gives it a clip and plays it.
class SoundPlayer : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void Start()
    {
        auto* source = GetComponent<VivovEngine::AudioSource>();
        auto* reader = VivovEngine::AudioClip::PCMReaderCallback::Create(Managed::New<ClipScripts>(), &ClipScripts::Fill);
        VivovEngine::AudioClip* clip =
            VivovEngine::AudioClip::Create(Managed::String::New("managed tone"), 4800, 1, 48000, false, reader);
        source->set_clip(clip);
        source->set_loop(true);
        source->set_volume(0.5f);
        source->Play();
        started = source->isPlaying();
    }
    bool started = false;
};

const Managed::Class* ScriptClass(const char* name)
{
    static bool s_Defined = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineClass<ClipScripts>(image, "AudioTests", "ClipScripts");
        Managed::DefineClass<HalvingFilter>(image, "AudioTests", "HalvingFilter")
            .Method("OnAudioFilterRead", &HalvingFilter::OnAudioFilterRead);
        Managed::DefineClass<ConstantFilter>(image, "AudioTests", "ConstantFilter")
            .Method("OnAudioFilterRead", &ConstantFilter::OnAudioFilterRead);
        Managed::DefineClass<SoundPlayer>(image, "AudioTests", "SoundPlayer")
            .Field("started", &SoundPlayer::started)
            .Method("Start", &SoundPlayer::Start, Managed::kMethodPrivate);
        return true;
    }();
    (void)s_Defined;
    return Managed::OpenAssembly("VivovGame.dll")->FindClass("AudioTests", name);
}

// A unit on the master group: passes the mix on and keeps its largest sample.
float g_Peak = 0.0f;
audio::Result MeasureRead(audio::DSP*, float* in, float* out, unsigned int length, int inChannels, int)
{
    for (size_t i = 0; i < size_t(length) * inChannels; ++i)
    {
        out[i] = in[i];
        g_Peak = std::max(g_Peak, std::fabs(in[i]));
    }
    return audio::kOK;
}

class AudioScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(ScriptClass("ClipScripts"), nullptr);
        g_Seconds = 0.0;
        g_ReaderValue = 0.5f;
        g_ReaderCalls = 0;
        g_Positions.clear();
        m_Manager = static_cast<AudioManager*>(
            Object::Produce(TypeOf<AudioManager>(), TypeOf<AudioManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        m_Manager->m_SampleRate = 48000;
        m_Manager->m_RequestedDSPBufferSize = 512;
        SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
        m_Manager->AwakeAfterLoad(0);
        ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
        audio::DSPDescription probe;
        probe.read = &MeasureRead;
        ASSERT_EQ(m_Manager->GetFMODSystem()->createDSP(&probe, &m_Probe), audio::kOK);
        ASSERT_EQ(m_Manager->GetChannelGroup_FMODMaster()->addDSP(m_Probe, nullptr), audio::kOK);
    }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroyWithoutChecks(o);
        m_Probe->release();
        DeleteObject(m_Manager);
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
    }
    GameObject* MakeObject(std::initializer_list<const char*> classes)
    {
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), classes.begin(), classes.end());
        names.push_back(nullptr);
        GameObject* go = CreateNamedGameObjectWithFlags("audio", true, 0, names.data());
        m_Objects.push_back(go);
        return go;
    }
    MonoBehaviour* AddScript(GameObject* go, const char* className)
    {
        core::string error;
        return dynamic_cast<MonoBehaviour*>(
            AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(ScriptClass(className)), &error));
    }
    // Mixes `seconds` more and answers the loudest sample of that time.
    float Mix(double seconds)
    {
        g_Seconds += seconds;
        g_Peak = 0.0f;
        m_Manager->Update();
        return g_Peak;
    }
    AudioManager* m_Manager = nullptr;
    audio::DSP* m_Probe = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(AudioScripts, ScriptMadeClipTakesItsSamplesFromTheScriptReader)
{
    auto* reader = VivovEngine::AudioClip::PCMReaderCallback::Create(Managed::New<ClipScripts>(), &ClipScripts::Fill);
    auto* seek = VivovEngine::AudioClip::PCMSetPositionCallback::Create(Managed::New<ClipScripts>(), &ClipScripts::Seek);
    g_ReaderValue = 0.25f;
    VivovEngine::AudioClip* clip =
        VivovEngine::AudioClip::Create(Managed::String::New("made"), 1000, 2, 800, false, reader, seek);
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(g_ReaderCalls, 0);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 1000); // raised to the lowest rate allowed
    EXPECT_EQ(clip->samples(), 1000);
    auto data = Managed::ArrayOf<float>::New(8);
    EXPECT_TRUE(clip->GetData(data, 10));
    for (float f : *data)
        EXPECT_FLOAT_EQ(f, 0.25f);
    // Written samples read back; a buffer longer than the clip is cut with a warning.
    for (float& f : *data)
        f = -0.75f;
    EXPECT_TRUE(clip->SetData(data, 0));
    auto back = Managed::ArrayOf<float>::New(4);
    EXPECT_TRUE(clip->GetData(back, 1));
    for (float f : *back)
        EXPECT_FLOAT_EQ(f, -0.75f);
    auto tooLong = Managed::ArrayOf<float>::New(2001 * 2);
    EXPECT_TRUE(clip->GetData(tooLong, 0));
    DestroyWithoutChecks(static_cast<Object*>(clip->GetNativePointer()));
}

TEST_F(AudioScripts, CreateChecksItsArgumentsBeforeMakingAClip)
{
    struct Case
    {
        const char* name;
        int32_t length, channels, frequency;
        const char* exception;
    };
    const Case cases[] = {
        {nullptr, 10, 1, 48000, "NullReferenceException"},
        {"a", 0, 1, 48000, "ArgumentException"},
        {"a", 10, 0, 48000, "ArgumentException"},
        {"a", 10, 1, 0, "ArgumentException"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.exception);
        std::string raised;
        try
        {
            VivovEngine::AudioClip::Create(c.name ? Managed::String::New(c.name) : nullptr, c.length, c.channels, c.frequency,
                                           false);
        }
        catch (const Managed::ManagedThrow& t)
        {
            raised = t.GetException()->GetClass()->GetName();
        }
        EXPECT_EQ(raised, c.exception);
    }
}

TEST_F(AudioScripts, ScriptFilterOnTheSourceHalvesWhatItPlays)
{
    GameObject* go = MakeObject({"AudioListener", "AudioSource"});
    MonoBehaviour* filter = AddScript(go, "HalvingFilter");
    ASSERT_NE(filter, nullptr);
    auto* reader = VivovEngine::AudioClip::PCMReaderCallback::Create(Managed::New<ClipScripts>(), &ClipScripts::Fill);
    g_ReaderValue = 0.5f;
    auto* clip = VivovEngine::AudioClip::Create(Managed::String::New("tone"), 4800, 1, 48000, false, reader);
    auto* source = go->QueryComponent<AudioSource>();
    source->SetClip(static_cast<AudioClip*>(clip->GetNativePointer()));
    source->SetLoop(true);
    source->Play();
    ASSERT_NE(GetExistingCustomFilter(filter), nullptr);
    EXPECT_NEAR(Mix(0.1), 0.25f, 1e-4f);
    // A disabled filter is bypassed: the clip plays as it is.
    filter->SetEnabled(false);
    EXPECT_NEAR(Mix(0.1), 0.5f, 1e-4f);
    filter->SetEnabled(true);
    EXPECT_NEAR(Mix(0.1), 0.25f, 1e-4f);
    // Removing the filter stops the source that played through it.
    DestroyWithoutChecks(filter);
    EXPECT_FALSE(source->IsPlaying());
    DestroyWithoutChecks(static_cast<Object*>(clip->GetNativePointer()));
}

TEST_F(AudioScripts, SourceWithoutClipPlaysItsScriptFilterAsTheSound)
{
    GameObject* go = MakeObject({"AudioListener", "AudioSource"});
    ASSERT_NE(AddScript(go, "ConstantFilter"), nullptr);
    auto* source = go->QueryComponent<AudioSource>();
    source->Play();
    ASSERT_TRUE(source->HasMainChannel());
    EXPECT_NEAR(Mix(0.1), 0.3f, 1e-4f);
    source->Stop(true);
    EXPECT_FALSE(source->HasMainChannel());
    EXPECT_EQ(Mix(0.1), 0.0f);
}

TEST_F(AudioScripts, ASoundManagerScriptDrivesItsSourceThroughTheInternalCalls)
{
    GameObject* go = MakeObject({"AudioListener", "AudioSource"});
    go->QueryComponent<AudioSource>()->SetPlayOnAwake(false);
    MonoBehaviour* player = AddScript(go, "SoundPlayer");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->CallMethodByName("Start"));
    auto* script = static_cast<SoundPlayer*>(player->GetInstance());
    EXPECT_TRUE(script->started);
    EXPECT_NEAR(Mix(0.1), 0.25f, 1e-4f); // 0.5 at volume 0.5
}
TEST_F(AudioScripts, SampleProviderScriptObjectHearsAvailableAndOverflowNotices)
{
    using VivovEngine::Experimental::Audio::AudioSampleProvider;
    const uint32_t id = CreateSampleProvider(1, 100);
    auto* script = Managed::New<AudioSampleProvider>();
    script->m_Id = id;
    auto* listener = Managed::New<ClipScripts>();
    script->add_sampleFramesAvailable(AudioSampleProvider::SampleFramesHandler::Create(listener, &ClipScripts::Frames));
    script->add_sampleFramesOverflow(AudioSampleProvider::SampleFramesHandler::Create(listener, &ClipScripts::Frames));
    Bound<"VivovEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,VivovEngine.Experimental.Audio.AudioSampleProvider)",
          void (*)(uint32_t, Managed::ManagedObject*)>()(id, script);
    SampleProviderRef provider;
    ASSERT_TRUE(AcquireSampleProvider(id, provider));
    provider->SetFreeSampleFrameCountLowThreshold(10);
    provider->SetEnableSampleFramesAvailableEvents(true);
    std::vector<float> frames(150, 0.5f);
    EXPECT_EQ(provider->QueueSampleFrames(frames.data(), 150), 100u);
    EXPECT_EQ(g_Positions, (std::vector<int32_t>{100, 50})); // available 100, then 50 dropped
    script->Dispose();
    EXPECT_EQ(script->id(), 0u);
    g_Positions.clear();
    std::vector<float> block(50);
    provider->ConsumeSampleFrames(block.data(), 50);
    provider->QueueSampleFrames(frames.data(), 100);
    EXPECT_TRUE(g_Positions.empty()); // detached: no more script notices
    DestroySampleProvider(id);
}
} // namespace
