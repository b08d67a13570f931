// vivov: own unit
// Audio clip references and audio clip blobs. A saved reference to an AudioClip is its asset store
// index; clips decoded at load are stored once as a blob:
//
//   int32 header length, name (int32 byte length, -1 for none, then UTF-16 units),
//   int32 value count (samples x channels), byte channels, int32 frequency,
//   then every value as a signed 16-bit integer (value x 32767, cut toward zero), interleaved.

#include "game/serializer/engine/EngineRecords.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "game/serializer/objects/ObjectReferences.h"
#include <stdexcept>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/ManagedObject.h"

namespace
{
void Put32(std::vector<uint8_t>& v, int32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
}

int32_t Get32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

namespace AudioClipBlob
{
int16_t ToSample(float value)
{
    return static_cast<int16_t>(static_cast<uint32_t>(static_cast<int32_t>(value * 32767.0f)) & 0xFFFFu);
}

float FromSample(int16_t sample) { return static_cast<float>(sample) / 32767.0f; }

std::vector<uint8_t> Header(const std::u16string& name, int32_t valueCount, uint8_t channels, int32_t frequency)
{
    std::vector<uint8_t> h;
    Put32(h, 0);
    Put32(h, static_cast<int32_t>(name.size() * 2));
    for (char16_t c : name)
    {
        h.push_back(static_cast<uint8_t>(c));
        h.push_back(static_cast<uint8_t>(c >> 8));
    }
    Put32(h, valueCount);
    h.push_back(channels);
    Put32(h, frequency);
    const int32_t length = static_cast<int32_t>(h.size());
    std::memcpy(h.data(), &length, 4);
    return h;
}

void WriteSamples(const std::function<bool(float*, uint32_t, uint32_t)>& read, int32_t total, int32_t channels, AssetBlobSink& sink)
{
    if (total <= 0)
        return;
    // Fills of the sample buffer, whole frames each; converted bytes leave in turns of the
    // transfer buffer.
    const int32_t frame = std::max(1, channels);
    const int32_t chunk = kSampleBufferValues - kSampleBufferValues % frame;
    std::vector<float> values(static_cast<size_t>(chunk));
    std::vector<uint8_t> bytes(std::max<size_t>(2, sink.ChunkSize() & ~static_cast<size_t>(1)));
    const size_t perWrite = bytes.size() / 2;
    for (int32_t offset = 0; offset < total;)
    {
        const int32_t n = std::min(chunk, total - offset);
        if (!read(values.data(), static_cast<uint32_t>(n), static_cast<uint32_t>(offset / frame)))
            std::fill(values.begin(), values.begin() + n, 0.0f);
        for (int32_t done = 0; done < n;)
        {
            const int32_t turn = static_cast<int32_t>(std::min<size_t>(perWrite, static_cast<size_t>(n - done)));
            for (int32_t i = 0; i < turn; ++i)
            {
                const auto s = static_cast<uint16_t>(ToSample(values[static_cast<size_t>(done + i)]));
                bytes[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(s);
                bytes[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(s >> 8);
            }
            sink.Write(bytes.data(), static_cast<size_t>(turn) * 2);
            done += turn;
        }
        offset += n;
    }
}

bool CanStore(Object* asset)
{
    auto* clip = dynamic_cast<AudioClip*>(asset);
    return clip != nullptr && clip->m_LoadType == 0 && !clip->m_LoadInBackground;
}

void Write(Object* asset, AssetBlobSink& sink)
{
    auto& clip = *static_cast<AudioClip*>(asset);
    const bool wasLoaded = clip.IsLoaded();
    if (!clip.LoadSound())
    {
        WarningStringObject((std::string("Audio clip blob: the samples of ") + clip.GetName() + " could not be loaded; no blob is stored").c_str(),
                            clip.GetInstanceID());
        return;
    }
    const int32_t channels = clip.GetChannelCount();
    const int64_t total64 = static_cast<int64_t>(clip.GetSampleCount()) * channels;
    if (channels <= 0 || channels > 255 || total64 > INT32_MAX / 2)
    {
        WarningStringObject((std::string("Audio clip blob: ") + clip.GetName() + " cannot be stored").c_str(), clip.GetInstanceID());
        return;
    }
    const auto total = static_cast<int32_t>(total64);
    const std::vector<uint8_t> header = Header(Managed::UTF8ToUTF16(clip.GetName()), total, static_cast<uint8_t>(channels), clip.GetFrequency());
    sink.Write(header.data(), header.size());
    WriteSamples([&clip](float* data, uint32_t count, uint32_t frame) { return clip.GetData(data, count, frame); }, total, channels, sink);
    if (!wasLoaded)
        clip.UnloadSound();
}

Object* Read(AssetBlobSource& source)
{
    uint8_t word[4];
    source.Read(word, 4);
    const int32_t h = Get32(word);
    if (h < 4 + 4 + 4 + 1 + 4 || static_cast<size_t>(h) > source.ChunkSize() || h - 4 > source.Remaining())
        throw SaveDataError("audio clip blob header of " + std::to_string(h) + " bytes is not possible");
    std::vector<uint8_t> header(static_cast<size_t>(h - 4));
    source.Read(header.data(), header.size());
    const int32_t nameBytes = Get32(header.data());
    if (nameBytes < -1 || nameBytes % 2 != 0 || 4 + std::max(nameBytes, 0) + 9 != static_cast<int32_t>(header.size()))
        throw SaveDataError("audio clip blob name of " + std::to_string(nameBytes) + " bytes is not possible");
    std::u16string name;
    for (int32_t i = 0; i < nameBytes; i += 2)
        name.push_back(static_cast<char16_t>(header[4 + static_cast<size_t>(i)] | header[5 + static_cast<size_t>(i)] << 8));
    const uint8_t* rest = header.data() + 4 + std::max(nameBytes, 0);
    const int32_t values = Get32(rest);
    const int32_t channels = rest[4];
    const int32_t frequency = Get32(rest + 5);
    if (values < 0 || channels <= 0 || values % channels != 0 || static_cast<int64_t>(values) * 2 != source.Remaining() || frequency <= 0)
        throw SaveDataError("audio clip blob of " + std::to_string(values) + " values in " + std::to_string(channels) +
                            " channels does not match its blob");
    std::vector<uint8_t> bytes(static_cast<size_t>(values) * 2);
    source.Read(bytes.data(), bytes.size());
    std::vector<float> samples(static_cast<size_t>(values));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = FromSample(static_cast<int16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8));

    auto* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    clip->AwakeAfterLoad(0);
    clip->SetName(Managed::UTF16ToUTF8(name).c_str());
    if (!clip->InitScriptClip(values / channels, channels, frequency, false, nullptr, nullptr, nullptr))
    {
        DestroyWithoutChecks(clip);
        throw SaveDataError("audio clip " + Managed::UTF16ToUTF8(name) + " could not be made again");
    }
    if (values > 0)
        clip->SetData(samples.data(), static_cast<uint32_t>(values), 0);
    return clip;
}
} // namespace AudioClipBlob

// Audio clip references: the store index as the record header, no body.
class AudioClipSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override { return type.GetScript() == nullptr && type.GetNative() == TypeOf<AudioClip>(); }
    int32_t Order() const override { return 10; }
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool) override
    {
        const int32_t index = context.GetStore().TryGetIndex(instanceId);
        if (index == 0)
            LogString(("Audio clip " + std::string(object != nullptr ? object->GetName() : "") + " is not in the asset store; it is saved as none").c_str());
        context.GetWriter().WriteInt32(index);
        return false;
    }
    Object* Create(DeserializationContext& context, const SaveType&, int32_t, bool& bodyFollows) override
    {
        bodyFollows = false;
        const int32_t index = context.GetReader().ReadInt32();
        AssetBlobStore* store = context.GetStore();
        if (index == 0 || store == nullptr)
            return nullptr;
        if (Object* live = store->GetObject(index))
            return live;
        return store->LoadObject(index);
    }
};

// ---- audio source -------------------------------------------------------------------------------

namespace
{
const SaveTypeEntry* g_ClipEntry = nullptr;

AudioSource& SourceOf(Object* target)
{
    if (target == nullptr || target->GetType() != TypeOf<AudioSource>())
        throw std::logic_error("AudioSourceSerializer: the target is not an audio source");
    return *static_cast<AudioSource*>(target);
}
} // namespace

const SaveTypeEntry* AudioClipSerializerEntry()
{
    if (g_ClipEntry == nullptr)
        g_ClipEntry = SaveTypeRegistry::Get(SaveType::Native(TypeOf<AudioClip>()));
    return g_ClipEntry;
}

void AudioSourceSerializer::Write(Object* target, SerializationContext& context)
{
    AudioSource& s = SourceOf(target);
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteBool(18, s.GetEnabled());
    w.WriteBool(1, s.GetMute());
    w.WriteBool(2, s.GetBypassEffects());
    w.WriteBool(3, s.GetBypassListenerEffects());
    w.WriteBool(4, s.GetBypassReverbZones());
    w.WriteBool(5, s.GetPlayOnAwake());
    w.WriteBool(6, s.GetLoop());
    w.WriteInt(7, s.GetPriority());
    w.WriteFloat(8, s.GetVolume());
    w.WriteFloat(9, s.GetPitch());
    w.WriteFloat(10, s.GetPanStereo());
    w.WriteFloat(11, s.GetSpatialBlend());
    w.WriteFloat(12, s.GetReverbZoneMix());
    w.WriteFloat(13, s.GetDopplerLevel());
    w.WriteFloat(14, s.GetSpread());
    w.WriteInt(15, s.GetRolloffMode());
    w.WriteFloat(16, s.GetMinDistance());
    w.WriteFloat(17, s.GetMaxDistance());
    context.WriteObjectReference(19, s.GetClip(), AudioClipSerializerEntry());
    context.WriteObjectReference(20, static_cast<Object*>(s.m_OutputAudioMixerGroup), nullptr);
}

void AudioSourceSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    AudioSource& s = SourceOf(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 18: s.SetEnabled(r.ReadBoolField()); break;
            case 1: s.SetMute(r.ReadBoolField()); break;
            case 2: s.SetBypassEffects(r.ReadBoolField()); break;
            case 3: s.SetBypassListenerEffects(r.ReadBoolField()); break;
            case 4: s.SetBypassReverbZones(r.ReadBoolField()); break;
            case 5: s.SetPlayOnAwake(r.ReadBoolField()); break;
            case 6: s.SetLoop(r.ReadBoolField()); break;
            case 7: s.SetPriority(r.ReadIntField()); break;
            case 8: s.SetVolume(r.ReadFloatField()); break;
            case 9: s.SetPitch(r.ReadFloatField()); break;
            case 10: s.SetPanStereo(r.ReadFloatField()); break;
            case 11: s.SetSpatialBlend(r.ReadFloatField()); break;
            case 12: s.SetReverbZoneMix(r.ReadFloatField()); break;
            case 13: s.SetDopplerLevel(r.ReadFloatField()); break;
            case 14: s.SetSpread(r.ReadFloatField()); break;
            case 15: s.SetRolloffMode(r.ReadIntField()); break;
            case 16: s.SetMinDistance(r.ReadFloatField()); break;
            case 17: s.SetMaxDistance(r.ReadFloatField()); break;
            case 19: s.SetClip(ReadObjectReference<AudioClip>(context)); break;
            case 20: s.m_OutputAudioMixerGroup = ReadObjectReference<AudioMixerGroup>(context); break;
            default: r.SkipField(); break;
        }
    }
}

namespace
{
const SaveTypeRegistration kAudioRows[] = {
    {"VivovEngine.AudioModule", "VivovEngine.AudioSource", &AudioSourceSerializer::Write, &AudioSourceSerializer::Read},
};
} // namespace

void RegisterAudioClipRecords()
{
    SaveTypeRegistry::AddTable(kAudioRows, std::size(kAudioRows));
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<AudioClipSerializer>());
    SaveTypeRegistry::AddRoutines([] { SaveTypeRegistry::Register(SaveType::Native(TypeOf<AudioClip>())); }, nullptr);
    AssetBlobStore::SetCodec(AssetBlobStore::kAudioClipBlob, AssetBlobCodec{&AudioClipBlob::CanStore, &AudioClipBlob::Write, &AudioClipBlob::Read});
}
