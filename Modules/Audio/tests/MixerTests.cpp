// vivov: own unit (its helpers are this file's own)
// The mixer runtime and its built-in effects: dB to gain, snapshot interpolation, the description
// block (written by our writer, read back, and refused when corrupt), an instance's groups with
// mute and solo, and the fader, send and duck algorithms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "Modules/Audio/AudioMixerRuntime.h"

namespace
{
TEST(Mixer, DecibelsToGainAndSnapshotInterpolation)
{
    EXPECT_EQ(DecibelToGain(-80.0f), 0.0f);
    EXPECT_EQ(DecibelToGain(-120.0f), 0.0f);
    EXPECT_NEAR(DecibelToGain(0.0f), 1.0f, 1e-6f);
    EXPECT_EQ(DecibelToGain(std::numeric_limits<float>::quiet_NaN()), 0.0f); // damaged descriptions
    EXPECT_TRUE(std::isinf(DecibelToGain(1e30f)));
    EXPECT_NEAR(DecibelToGain(-6.0f), 0.501f, 0.002f);
    EXPECT_NEAR(DecibelToGain(20.0f), 10.0f, 0.05f);
    struct Case
    {
        int32_t type;
        float t, expected;
    };
    const Case cases[] = {
        {0, 0.25f, 2.5f}, {1, 0.5f, 5.0f},  {1, 2.0f, 10.0f}, {2, 0.5f, 2.5f}, {3, 0.25f, 5.0f},
        {4, 0.0f, 0.0f},  {4, 1e-6f, 10.0f}, {5, 0.99f, 0.0f}, {5, 1.0f, 10.0f}, {6, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_NEAR(InterpolateMixerValue(c.type, 0.0f, 10.0f, c.t), c.expected, 1e-5f);
    }
    EXPECT_EQ(InterpolateMixerValue(6, 3.0f, 3.0f, 0.5f), 3.0f); // equal ends give the end
}

MixerDescriptionSource TwoGroupMixer()
{
    MixerDescriptionSource s;
    MixerDescriptionSource::Group master;
    master.name = "Master";
    master.volumeIndex = 0;
    master.guid[0] = 1;
    MixerDescriptionSource::Group music;
    music.name = "Music";
    music.parent = 0;
    music.volumeIndex = 1;
    music.guid[0] = 2;
    MixerDescriptionSource::Group voice = music;
    voice.name = "Voice";
    voice.volumeIndex = 2;
    voice.guid[0] = 3;
    s.groups = {master, music, voice};
    MixerDescriptionSource::Effect duck;
    duck.type = -5;
    duck.group = 1;
    duck.parameterIndices = {3};
    MixerDescriptionSource::Effect send;
    send.type = -3;
    send.group = 2;
    send.sendTarget = 0;
    send.wetIndex = 4;
    MixerDescriptionSource::Effect fader;
    fader.type = -2;
    fader.group = 2;
    s.effects = {duck, send, fader};
    s.sideChainCount = 1;
    MixerDescriptionSource::Snapshot snap;
    snap.values = {0.0f, -6.0f, 0.0f, -20.0f, -80.0f};
    s.snapshots = {snap};
    s.exposedIndices = {1};
    return s;
}

TEST(Mixer, DescriptionBlocksRoundTripAndCorruptOnesAreRefused)
{
    const std::vector<uint8_t> block = WriteMixerDescription(TwoGroupMixer());
    MixerDescription d;
    std::string error;
    ASSERT_TRUE(ReadMixerDescription(block.data(), block.size(), d, &error)) << error;
    ASSERT_EQ(d.groups.size(), 3u);
    EXPECT_EQ(d.groupNames[2], "Voice");
    EXPECT_EQ(d.groups[2].parent, 0);
    ASSERT_EQ(d.effects.size(), 3u);
    EXPECT_EQ(d.effects[1].sendTarget, 0);
    EXPECT_EQ(d.effectParameters[0], std::vector<int32_t>{3});
    EXPECT_EQ(d.valueCount, 5u);
    EXPECT_FLOAT_EQ(d.snapshots[0].values[3], -20.0f);
    const uint32_t voice[4] = {3, 0, 0, 0}, unknown[4] = {9, 0, 0, 0};
    EXPECT_EQ(FindGroupIndexByGUID(d, voice), 2);
    EXPECT_EQ(FindGroupIndexByGUID(d, unknown), -1);
    EXPECT_EQ(FindGroupIndexByGUID(MixerDescription(), voice), -1);

    // Cut blocks, offsets out of the block and indices past their tables are refused.
    EXPECT_FALSE(ReadMixerDescription(block.data(), 100, d, &error));
    EXPECT_FALSE(ReadMixerDescription(block.data(), block.size() - 8, d, &error));
    auto corrupt = [&](size_t at, int64_t value) {
        std::vector<uint8_t> bad = block;
        std::memcpy(bad.data() + at, &value, sizeof(value));
        return ReadMixerDescription(bad.data(), bad.size(), d, &error);
    };
    EXPECT_FALSE(corrupt(8, 1 << 20));   // group table offset
    EXPECT_FALSE(corrupt(8, -1000));     // before the block
    EXPECT_FALSE(corrupt(0, 100000));    // group count (and the next word)
    MixerDescriptionSource bad = TwoGroupMixer();
    bad.effects[1].sendTarget = 7;
    std::vector<uint8_t> b = WriteMixerDescription(bad);
    EXPECT_FALSE(ReadMixerDescription(b.data(), b.size(), d, &error));
    bad = TwoGroupMixer();
    bad.groups[1].parent = 2; // a parent after its child could close a cycle
    b = WriteMixerDescription(bad);
    EXPECT_FALSE(ReadMixerDescription(b.data(), b.size(), d, &error));
    bad = TwoGroupMixer();
    bad.effects[0].parameterIndices = {5};
    b = WriteMixerDescription(bad);
    EXPECT_FALSE(ReadMixerDescription(b.data(), b.size(), d, &error));
}

TEST(Mixer, SoloMutesEveryGroupNeitherSoloedNorBelowASoloedOne)
{
    MixerDescriptionSource s = TwoGroupMixer();
    MixerDescription d;
    std::vector<uint8_t> b = WriteMixerDescription(s);
    ASSERT_TRUE(ReadMixerDescription(b.data(), b.size(), d, nullptr));
    EXPECT_EQ(ComputeMixerGroupMutes(d), (std::vector<bool>{false, false, false}));
    s.groups[0].mute = true;
    b = WriteMixerDescription(s);
    ASSERT_TRUE(ReadMixerDescription(b.data(), b.size(), d, nullptr));
    EXPECT_EQ(ComputeMixerGroupMutes(d), (std::vector<bool>{true, true, true})); // children of a muted group
    s.groups[0].mute = false;
    s.groups[2].solo = true;
    b = WriteMixerDescription(s);
    ASSERT_TRUE(ReadMixerDescription(b.data(), b.size(), d, nullptr));
    EXPECT_EQ(ComputeMixerGroupMutes(d), (std::vector<bool>{true, true, false}));
}

TEST(Mixer, AnInstanceBuildsGroupsRoutesMutedGroupsToTheMuteGroupAndAppliesVolumes)
{
    audio::System* system = nullptr;
    ASSERT_EQ(audio::System_Create(&system), audio::kOK);
    system->setOutput(audio::kOutputPump);
    ASSERT_EQ(system->init(16, 0, nullptr), audio::kOK);
    MixerDescription d;
    std::vector<uint8_t> b = WriteMixerDescription(TwoGroupMixer());
    ASSERT_TRUE(ReadMixerDescription(b.data(), b.size(), d, nullptr));
    MixerInstance* m = CreateMixerInstance(d, system, 5, true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->targetSnapshot, 0); // clamped
    // The Send gets a unit (its target, the duck, has a side-chain buffer); all three effects exist.
    for (const MixerEffectInstance& fx : m->effects)
        EXPECT_NE(fx.unit, nullptr);
    // The music group's volume (-6 dB) reached its fader and its audibility.
    EXPECT_NEAR(m->vuFaders[1].targetVolume, 0.501f, 0.002f);
    float audibility = 0.0f;
    m->groups[1]->getAudibilityFactor(&audibility);
    EXPECT_NEAR(audibility, 0.501f, 0.002f);
    // The voice group has an embedded fader: it takes the volume instead of its VU fader.
    EXPECT_TRUE(m->embeddedFaders[2].flags & kFaderApplyVolume);
    EXPECT_FALSE(m->vuFaders[2].flags & kFaderApplyVolume);

    const uint32_t voice[4] = {3, 0, 0, 0};
    EXPECT_EQ(GetGroupChannelGroup(d, *m, voice), m->groups[2]);
    SetGroupMuted(d, *m, 2, true);
    char name[32] = {};
    GetGroupChannelGroup(d, *m, voice)->getName(name, sizeof name);
    EXPECT_STREQ(name, "MuteGroup");
    SetGroupMuted(d, *m, 2, false);
    EXPECT_EQ(GetGroupChannelGroup(d, *m, voice), m->groups[2]);

    // Nothing plays: once the countdown has run out and the level is low, the mixer suspends.
    m->vuFaders[0].suspensionCountdown = 0;
    UpdateMixerInstance(d, *m, system, 0.016f, 1e-3f);
    audio::DSP* head = nullptr;
    m->groups[0]->getDSPHead(&head);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active);
    SetMixerSuspended(*m, false);
    head->getActive(&active);
    EXPECT_TRUE(active);
    DestroyMixerInstance(m, d, system);
    system->release();
}

AudioEffectState StateFor(void* effectData, float* sideChain)
{
    AudioEffectState s;
    std::memset(&s, 0, sizeof(s));
    s.structSize = sizeof(s);
    s.sampleRate = 48000;
    s.effectData = effectData;
    s.sideChainBuffer = sideChain;
    return s;
}

TEST(MixerEffects, FaderRampsOnlyAwayFromUnityAndSendWeightsRiseEvenly)
{
    const AudioEffectDefinition& fader = GetMixerBuiltinDefinition(kMixerEmbeddedFader);
    FaderState f{};
    InitFaderState(f, 48000.0f);
    f.flags = kFaderApplyVolume;
    f.currentVolume = 0.3f;
    f.targetVolume = 1.0005f; // within 0.001 of 1: the block passes unchanged
    std::vector<float> in(4 * 2, 1.0f), out(8, 0.0f);
    AudioEffectState s = StateFor(&f, nullptr);
    fader.process(&s, in.data(), out.data(), 4, 2, 2);
    EXPECT_EQ(out, in);
    EXPECT_FLOAT_EQ(f.currentVolume, 0.3f);
    f.currentVolume = 1.0f;
    f.targetVolume = 0.5f;
    fader.process(&s, in.data(), out.data(), 4, 2, 2);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[6], 1.0f - 3.0f * 0.5f / 4.0f);
    EXPECT_FLOAT_EQ(f.currentVolume, 0.5f);

    const AudioEffectDefinition& send = GetMixerBuiltinDefinition(kMixerSend);
    MixerEffectInstance fx{};
    fx.currentSendLevel = 0.0f;
    fx.wetLevel = 1.0f;
    std::vector<float> sideChain(1024, 0.0f), block(1024, 1.0f), passed(1024, 0.0f);
    AudioEffectState ss = StateFor(&fx, sideChain.data());
    send.process(&ss, block.data(), passed.data(), 512, 2, 2);
    EXPECT_EQ(passed, block);
    EXPECT_FLOAT_EQ(sideChain[0], 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(sideChain[511], 512.0f / 1024.0f);
    EXPECT_FLOAT_EQ(sideChain[1023], 1.0f);
    EXPECT_FLOAT_EQ(fx.currentSendLevel, 1.0f);
}

TEST(MixerEffects, DuckLowersTheGroupByItsSideChainAndIgnoresUnknownParameters)
{
    const AudioEffectDefinition& duck = GetMixerBuiltinDefinition(kMixerDuckVolume);
    ASSERT_EQ(duck.numParameters, 7u);
    EXPECT_STREQ(duck.parameters[6].name, "Sidechain Mix");
    EXPECT_TRUE(duck.flags & kAudioEffectSideChainTarget);
    std::vector<float> sideChain(2 * 256, 0.0f);
    AudioEffectState s = StateFor(nullptr, sideChain.data());
    ASSERT_EQ(duck.create(&s), 0);
    auto* d = static_cast<DuckVolumeState*>(s.effectData);
    EXPECT_FLOAT_EQ(d->threshold, -10.0f);
    duck.setFloatParameter(&s, 7, 99.0f); // ignored
    EXPECT_FLOAT_EQ(d->sidechainMix, 1.0f);
    duck.setFloatParameter(&s, 2, 0.0f);  // instant attack
    duck.setFloatParameter(&s, 5, 0.0f);  // hard knee
    std::vector<float> in(2 * 256, 0.5f), out(2 * 256, 0.0f);
    // A quiet side-chain: the gain rises to the make-up gain (1).
    for (int i = 0; i < 20; ++i)
        duck.process(&s, in.data(), out.data(), 256, 2, 2);
    EXPECT_NEAR(out.back(), 0.5f, 0.01f);
    // A loud side-chain ducks the group.
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    for (int i = 0; i < 20; ++i)
        duck.process(&s, in.data(), out.data(), 256, 2, 2);
    EXPECT_LT(out.back(), 0.3f);
    float meters[2] = {};
    duck.getFloatBuffer(&s, "Metering", meters, 2);
    EXPECT_NEAR(meters[0], 0.0f, 0.5f); // the detector hears the side-chain at 0 dB
    ASSERT_EQ(duck.release(&s), 0);
}
} // namespace

#include "fuzz/FuzzCorpus.h"
#include "fuzz/MixerDescriptionFuzz.h"

namespace
{
TEST(MixerDescriptionFuzz, DamagedDescriptionsAreReadWholeOrRefused)
{
    const std::vector<std::vector<uint8_t>> samples = BuildMixerDescriptionSamples();
    ASSERT_TRUE(MixerDescriptionFuzzOneInput(samples[0].data(), samples[0].size()));
    size_t refused = 0;
    for (const std::vector<uint8_t>& s : samples)
        refused += !MixerDescriptionFuzzOneInput(s.data(), s.size());
    EXPECT_GT(refused, samples.size() / 4);
}

TEST(MixerDescriptionFuzz, TheCommittedCorpusIsAccepted)
{
    // The writer's description with groups, effects and snapshots, and the least one: a master.
    MixerDescriptionSource least;
    least.groups.resize(1);
    least.groups[0].name = "Master";
    least.groups[0].volumeIndex = 0;
    least.snapshots.resize(1);
    least.snapshots[0].values = {0.0f};
    WriteFuzzCorpus("mixer_description", FuzzCorpusInputs(std::vector<std::vector<uint8_t>>{
                                             BuildMixerDescriptionSamples()[0], WriteMixerDescription(least)}));
    const std::vector<std::string> corpus = ReadFuzzCorpus("mixer_description");
    EXPECT_GE(corpus.size(), 2u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(MixerDescriptionFuzzOneInput(FuzzCorpusBytes(s), s.size()));
}
} // namespace
