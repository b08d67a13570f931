// The video player's sound: WebM files written by the tests (VP8 pictures, Vorbis tones)
// are read by the WebM media, and a script's Play makes the player decode them into sample
// providers that play through an audio source; a probe on the master group hears the result. The
// mix and the video clock run on one test clock.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/VideoPlayback.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Modules/Video/VideoPlayer.h"
#include "Modules/Video/tests/StoredFields.h"
#include "Modules/Video/tests/WebmWriter.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Video.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "tests/support/TestStartup.h"

namespace
{
double g_Seconds = 0.0;
double TestClock()
{
    return g_Seconds;
}

class VideoEnvironment : public ::testing::Environment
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
            BindVideoClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        VivovEngine::RegisterEngineApiClasses();
        RegisterMonoScriptClasses();
        const char* argv[] = {"video_module_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterAudioInternalCalls();
        RegisterVideoInternalCalls();
        SetAudioPumpClock(&TestClock);
        video::SetRealtimeSourceClockFunction(&TestClock);
        // Every job of a playback is waited for where its result is needed: frames and sound
        // follow the test clock exactly.
        video::VideoClipPlayback::SetWaitForJobs(true);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new VideoEnvironment);

std::string TempPath(const char* name)
{
    return testing::TempDir() + "video-" + std::to_string(::getpid()) + "-" + name;
}

std::string WriteClip(const char* name, const webm_test::Clip& clip)
{
    const std::string path = TempPath(name);
    EXPECT_TRUE(webm_test::Write(path, webm_test::Build(clip)));
    return path;
}

// Captures the log lines of one scope.
struct LogCapture
{
    LogCapture()
    {
        s_Lines.clear();
        SetLogEntryHook(&Handle);
    }
    ~LogCapture() { SetLogEntryHook(nullptr); }
    static void Handle(const LogEntryData& entry) { s_Lines.push_back(entry.message); }
    bool Contains(const std::string& text) const
    {
        return std::any_of(s_Lines.begin(), s_Lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    static inline std::vector<std::string> s_Lines;
};

// ---- the WebM media ----

TEST(WebMMedia, KindsComeFromTheExtensionAndUrlScheme)
{
    struct Case
    {
        const char* path;
        int32_t kind;
    };
    const Case cases[] = {
        {"clip.webm", video::kMediaKindWebM},         {"a/B.WEBM", video::kMediaKindWebM},
        {"x.resource", video::kMediaKindWebM},        {"http://h/x.webm?t=1", video::kMediaKindWebM},
        {"movie.MP4", video::kMediaKindQuickTime},    {"clip.ogv", video::kMediaKindOgg},
        {"dir.v/clip", video::kMediaKindUndetermined}, {"file:///tmp/clip", video::kMediaKindUndetermined},
        {"https://host/stream", video::kMediaKindQuickTime},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(video::MediaKindFromPath(c.path), c.kind);
    }
    EXPECT_EQ(video::CreateMedia(video::kMediaKindQuickTime), nullptr);
}

TEST(WebMMedia, OpensAClipAndDecodesItsVorbisSoundFrameByFrame)
{
    webm_test::Clip clip;
    webm_test::AudioTrack opus;
    opus.codec = "A_OPUS";
    clip.audio.insert(clip.audio.begin(), opus); // an unsupported first track costs only that track
    const std::string path = WriteClip("media.webm", clip);
    std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
    ASSERT_NE(media, nullptr);
    {
        LogCapture log;
        ASSERT_TRUE(media->Open(path, 0, 0));
        EXPECT_TRUE(log.Contains("Error: Unsupported codec 'OPUS' found in audio track 0 of " + path));
    }
    const video::MediaAttributes& a = media->GetAttributes();
    EXPECT_EQ(a.kind, video::kMediaKindWebM);
    EXPECT_DOUBLE_EQ(a.frameRate, 25.0); // from the 40 ms default duration
    EXPECT_EQ(a.frameCount, 50);
    ASSERT_EQ(a.audioTracks.size(), 2u);
    EXPECT_EQ(a.audioTracks[0].channels, 0);
    EXPECT_EQ(a.audioTracks[1].channels, 2);
    EXPECT_EQ(a.audioTracks[1].sampleRate, 48000u);
    EXPECT_EQ(a.width, 16u);

    // Frame by frame; each step's sound is taken out in pieces of at most 1000 samples.
    std::vector<float> all, piece;
    int frames = 0;
    video::FrameInfo info;
    while (media->DecodeNextFrame(&info))
    {
        EXPECT_EQ(info.index, frames);
        ++frames;
        do
        {
            piece.assign(1000, 0.0f);
            ASSERT_TRUE(media->ReadAudioSamples(1, piece));
            all.insert(all.end(), piece.begin(), piece.end());
        } while (piece.size() == 1000);
    }
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(media->GetFrameCount(), 50); // the end corrects the count to one past the last frame
    EXPECT_FALSE(media->ReadAudioSamples(0, piece)); // the unsupported track has nothing
    // The sound decoded before the last picture: most of the two seconds, in stereo.
    EXPECT_GT(all.size(), size_t(2 * 48000 * 1.8));
    EXPECT_LE(all.size(), size_t(2 * 48000 * 2));
    float peak = 0.0f;
    for (float s : all)
        peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.5f, 0.05f);

    ASSERT_TRUE(media->Rewind());
    ASSERT_TRUE(media->DecodeNextFrame(&info));
    EXPECT_EQ(info.index, 0);
    std::remove(path.c_str());
}

TEST(WebMMedia, RefusesFilesItCannotPlayWithTheirMessage)
{
    webm_test::Clip noVideo;
    noVideo.withVideo = false;
    webm_test::Clip vp9;
    vp9.videoCodec = "V_VP9";
    const std::string garbage = TempPath("garbage.webm");
    webm_test::Write(garbage, webm_test::Bytes(64, 0x42));
    struct Case
    {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {TempPath("missing.webm"), "Error: Unable to read movie header for "},
        {garbage, "Error: Unable to read movie header for "},
        {WriteClip("novideo.webm", noVideo), "Error: No video tracks were found in "},
        {WriteClip("vp9.webm", vp9), "Error: Unsupported video codec 'VP9' found in "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
        LogCapture log;
        EXPECT_FALSE(media->Open(c.path, 0, 0));
        EXPECT_TRUE(log.Contains(c.message + c.path));
        EXPECT_FALSE(media->DecodeNextFrame(nullptr));
        std::remove(c.path.c_str());
    }
    EXPECT_EQ(video::GetLiveWebMMediaCount(), 0);
}

// ---- the player ----

// Starts the video player its field refers to, as a game's script would.
class VideoStarter : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void Start()
    {
        if (player != nullptr)
            player->Play();
    }
    VivovEngine::Video::VideoPlayer* player = nullptr;
};

const Managed::Class* StarterClass()
{
    static bool s_Defined = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineClass<VideoStarter>(image, "VideoTests", "VideoStarter")
            .Field("player", &VideoStarter::player)
            .Method("Start", &VideoStarter::Start, Managed::kMethodPrivate);
        return true;
    }();
    (void)s_Defined;
    return Managed::OpenAssembly("VivovGame.dll")->FindClass("VideoTests", "VideoStarter");
}

// A unit on the master group: passes the mix on and keeps its largest sample.
float g_Peak = 0.0f;
audio::Result MeasureRead(audio::DSP*, float* in, float* out, unsigned int length, int inChannels, int)
{
    for (size_t i = 0; i < size_t(length) * size_t(inChannels); ++i)
    {
        out[i] = in[i];
        g_Peak = std::max(g_Peak, std::fabs(in[i]));
    }
    return audio::kOK;
}

uint32_t g_Dropped = 0;
void OnOverflow(void*, uint32_t, uint32_t frames)
{
    g_Dropped += frames;
}

class VideoSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(StarterClass(), nullptr);
        ASSERT_NE(video::VideoManager::Get(), nullptr); // made by the player class's initialisation
        g_Seconds = 0.0;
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
        m_Clip = WriteClip("sound.webm", webm_test::Clip());
    }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroyWithoutChecks(o);
        video::UpdatePlaybacks(); // the playbacks released by the players are destroyed
        m_Probe->release();
        DeleteObject(m_Manager);
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        std::remove(m_Clip.c_str());
    }
    // A player on a new game object that plays only when asked, without sound.
    video::VideoPlayer* QuietPlayer()
    {
        GameObject* go = MakeObject({});
        auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
        player->m_PlayOnAwake = false;
        player->m_AudioOutputMode = video::kAudioOutputNone;
        return player;
    }
    GameObject* MakeObject(std::initializer_list<const char*> classes)
    {
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), classes.begin(), classes.end());
        names.push_back(nullptr);
        GameObject* go = CreateNamedGameObjectWithFlags("video", true, 0, names.data());
        m_Objects.push_back(go);
        return go;
    }
    // One frame: the clock moves, the video manager decodes, the audio manager mixes. Answers the
    // loudest sample mixed in that time.
    float Frame(double seconds)
    {
        g_Seconds += seconds;
        g_Peak = 0.0f;
        video::VideoManager::Get()->Update();
        m_Manager->Update();
        return g_Peak;
    }
    float Frames(int count, double seconds)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, Frame(seconds));
        return peak;
    }
    AudioManager* m_Manager = nullptr;
    audio::DSP* m_Probe = nullptr;
    std::vector<Object*> m_Objects;
    std::string m_Clip;
};

TEST_F(VideoSound, AScriptPlaysAClipWhoseSoundReachesTheOutputThroughItsAudioSource)
{
    MakeObject({"AudioListener"});
    GameObject* go = MakeObject({});
    go->SetActive(false);
    auto* source = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
    source->m_PlayOnAwake = false;
    source->SetVolume(0.5f);
    auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
    player->m_PlayOnAwake = false;
    player->m_AudioOutputMode = video::kAudioOutputAudioSource;
    player->SetUrl(m_Clip);
    player->SetControlledAudioTrackCount(1);
    player->SetTargetAudioSource(0, source);
    go->SetActive(true);
    EXPECT_EQ(Frame(0.02), 0.0f); // nothing plays before the script asks

    core::string error;
    auto* starter = dynamic_cast<MonoBehaviour*>(
        AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(StarterClass()), &error));
    ASSERT_NE(starter, nullptr) << error.c_str();
    auto* script = static_cast<VideoStarter*>(starter->GetInstance());
    script->player = static_cast<VivovEngine::Video::VideoPlayer*>(Scripting::ScriptingWrapperFor(player));
    ASSERT_NE(script->player, nullptr);
    ASSERT_TRUE(starter->CallMethodByName("Start"));
    video::VideoPlayback* playback = player->GetPlayback();
    ASSERT_NE(playback, nullptr);
    Frame(0.02); // opened: the track's output exists
    const uint32_t id = playback->GetAudioSampleProviderId(0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(source->GetExternalChannelCount(), 1u); // the track's channel plays through the source

    // Prepared in the next update, started at once (the script asked), then the sound follows
    // the clock: the tone at the source's volume.
    Frame(0.02);
    EXPECT_TRUE(player->IsPlaying());
    const float peak = Frames(20, 0.02);
    EXPECT_NEAR(peak, 0.25f, 0.04f);
    SampleProviderRef provider = playback->GetAudioSampleProvider(0);
    ASSERT_TRUE(provider);
    EXPECT_GT(provider->GetAvailableSampleFrameCount(), 0u); // decoded ahead of the clock

    // A producer queueing more than the free space: the excess is dropped with a notice.
    provider->SetSampleFramesOverflowHandler(&OnOverflow, nullptr);
    g_Dropped = 0;
    const uint32_t free = provider->GetFreeSampleFrameCount();
    std::vector<float> extra(size_t(2) * 72000, 0.0f);
    {
        LogCapture log;
        EXPECT_EQ(provider->QueueSampleFrames(extra.data(), 72000), free);
        EXPECT_TRUE(log.Contains("AudioSampleProvider buffer overflow."));
    }
    EXPECT_EQ(g_Dropped, 72000 - free);
    provider->SetSampleFramesOverflowHandler(nullptr, nullptr);

    // Speed 0: the provider reads nothing and pads with silence.
    player->SetPlaybackSpeed(0.0f);
    EXPECT_EQ(provider->GetSpeed(), 0.0f);
    Frame(0.02); // the block in flight ends
    EXPECT_EQ(Frames(5, 0.02), 0.0f);

    // Stopping releases the track: the source lets go of the channel, the provider is gone.
    player->Stop();
    Frame(0.02); // released playbacks go once their jobs are done
    EXPECT_EQ(source->GetExternalChannelCount(), 0u);
    SampleProviderRef gone;
    EXPECT_FALSE(AcquireSampleProvider(id, gone));
}

TEST_F(VideoSound, AClipEndsAndPausesOrLoopsAndPlaysAgainFromItsStart)
{
    webm_test::Clip shortClip;
    shortClip.seconds = 0.5;
    const std::string path = WriteClip("short.webm", shortClip);
    MakeObject({"AudioListener"});
    for (const bool looping : {false, true})
    {
        SCOPED_TRACE(looping);
        GameObject* go = MakeObject({});
        go->SetActive(false);
        auto* source = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
        source->m_PlayOnAwake = false;
        auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
        player->m_PlayOnAwake = false;
        player->m_Looping = looping;
        player->SetUrl(path);
        player->SetControlledAudioTrackCount(1);
        player->SetTargetAudioSource(0, source);
        go->SetActive(true);
        player->Play();
        EXPECT_GT(Frames(10, 0.02), 0.4f);
        Frames(30, 0.02); // 0.8 s in all: past the end
        EXPECT_EQ(player->IsPlaying(), looping);
        if (looping)
            EXPECT_GT(Frames(10, 0.02), 0.4f); // the next pass sounds as the first
        else
        {
            EXPECT_EQ(Frames(5, 0.02), 0.0f); // paused at the end: silence
            player->Play(); // at the end: from the start again
            EXPECT_TRUE(player->IsPlaying());
            Frame(0.02);
            EXPECT_GT(Frames(10, 0.02), 0.4f);
            EXPECT_LT(player->GetPlayback()->GetTime(), 0.3);
        }
        go->SetActive(false); // disabling stops the player and lets go of the track
        EXPECT_EQ(player->GetPlayback(), nullptr);
        Frame(0.02);
        EXPECT_EQ(source->GetExternalChannelCount(), 0u);
    }
    std::remove(path.c_str());
}

TEST_F(VideoSound, ThePlayerIsStoredFieldByFieldAndReadsBack)
{
    GameObject* go = MakeObject({"AudioSource"});
    auto* source = static_cast<AudioSource*>(go->QueryComponentByType(&NativeType::AudioSource));
    go->SetActive(false);
    auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
    player->m_Url = "file:///clips/intro.webm";
    player->m_DataSource = video::kVideoSourceUrl;
    player->m_PlaybackSpeed = 1.5f;
    player->m_AudioOutputMode = video::kAudioOutputDirect;
    player->SetControlledAudioTrackCount(2);
    player->SetTargetAudioSource(1, source);
    player->m_EnabledAudioTracks = {true, false};
    player->m_DirectAudioVolumes = {0.25f, 1.0f};
    player->m_DirectAudioMutes = {false, true};
    player->m_Looping = true;
    player->m_TargetCamera.m_PathID = 77;
    player->m_TargetMaterialProperty.clear(); // none

    TypeTree tree;
    BuildObjectTypeTree(*player, tree, 0);
    const char* const fields[][2] = {
        {"m_Enabled", "UInt8"},
        {"m_VideoClip", "PPtr<VideoClip>"},
        {"m_TargetCameraAlpha", "float"},
        {"m_TargetCamera3DLayout", "int"},
        {"m_TargetCamera", "PPtr<Camera>"},
        {"m_TargetTexture", "PPtr<RenderTexture>"},
        {"m_TimeReference", "int"},
        {"m_TargetMaterialRenderer", "PPtr<Renderer>"},
        {"m_TargetMaterialProperty", "string"},
        {"m_RenderMode", "int"},
        {"m_AspectRatio", "int"},
        {"m_DataSource", "int"},
        {"m_PlaybackSpeed", "float"},
        {"m_AudioOutputMode", "int"},
        {"m_TargetAudioSources", "vector"},
        {"m_DirectAudioVolumes", "vector"},
        {"m_Url", "string"},
        {"m_EnabledAudioTracks", "vector"},
        {"m_DirectAudioMutes", "vector"},
        {"m_ControlledAudioTrackCount", "UInt16"},
        {"m_PlayOnAwake", "bool"},
        {"m_SkipOnDrop", "bool"},
        {"m_Looping", "bool"},
        {"m_WaitForFirstFrame", "bool"},
        {"m_FrameReadyEventEnabled", "bool"},
    };
    ExpectStoredFields(tree.Root().FindByPath("m_Enabled"), fields);
    EXPECT_STREQ(tree.Root().FindByPath("m_TargetAudioSources.Array.data").TypeName(), "PPtr<AudioSource>");
    EXPECT_STREQ(tree.Root().FindByPath("m_EnabledAudioTracks.Array.data").TypeName(), "bool");

    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        TransferObject(*player, write);
        ASSERT_TRUE(write.FinishWriting());
    }
    GameObject* other = MakeObject({});
    other->SetActive(false);
    auto* copy = static_cast<video::VideoPlayer*>(AddComponent(*other, &NativeType::VideoPlayer, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    MemoryCacheReader reader(data.data(), data.size());
    BinaryReadTransfer read(0);
    read.BeginReading(&reader, 0, data.size());
    TransferObject(*copy, read);
    EXPECT_EQ(read.FinishReading(), data.size());
    EXPECT_EQ(copy->m_Url, player->m_Url);
    EXPECT_EQ(copy->m_DataSource, video::kVideoSourceUrl);
    EXPECT_FLOAT_EQ(copy->m_PlaybackSpeed, 1.5f);
    EXPECT_EQ(copy->m_AudioOutputMode, video::kAudioOutputDirect);
    EXPECT_EQ(copy->m_ControlledAudioTrackCount, 2);
    EXPECT_EQ(copy->m_TargetAudioSources, (std::vector<int32_t>{0, source->GetInstanceID()}));
    EXPECT_EQ(copy->m_EnabledAudioTracks, (std::vector<bool>{true, false}));
    EXPECT_EQ(copy->m_DirectAudioVolumes, (std::vector<float>{0.25f, 1.0f}));
    EXPECT_EQ(copy->m_DirectAudioMutes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(copy->m_Looping);
    EXPECT_EQ(copy->m_TargetCamera.m_PathID, 77);
    // Stored as the unset name, which leaves the reader's own value.
    EXPECT_EQ(copy->m_TargetMaterialProperty, "_MainTex");
}

TEST_F(VideoSound, TrackOutputsFollowTheirTargets)
{
    video::VideoClipPlayback playback(m_Clip, m_Clip, 0, 0, 16, video::kMediaKindUndetermined, true, false, nullptr, nullptr, nullptr);
    playback.Update(); // the open completes
    ASSERT_EQ(playback.GetStatus(), 0);
    ASSERT_EQ(playback.GetAudioTrackCount(), 1);
    EXPECT_TRUE(playback.CreateAudioTrackOutput(0, 0, 48000)); // no channels: nothing to do
    EXPECT_FALSE(playback.CreateAudioTrackOutput(3, 2, 48000)); // no such (enabled) track

    // Scripts only: a provider without a channel.
    playback.SetAudioTrackOutput(0, true, true, nullptr);
    ASSERT_EQ(playback.GetAudioTrackOutputs().size(), 1u);
    EXPECT_EQ(playback.GetAudioTrackOutputs()[0].channel, nullptr);
    EXPECT_NE(playback.GetAudioSampleProviderId(0), 0u);
    EXPECT_TRUE(playback.HasAudioTrackTarget(0));

    // Direct: a free-standing channel whose volume follows the track settings.
    playback.SetAudioTrackOutput(0, true, false, nullptr);
    const video::AudioTrackOutput& direct = playback.GetAudioTrackOutputs()[0];
    ASSERT_NE(direct.channel, nullptr);
    playback.SetDirectAudioVolume(0, 0.3f);
    playback.Update();
    EXPECT_FLOAT_EQ(direct.channel->GetChannel()->GetVolume(), 0.3f);
    playback.SetDirectAudioMute(0, true);
    playback.Update();
    EXPECT_FLOAT_EQ(direct.channel->GetChannel()->GetVolume(), 0.0f);

    // A provider that disappears under its channel: the channel goes at the next update.
    DestroySampleProvider(direct.provider->GetID());
    playback.Update();
    EXPECT_EQ(playback.GetAudioTrackOutputs()[0].channel, nullptr);
    EXPECT_EQ(playback.GetAudioSampleProviderId(0), 0u);

    // Disabled: no output.
    playback.SetAudioTrackOutput(0, false, false, nullptr);
    EXPECT_EQ(playback.GetAudioSampleProviderId(0), 0u);
    Frame(0.02);
}

TEST_F(VideoSound, ANewPlayerRoutesItsTrackToItsGameObjectsSourceOrStraightToTheEngine)
{
    struct Case
    {
        bool withSource;
        int32_t mode;
    };
    for (const Case c : {Case{true, video::kAudioOutputAudioSource}, Case{false, video::kAudioOutputDirect}})
    {
        SCOPED_TRACE(c.withSource);
        GameObject* go = c.withSource ? MakeObject({"AudioSource"}) : MakeObject({});
        auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->m_AudioOutputMode, c.mode);
        EXPECT_EQ(player->m_ControlledAudioTrackCount, 1);
        EXPECT_EQ(player->m_EnabledAudioTracks, std::vector<bool>{true});
        Vivov::Component* source = go->QueryComponentByType(&NativeType::AudioSource);
        EXPECT_EQ(player->m_TargetAudioSources, std::vector<int32_t>{source != nullptr ? source->GetInstanceID() : 0});
        EXPECT_EQ(player->m_RenderMode, 2); // no renderer, no camera: a render texture
        EXPECT_TRUE(player->m_PlayOnAwake);
    }
}

// What the player's script events delivered, in order.
std::vector<std::string> g_Events;
void OnVideoError(VivovEngine::Video::VideoPlayer*, Managed::String* message) { g_Events.push_back("error: " + message->ToUTF8()); }

TEST_F(VideoSound, ScriptEventsArriveInOrderAtTheEndOfTheUpdate)
{
    using Script = VivovEngine::Video::VideoPlayer;
    webm_test::Clip shortClip;
    shortClip.seconds = 0.3;
    const std::string path = WriteClip("events.webm", shortClip);
    const std::string garbage = TempPath("events-bad.webm");
    webm_test::Write(garbage, webm_test::Bytes(32, 7));
    GameObject* go = MakeObject({});
    auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
    player->m_PlayOnAwake = false;
    player->m_AudioOutputMode = video::kAudioOutputNone;
    auto* script = static_cast<Script*>(Scripting::ScriptingWrapperFor(player));
    ASSERT_NE(script, nullptr);
    script->prepareCompleted = Script::EventHandler::Create(+[](Script*) { g_Events.push_back("prepared"); });
    script->started = Script::EventHandler::Create(+[](Script*) { g_Events.push_back("started"); });
    script->loopPointReached = Script::EventHandler::Create(+[](Script*) { g_Events.push_back("end"); });
    script->errorReceived = Script::ErrorEventHandler::Create(&OnVideoError);
    g_Events.clear();

    player->SetUrl(path);
    player->Play();
    EXPECT_TRUE(g_Events.empty()) << "events wait for the update";
    Frames(25, 0.02); // 0.5 s: started once prepared (in the flush of that update), then the end
    EXPECT_EQ(g_Events, (std::vector<std::string>{"started", "prepared", "end"}));

    g_Events.clear();
    player->Stop();
    player->SetUrl(garbage);
    {
        LogCapture log;
        player->Play();
        Frames(2, 0.02); // the open fails, then the player hears of it
    }
    ASSERT_EQ(g_Events.size(), 1u);
    EXPECT_EQ(g_Events[0], "error: VideoPlayer cannot play url : " + garbage + "\n\nCannot read file.");
    std::remove(path.c_str());
    std::remove(garbage.c_str());
}

TEST_F(VideoSound, APlayerWithoutAPlayableSourceReportsItsError)
{
    GameObject* go = MakeObject({});
    auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
    player->m_PlayOnAwake = false;
    player->Play(); // no source: nothing at all
    EXPECT_EQ(player->GetPlayback(), nullptr);
    EXPECT_TRUE(player->GetLastError().empty());

    const std::string garbage = TempPath("bad.webm");
    webm_test::Write(garbage, webm_test::Bytes(32, 7));
    player->SetUrl(garbage);
    {
        LogCapture log;
        player->Play();
        Frames(2, 0.02);
    }
    EXPECT_EQ(player->GetPlayback(), nullptr);
    EXPECT_EQ(player->GetLastError(), "VideoPlayer cannot play url : " + garbage + "\n\nCannot read file.");
    std::remove(garbage.c_str());

    go->SetActive(false);
    LogCapture log;
    player->Play();
    EXPECT_TRUE(log.Contains("Cannot Play a disabled VideoPlayer"));
}
// ---- clip assets, seeks, frames and resyncs seen from scripts ----

std::vector<std::string> g_Timeline;
void OnFrameReady(VivovEngine::Video::VideoPlayer*, int64_t frame) { g_Timeline.push_back("frame " + std::to_string(frame)); }
void OnResync(VivovEngine::Video::VideoPlayer*, double seconds) { g_Timeline.push_back("resync " + std::to_string(int(seconds * 100 + 0.5))); }

TEST_F(VideoSound, AClipAssetPlaysFromItsWindowInsideAResourceFile)
{
    // The clip's bytes lie between other data of the resource file.
    const std::vector<uint8_t> movie = webm_test::Build(webm_test::Clip());
    std::vector<uint8_t> resource(1000, 0x11);
    resource.insert(resource.end(), movie.begin(), movie.end());
    resource.insert(resource.end(), 500, 0x22);
    const std::string path = TempPath("clip.resource");
    ASSERT_TRUE(webm_test::Write(path, resource));
    auto* clip = static_cast<video::VideoClip*>(
        Object::Produce(TypeOf<video::VideoClip>(), TypeOf<video::VideoClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(clip);
    clip->m_OriginalPath = "Assets/intro.webm";
    clip->m_FrameRate = 25.0;
    clip->m_FrameCount = 50;
    clip->m_AudioChannelCount.push_back(2);
    clip->m_AudioSampleRate.push_back(48000);
    clip->m_AudioLanguage.push_back(core::string("en"));
    clip->m_ExternalResources.m_Source = path.c_str();
    clip->m_ExternalResources.m_Offset = 1000;
    clip->m_ExternalResources.m_Size = movie.size();

    MakeObject({"AudioListener"});
    GameObject* go = MakeObject({});
    go->SetActive(false);
    auto* source = static_cast<AudioSource*>(AddComponent(*go, &NativeType::AudioSource, nullptr, nullptr));
    source->m_PlayOnAwake = false;
    auto* player = static_cast<video::VideoPlayer*>(AddComponent(*go, &NativeType::VideoPlayer, nullptr, nullptr));
    player->m_PlayOnAwake = false;
    player->m_AudioOutputMode = video::kAudioOutputAudioSource;
    player->SetUrl("file:///elsewhere.webm");
    player->SetClip(clip); // the clip becomes the source, its one track the controlled one
    EXPECT_EQ(player->m_DataSource, video::kVideoSourceClip);
    EXPECT_EQ(player->m_ControlledAudioTrackCount, 1);
    player->SetTargetAudioSource(0, source);
    EXPECT_EQ(player->GetFrameCount(), 50); // the clip's description until a playback knows
    EXPECT_FLOAT_EQ(player->GetFrameRate(), 25.0f);
    go->SetActive(true);
    player->Play();
    Frames(2, 0.02);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_GT(Frames(20, 0.02), 0.4f);
    EXPECT_EQ(player->GetFrameCount(), 50);

    // A clip whose resource is missing: the error names the clip's original path.
    clip->m_ExternalResources.m_Source = TempPath("missing.resource").c_str();
    player->Stop();
    {
        LogCapture log;
        player->Play();
        Frames(2, 0.02);
    }
    EXPECT_EQ(player->GetLastError(), "VideoPlayer cannot play clip : Assets/intro.webm\n\nCannot read file.");

    // A script clearing the clip: no clip, no playback.
    clip->m_ExternalResources.m_Source = path.c_str();
    player->Play();
    Frames(2, 0.02);
    ASSERT_NE(player->GetPlayback(), nullptr);
    static_cast<VivovEngine::Video::VideoPlayer*>(Scripting::ScriptingWrapperFor(player))->set_clip(nullptr);
    EXPECT_EQ(player->GetClip(), nullptr);
    EXPECT_EQ(player->GetPlayback(), nullptr);
    std::remove(path.c_str());
}

TEST_F(VideoSound, AnApplicationPauseHoldsEveryPlayerUntilItResumes)
{
    video::VideoPlayer* playing = QuietPlayer();
    playing->SetUrl(m_Clip);
    playing->Play();
    Frames(2, 0.02);
    ASSERT_TRUE(playing->IsPlaying());
    video::VideoManager* manager = video::VideoManager::Get();
    manager->SetApplicationPaused(true);
    EXPECT_FALSE(playing->IsPlaying());
    // A player that joins while the application is paused waits for it too.
    video::VideoPlayer* joining = QuietPlayer();
    joining->SetUrl(m_Clip);
    joining->Play();
    Frames(2, 0.02);
    EXPECT_TRUE(joining->IsPrepared());
    EXPECT_FALSE(joining->IsPlaying());
    manager->SetApplicationPaused(false);
    EXPECT_TRUE(playing->IsPlaying());
    EXPECT_TRUE(joining->IsPlaying());
    playing->Stop();
    joining->Stop();
}

TEST_F(VideoSound, SeeksFramesDropsAndResyncsReachScriptsInOrder)
{
    using Script = VivovEngine::Video::VideoPlayer;
    video::VideoPlayer* player = QuietPlayer();
    player->m_FrameReadyEventEnabled = true;
    player->m_TimeReference = video::kTimeReferenceExternal;
    auto* script = static_cast<Script*>(Scripting::ScriptingWrapperFor(player));
    ASSERT_NE(script, nullptr);
    script->frameReady = Script::FrameReadyEventHandler::Create(&OnFrameReady);
    script->seekCompleted = Script::EventHandler::Create(+[](Script*) { g_Timeline.push_back("seeked"); });
    script->frameDropped = Script::EventHandler::Create(+[](Script*) { g_Timeline.push_back("dropped"); });
    script->started = Script::EventHandler::Create(+[](Script*) { g_Timeline.push_back("started"); });
    script->prepareCompleted = Script::EventHandler::Create(+[](Script*) { g_Timeline.push_back("prepared"); });
    script->clockResyncOccurred = Script::TimeEventHandler::Create(&OnResync);
    player->SetUrl(m_Clip);
    // The player's own reference follows the frames' time unless a step says otherwise.
    const auto step = [&](double seconds, double reference) {
        player->GetOwnReferenceClock().Advance(reference);
        Frame(seconds);
    };
    const auto frameAt = [](size_t i) {
        return i < g_Timeline.size() && g_Timeline[i].rfind("frame ", 0) == 0 ? std::stoll(g_Timeline[i].substr(6)) : -1;
    };
    // A time set before the player is prepared is applied without a seek-completed event.
    script->set_time(0.4);
    g_Timeline.clear();
    script->Play();
    step(0.02, 0.02); // opened
    step(0.02, 0.02); // prepared and started
    EXPECT_EQ(g_Timeline, (std::vector<std::string>{"started", "prepared"}));
    g_Timeline.clear();
    for (int i = 0; i < 4; ++i)
        step(0.04, 0.04);
    // Frames from the time set on, one after the other.
    ASSERT_EQ(g_Timeline.size(), 3u) << "the seek is done in the first step";
    const int64_t first = frameAt(0);
    EXPECT_GE(first, 10);
    EXPECT_LE(first, 12);
    EXPECT_EQ(frameAt(1), first + 1);
    EXPECT_EQ(frameAt(2), first + 2);

    // Half a second at once: the frames in between were never shown.
    g_Timeline.clear();
    step(0.5, 0.5);
    ASSERT_EQ(g_Timeline.size(), 2u);
    EXPECT_EQ(g_Timeline[0], "dropped");
    EXPECT_GE(frameAt(1), first + 2 + 12);

    // A script's seek: no frames until it completes, then its event, then frames from there.
    g_Timeline.clear();
    script->set_time(1.6);
    for (int i = 0; i < 3; ++i)
        step(0.04, 0.04);
    ASSERT_GE(g_Timeline.size(), 2u);
    EXPECT_EQ(g_Timeline[0], "seeked");
    EXPECT_GE(frameAt(1), 40);
    EXPECT_LE(frameAt(1), 42);

    // The presentation runs ahead of the reference: the playback seeks back after it and tells;
    // the jump back is no wrap of the clip, so nothing counts as dropped.
    g_Timeline.clear();
    step(0.04, -0.6);
    for (int i = 0; i < 3; ++i)
        step(0.04, 0.04);
    EXPECT_NE(std::find_if(g_Timeline.begin(), g_Timeline.end(), [](const std::string& e) { return e.rfind("resync ", 0) == 0; }),
              g_Timeline.end());
    EXPECT_EQ(std::count(g_Timeline.begin(), g_Timeline.end(), std::string("dropped")), 0);
    player->Stop();
}

TEST_F(VideoSound, AHandlerThatDestroysItsPlayerEndsTheFlush)
{
    using Script = VivovEngine::Video::VideoPlayer;
    video::VideoPlayer* player = QuietPlayer();
    GameObject* go = player->GetGameObject();
    auto* script = static_cast<Script*>(Scripting::ScriptingWrapperFor(player));
    static video::VideoPlayer* s_Doomed = nullptr;
    s_Doomed = player;
    // Started comes first, prepared second: the first handler destroys the player.
    script->started = Script::EventHandler::Create(+[](Script*) {
        g_Timeline.push_back("started");
        DestroyWithoutChecks(s_Doomed);
    });
    script->prepareCompleted = Script::EventHandler::Create(+[](Script*) { g_Timeline.push_back("prepared"); });
    player->SetUrl(m_Clip);
    g_Timeline.clear();
    player->Play();
    Frames(3, 0.02);
    EXPECT_EQ(g_Timeline, std::vector<std::string>{"started"});
    EXPECT_EQ(go->QueryComponentByType(&NativeType::VideoPlayer), nullptr);
    EXPECT_EQ(video::VideoManager::Get()->GetPlayerCount(), 0u);
}
} // namespace
