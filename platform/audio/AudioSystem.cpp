// The system: set-up, the DSP graph, channel groups, channels and the block mixer.

#include "platform/audio/AudioInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio
{
namespace
{
OutputType g_AutomaticOutput = kOutputPump;
MemoryAllocCallback g_Alloc = nullptr;
MemoryReallocCallback g_Realloc = nullptr;
MemoryFreeCallback g_Free = nullptr;

using Lock = std::lock_guard<std::recursive_timed_mutex>;

const char* const kBuiltinNames[kDSPTypeCount] = {
    "Unknown", "Mixer", "Oscillator", "Lowpass", "IT Lowpass", "Highpass", "Echo",
    "Flange", "Distortion", "Normalize", "ParamEQ", "Pitch Shifter", "Chorus", "SFX Reverb",
};

void CopyText(char* to, int size, const char* from)
{
    if (!to || size <= 0)
        return;
    size_t n = std::min(strlen(from), size_t(size - 1));
    memcpy(to, from, n);
    to[n] = 0;
}

// Adds frames of `in` (inChannels wide) into `out` (outChannels wide), times gain.
void MixInto(float* out, int outChannels, const float* in, int inChannels, unsigned int frames, float gain)
{
    if (gain == 0.0f)
        return;
    if (inChannels == outChannels)
    {
        for (size_t i = 0, n = size_t(frames) * outChannels; i < n; ++i)
            out[i] += in[i] * gain;
        return;
    }
    for (unsigned int f = 0; f < frames; ++f)
    {
        const float* src = in + size_t(f) * inChannels;
        float* dst = out + size_t(f) * outChannels;
        if (inChannels == 1)
            for (int c = 0; c < outChannels; ++c)
                dst[c] += src[0] * gain;
        else if (outChannels == 1)
        {
            float sum = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                sum += src[c];
            dst[0] += sum / float(inChannels) * gain;
        }
        else
            for (int c = 0; c < inChannels; ++c)
                dst[c % outChannels] += src[c] * gain;
    }
}

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vector& a) { return std::sqrt(Dot(a, a)); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Library level

const char* (ErrorString)(Result result)
{
    static const char* const kTexts[96] = {
        "No errors.",
        "Tried to call lock a second time before unlock was called.",
        "Tried to call a function on a data type that does not allow this type of functionality.",
        "Error trying to allocate a channel.",
        "The specified channel has been reused to play another sound.",
        "Error initializing output device.",
        "Error creating hardware sound buffer.",
        "Error creating hardware sound buffer.",
        "A call to a standard soundcard driver failed.",
        "Error with the sound device driver.",
        "There are no channels available to play this sound.",
        "Error with the output device.",
        "Error initializing the output device.",
        "The output device does not support this operation.",
        "DSP connection error. Connection possibly caused a cyclic dependency.",
        "DSP format error. The unit cannot accept the given format.",
        "DSP connection error. Couldn't find the DSP unit specified.",
        "DSP error. Cannot perform this operation while the network is in the middle of running.",
        "DSP connection error. The unit or its connections are at their limit.",
        "Error loading file.",
        "Couldn't perform seek operation.",
        "Media was ejected while reading.",
        "End of file unexpectedly reached while trying to read essential data (truncated data?).",
        "File not found.",
        "Unwanted file access occurred.",
        "Unsupported file or audio format.",
        "A HTTP error occurred.",
        "The specified resource requires authentication or is forbidden.",
        "Proxy authentication is required to access the specified resource.",
        "A HTTP server error occurred.",
        "The HTTP request timed out.",
        "The engine was not initialized correctly to support this function.",
        "Cannot call this command after the system has been initialized.",
        "An invalid object handle was used.",
        "An invalid seek position was passed to this function.",
        "An invalid float value was passed to this function.",
        "The DSP unit has no state.",
        "An invalid parameter was passed to this function.",
        "An invalid speaker was passed to this function.",
        "The sync point did not come from this sound handle.",
        "The vectors passed in are not unit length, or perpendicular.",
        "Reached maximum audible playback count for this sound's sound group.",
        "The file is not a valid container.",
        "Not enough memory or resources.",
        "Can't use sample memory for this type of sound.",
        "A networking error occurred.",
        "A connection to the network failed.",
        "A socket error occurred.",
        "The specified URL couldn't be resolved.",
        "Operation on a non-blocking socket could not complete immediately.",
        "Operation could not be performed because the specified sound is not ready.",
        "Error initializing the output device, because it is already in use.",
        "The output device has no output buffer.",
        "The output device driver has been disconnected.",
        "The sound or stream is not ready yet; try again later.",
        "The recording device is not ready.",
        "The sound device has been lost.",
        "Couldn't perform seek operation on the CD.",
        "The sound is not finished opening.",
        "The output device has been unplugged.",
        "Error initializing the output device.",
        "The output device has no drivers installed.",
        "An unspecified error has been returned from a plug-in.",
        "A requested output, DSP unit or codec is not available.",
        "A resource that the plug-in requires cannot be found.",
        "A recording driver is already running.",
        "The specified sound is still in use by the event system.",
        "Operation could not be performed: the file is busy.",
        "Invalid parameter passed to an event function.",
        "An event with the same name or GUID is already loaded.",
        "An event failed to be retrieved.",
        "Sound bank not loaded.",
        "Can't play an event that has been stolen.",
        "The event was not found.",
        "An event was not found.",
        "A music system error occurred.",
        "A music entity was not found.",
        "The specified data version is not supported.",
        "The operation is not supported by this sound type.",
        "The engine was not initialized for this operation.",
        "A requested feature is not supported by this build.",
        "A file read, seek or open was interrupted.",
        "The reverb properties passed are not valid.",
        "The given channel group is not valid.",
        "The subsound is not loaded.",
        "A custom DSP's read callback failed.",
        "The format given does not match the data.",
        "The data is too long for the buffer.",
        "The sound is playing and cannot change.",
        "The DSP unit is not connected.",
        "The group tree would contain a cycle.",
        "The loop points given are outside the sound.",
        "The system is closed.",
        "The output ran out of data.",
        "A stream callback answered an error.",
        "The output thread could not start.",
    };
    if (result < 0 || result > 95)
        return "Unknown error.";
    return kTexts[result];
}

Result Memory_Initialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free)
{
    // Accepted for the front end's labels; sample memory is ordinary heap memory here.
    g_Alloc = alloc;
    g_Realloc = realloc;
    g_Free = free;
    return kOK;
}

Result System_Create(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = new SystemState();
    return kOK;
}

Result Debug_SetLevel(unsigned int) { return kErrPlugin; }

Result Debug_GetLevel(unsigned int* level)
{
    if (!level)
        return kErrInvalidParam;
    *level = 0;
    return kOK;
}

OutputType AutomaticOutputType() { return g_AutomaticOutput; }

std::string g_AutomaticWavPath;

const std::string& AutomaticWavPath() { return g_AutomaticWavPath; }

void SetAutomaticOutput(OutputType type, const char* wavPath)
{
    g_AutomaticOutput = type == kOutputAutoDetect ? kOutputPump : type;
    g_AutomaticWavPath = wavPath != nullptr ? wavPath : "";
}

// ---------------------------------------------------------------------------------------------
// The graph

SystemState::SystemState() = default;

SystemState::~SystemState()
{
    StopOutput();
    StopAll();
}

DSPNode* SystemState::NewNode(NodeKind kind)
{
    auto node = std::make_unique<DSPNode>();
    node->system = this;
    node->kind = kind;
    nodes.push_back(std::move(node));
    return nodes.back().get();
}

void SystemState::DestroyNode(DSPNode* node)
{
    while (!node->inputs.empty())
        Disconnect(node->inputs.back());
    while (!node->outputs.empty())
        Disconnect(node->outputs.back());
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](auto& n) { return n.get() == node; });
    if (it != nodes.end())
    {
        if (mixing)
            retiredNodes.push_back(std::move(*it));
        nodes.erase(it);
    }
}

bool SystemState::Owns(const DSP* dsp) const
{
    return dsp && std::any_of(nodes.begin(), nodes.end(), [&](auto& n) { return n.get() == dsp; });
}

bool SystemState::OwnsGroup(const ChannelGroup* group) const
{
    return group && std::any_of(groups.begin(), groups.end(), [&](auto& g) { return g.get() == group; });
}

bool SystemState::OwnsSound(const Sound* sound) const
{
    return sound && std::any_of(sounds.begin(), sounds.end(), [&](auto& s) { return s.get() == sound; });
}

ConnectionState* SystemState::Connect(DSPNode* input, DSPNode* output, float mix)
{
    auto connection = std::make_unique<ConnectionState>();
    connection->input = input;
    connection->output = output;
    connection->mix = mix;
    input->outputs.push_back(connection.get());
    output->inputs.push_back(connection.get());
    connections.push_back(std::move(connection));
    return connections.back().get();
}

void SystemState::Disconnect(ConnectionState* connection)
{
    auto drop = [&](std::vector<ConnectionState*>& list) {
        list.erase(std::remove(list.begin(), list.end(), connection), list.end());
    };
    drop(connection->input->outputs);
    drop(connection->output->inputs);
    auto it = std::find_if(connections.begin(), connections.end(), [&](auto& c) { return c.get() == connection; });
    if (it != connections.end())
    {
        if (mixing)
        {
            connection->dead = true;
            retiredConnections.push_back(std::move(*it));
        }
        connections.erase(it);
    }
}

void SystemState::SpliceOut(DSPNode* node)
{
    std::vector<ConnectionState*> ins = node->inputs, outs = node->outputs;
    for (ConnectionState* out : outs)
        for (ConnectionState* in : ins)
            Connect(in->input, out->output, out->mix);
    for (ConnectionState* c : ins)
        Disconnect(c);
    for (ConnectionState* c : outs)
        Disconnect(c);
}

void SystemState::InsertBelow(DSPNode* head, DSPNode* unit, ConnectionState** made)
{
    // The newest unit sits right under the head, nearest the output.
    std::vector<ConnectionState*> below = head->inputs;
    for (ConnectionState* c : below)
    {
        DSPNode* input = c->input;
        float mix = c->mix;
        Disconnect(c);
        Connect(input, unit, mix);
    }
    ConnectionState* connection = Connect(unit, head);
    if (made)
        *made = connection;
}

static bool Reaches(const DSPNode* from, const DSPNode* to)
{
    if (from == to)
        return true;
    for (const ConnectionState* c : from->inputs)
        if (Reaches(c->input, to))
            return true;
    return false;
}

const float* SystemState::Process(DSPNode* node, unsigned int frames, int* channelsOut)
{
    int channelCount = (node->kind == NodeKind::kCustom && node->description.channels > 0) ? node->description.channels : 2;
    *channelsOut = channelCount;
    if (node->processedTick == tick)
        return node->out.data();
    node->processedTick = tick;
    const size_t samples = size_t(frames) * channelCount;
    node->out.assign(samples, 0.0f);
    node->outChannels = channelCount;
    if (!node->active)
        return node->out.data();
    if (node->kind == NodeKind::kChannelSource)
    {
        RenderChannel(node->channelIndex, node->out.data(), frames);
        return node->out.data();
    }
    node->scratch.assign(samples, 0.0f);
    // A read callback may not change the graph, but the list is copied so that a fault there
    // cannot invalidate this walk.
    std::vector<ConnectionState*> inputs = node->inputs;
    for (ConnectionState* c : inputs)
    {
        if (c->dead)
            continue;
        int inChannels = 0;
        const float* in = Process(c->input, frames, &inChannels);
        MixInto(node->scratch.data(), channelCount, in, inChannels, frames, c->mix);
    }
    switch (node->kind)
    {
    case NodeKind::kGroupHead:
    {
        float gain = node->group->mute ? 0.0f : node->group->volume;
        for (size_t i = 0; i < samples; ++i)
            node->out[i] = node->scratch[i] * gain;
        break;
    }
    case NodeKind::kCustom:
        if (!node->bypass && node->description.read)
        {
            Result result = RunReadCallback(node, node->scratch.data(), node->out.data(), frames, channelCount, channelCount);
            if (result != kOK)
                node->out = node->scratch; // a failing unit passes its input on
        }
        else
            node->out = node->scratch;
        break;
    default: node->out = node->scratch; break;
    }
    return node->out.data();
}

// ---------------------------------------------------------------------------------------------
// Groups

GroupState* SystemState::NewGroup(const char* name)
{
    auto group = std::make_unique<GroupState>();
    group->system = this;
    group->name = name ? name : "";
    group->head = NewNode(NodeKind::kGroupHead);
    group->target = NewNode(NodeKind::kGroupTarget);
    group->head->group = group.get();
    group->target->group = group.get();
    Connect(group->target, group->head);
    groups.push_back(std::move(group));
    return groups.back().get();
}

void SystemState::Reparent(GroupState* group, GroupState* parent)
{
    if (group->parent)
    {
        auto& siblings = group->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
    }
    while (!group->head->outputs.empty())
        Disconnect(group->head->outputs.back());
    group->parent = parent;
    if (parent)
    {
        parent->children.push_back(group);
        Connect(group->head, parent->target);
    }
}

void SystemState::DestroyGroup(GroupState* group)
{
    // What played into the group now plays into the master group.
    std::vector<GroupState*> children = group->children;
    for (GroupState* child : children)
        Reparent(child, master);
    for (uint32_t i = 0; i < channels.size(); ++i)
        if (channels[i].group == group)
        {
            if (channels[i].state == ChannelSlot::kPlaying)
                SetChannelGroup(i, master);
            else
                channels[i].group = master;
        }
    Reparent(group, nullptr);
    // Units the caller added stay the caller's: they are only taken out of the chain.
    DSPNode* node = group->head;
    std::vector<DSPNode*> chain;
    while (node)
    {
        chain.push_back(node);
        node = (node != group->target && !node->inputs.empty()) ? node->inputs[0]->input : nullptr;
    }
    for (DSPNode* n : chain)
    {
        while (!n->inputs.empty())
            Disconnect(n->inputs.back());
        while (!n->outputs.empty())
            Disconnect(n->outputs.back());
    }
    DestroyNode(group->head);
    DestroyNode(group->target);
    auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.get() == group; });
    if (it != groups.end())
    {
        if (mixing)
            retiredGroups.push_back(std::move(*it));
        groups.erase(it);
    }
}

float SystemState::EffectivePitch(const GroupState* group) const
{
    float pitch = 1.0f;
    for (; group; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

// ---------------------------------------------------------------------------------------------
// Channels

ChannelSlot* SystemState::Resolve(const Channel& channel, bool allowEnding)
{
    if (channel.m_System != this || channel.m_Index >= channels.size())
        return nullptr;
    ChannelSlot& slot = channels[channel.m_Index];
    if (slot.generation != channel.m_Generation || slot.state == ChannelSlot::kFree)
        return nullptr;
    if (slot.state == ChannelSlot::kEnding && !allowEnding)
        return nullptr;
    return &slot;
}

void SystemState::SetChannelGroup(uint32_t index, GroupState* group)
{
    ChannelSlot& slot = channels[index];
    while (!slot.head->outputs.empty())
        Disconnect(slot.head->outputs.back());
    slot.group = group;
    Connect(slot.head, group->target);
}

Result SystemState::StartChannel(int index, SoundState* sound, DSPNode* dsp, bool paused, Channel* out)
{
    if (!initialized)
        return kErrInvalidParam;
    if (sound)
    {
        if (sound->openState == kOpenStateLoading || sound->openPending)
            return kErrNotReady;
        if (sound->openState == kOpenStateError)
            return kErrFileBad;
    }
    uint32_t at = 0;
    if (index < 0)
    {
        auto it = std::find_if(channels.begin(), channels.end(), [](auto& s) { return s.state == ChannelSlot::kFree; });
        if (it == channels.end())
            return kErrChannelAlloc;
        at = uint32_t(it - channels.begin());
    }
    else
    {
        if (size_t(index) >= channels.size())
            return kErrInvalidParam;
        if (channels[size_t(index)].state != ChannelSlot::kFree)
            return kErrChannelAlloc;
        at = uint32_t(index);
    }
    if (sound && sound->isStream)
    {
        // A stream has one read position: a new play takes it over.
        for (uint32_t i = 0; i < channels.size(); ++i)
            if (channels[i].state == ChannelSlot::kPlaying && channels[i].sound == sound)
                EndChannel(i);
        SeekStream(*sound, 0);
    }
    ChannelSlot& slot = channels[at];
    DSPNode* head = slot.head;
    DSPNode* source = slot.source;
    uint32_t generation = slot.generation;
    slot = ChannelSlot();
    slot.generation = generation;
    slot.head = head;
    slot.source = source;
    slot.state = ChannelSlot::kPlaying;
    slot.paused = paused;
    slot.sound = sound;
    slot.playedDSP = dsp;
    if (sound)
    {
        slot.frequency = sound->frequency;
        slot.volume = sound->defaultVolume;
        slot.pan = sound->defaultPan;
        slot.priority = sound->defaultPriority;
        slot.mode = sound->mode;
    }
    else
    {
        slot.frequency = float(sampleRate);
        slot.mode = kModeSoftware | kMode2D | kModeLoopNormal;
        dsp->playingChannels++;
    }
    slot.loop = (slot.mode & kModeLoopNormal) != 0;
    slot.is3D = (slot.mode & kMode3D) != 0 && !(slot.mode & kMode2D);
    Connect(source, head);
    SetChannelGroup(at, master);
    *out = HandleOf(at);
    return kOK;
}

void SystemState::EndChannel(uint32_t index)
{
    ChannelSlot& slot = channels[index];
    if (slot.state != ChannelSlot::kPlaying)
        return;
    slot.state = ChannelSlot::kEnding;
    // Units the caller added to the channel leave the chain with it.
    DSPNode* node = slot.head;
    std::vector<DSPNode*> chain;
    while (node)
    {
        chain.push_back(node);
        node = (node != slot.source && !node->inputs.empty()) ? node->inputs[0]->input : nullptr;
    }
    for (DSPNode* n : chain)
    {
        while (!n->inputs.empty())
            Disconnect(n->inputs.back());
        while (!n->outputs.empty())
            Disconnect(n->outputs.back());
    }
    if (slot.playedDSP)
    {
        slot.playedDSP->playingChannels--;
        slot.playedDSP = nullptr;
    }
    pendingEnds.push_back({index, slot.generation});
}

void SystemState::FreeChannel(uint32_t index)
{
    ChannelSlot& slot = channels[index];
    if (slot.state == ChannelSlot::kPlaying)
        EndChannel(index);
    DSPNode* head = slot.head;
    DSPNode* source = slot.source;
    uint32_t generation = slot.generation + 1;
    slot = ChannelSlot();
    slot.generation = generation == 0 ? 1 : generation;
    slot.head = head;
    slot.source = source;
}

void SystemState::StopChannelsOf(SoundState* sound)
{
    for (uint32_t i = 0; i < channels.size(); ++i)
        if (channels[i].sound == sound)
        {
            EndChannel(i);
            channels[i].sound = nullptr;
        }
}

bool SystemState::ReadFrame(ChannelSlot& slot, uint64_t frame, float* frameOut)
{
    if (slot.playedDSP)
    {
        DSPNode* dsp = slot.playedDSP;
        int count = dsp->description.channels > 0 ? dsp->description.channels : 2;
        // The unit generates whole DSP blocks; resampling takes frames from them as it needs.
        if (frame < slot.generatedStart || frame > slot.generatedStart + slot.generatedFrames + bufferLength)
        {
            slot.generatedStart = frame;
            slot.generatedFrames = 0;
            slot.generated.clear();
        }
        while (frame >= slot.generatedStart + slot.generatedFrames)
        {
            std::vector<float> input(size_t(bufferLength) * count, 0.0f);
            std::vector<float> block(size_t(bufferLength) * count, 0.0f);
            if (dsp->active && dsp->description.read)
            {
                RunReadCallback(dsp, input.data(), block.data(), bufferLength, count, count);
                // The channel may have been stopped or handed on while the read ran unlocked.
                if (slot.playedDSP != dsp)
                    return false;
            }
            // Keep the last frame for interpolation, drop older ones.
            if (slot.generatedFrames > 0)
            {
                std::vector<float> last(slot.generated.end() - count, slot.generated.end());
                slot.generatedStart += slot.generatedFrames - 1;
                slot.generated = std::move(last);
                slot.generatedFrames = 1;
            }
            slot.generated.insert(slot.generated.end(), block.begin(), block.end());
            slot.generatedFrames += bufferLength;
        }
        const float* src = slot.generated.data() + size_t(frame - slot.generatedStart) * count;
        std::copy(src, src + count, frameOut);
        return true;
    }
    SoundState* sound = slot.sound;
    if (!sound)
        return false;
    if (!sound->endless && sound->lengthFrames > 0)
    {
        if (frame >= sound->lengthFrames || frame > sound->loopEnd)
        {
            if (!slot.loop || sound->loopEnd < sound->loopStart)
                return false;
            uint64_t span = sound->loopEnd + 1 - sound->loopStart;
            frame = sound->loopStart + (frame - sound->loopStart) % span;
        }
    }
    if (!sound->isStream)
    {
        if (frame >= sound->lengthFrames)
            return false;
        int bytes = BytesPerSample(sound->format);
        const uint8_t* p = sound->data.data() + size_t(frame) * sound->channels * bytes;
        for (int c = 0; c < sound->channels; ++c)
            frameOut[c] = SampleToFloat(p + c * bytes, sound->format);
        return true;
    }
    if (!FillStreamCache(*sound, frame))
    {
        // A stream of unknown length loops by starting over.
        if (slot.loop && frame > 0 && sound->lengthFrames == 0)
        {
            SeekStream(*sound, 0);
            slot.position = 0.0;
            if (FillStreamCache(*sound, 0))
            {
                std::copy_n(sound->cache.data(), sound->channels, frameOut);
                return true;
            }
        }
        return false;
    }
    const float* src = sound->cache.data() + size_t(frame - sound->cacheStart) * sound->channels;
    std::copy(src, src + sound->channels, frameOut);
    return true;
}

void SystemState::RenderChannel(uint32_t index, float* out, unsigned int frames)
{
    ChannelSlot& slot = channels[index];
    if (slot.state != ChannelSlot::kPlaying)
        return;
    const uint32_t generation = slot.generation;
    int sourceChannels = slot.playedDSP
                             ? (slot.playedDSP->description.channels > 0 ? slot.playedDSP->description.channels : 2)
                             : (slot.sound ? slot.sound->channels : 0);
    if (sourceChannels <= 0)
        return;
    float gain = slot.mute ? 0.0f : slot.volume;
    float pan = slot.pan;
    if (slot.is3D)
    {
        Vector direction = Sub(slot.position3D, listenerPosition);
        Vector right = Cross(listenerUp, listenerForward);
        float length = Length(direction), rightLength = Length(right);
        float pan3D = (length > 0.0f && rightLength > 0.0f) ? Dot(direction, right) / (length * rightLength) : 0.0f;
        float level = std::clamp(slot.panLevel, 0.0f, 1.0f);
        pan = pan * (1.0f - level) + pan3D * level;
    }
    pan = std::clamp(pan, -1.0f, 1.0f);
    const float left = gain * (pan <= 0.0f ? 1.0f : 1.0f - pan);
    const float right = gain * (pan >= 0.0f ? 1.0f : 1.0f + pan);
    const double step = double(slot.frequency) * double(EffectivePitch(slot.group)) / double(sampleRate);
    float a[kMaxChannelsPerSound], b[kMaxChannelsPerSound];
    for (unsigned int f = 0; f < frames; ++f)
    {
        const uint64_t clock = dspClock + f;
        if (slot.delaySet[kDelayTypeDSPClockStart] && clock < slot.delay[kDelayTypeDSPClockStart])
            continue;
        if (slot.delaySet[kDelayTypeDSPClockEnd] && clock >= slot.delay[kDelayTypeDSPClockEnd])
        {
            finishedInBlock.push_back(index);
            return;
        }
        if (slot.delaySet[kDelayTypeDSPClockPause] && clock >= slot.delay[kDelayTypeDSPClockPause])
        {
            slot.paused = true;
            slot.delaySet[kDelayTypeDSPClockPause] = false;
        }
        if (slot.paused)
            continue;
        if (slot.position < 0.0)
        {
            // Reverse playback ran off the start.
            if (!slot.loop || !slot.sound || slot.sound->isStream)
            {
                finishedInBlock.push_back(index);
                return;
            }
            slot.position += double(slot.sound->loopEnd + 1 - slot.sound->loopStart);
        }
        const uint64_t i = uint64_t(slot.position);
        const float t = float(slot.position - double(i));
        if (!ReadFrame(slot, i, a))
        {
            if (slot.generation == generation && slot.state == ChannelSlot::kPlaying)
                finishedInBlock.push_back(index);
            return;
        }
        if (t > 0.0f && ReadFrame(slot, i + 1, b))
            for (int c = 0; c < sourceChannels; ++c)
                a[c] += (b[c] - a[c]) * t;
        float l = 0.0f, r = 0.0f;
        if (sourceChannels == 1)
            l = r = a[0];
        else
            for (int c = 0; c < sourceChannels; ++c)
                (c % 2 == 0 ? l : r) += a[c];
        out[size_t(f) * 2] += l * left;
        out[size_t(f) * 2 + 1] += r * right;
        slot.position += step;
        SoundState* sound = slot.sound;
        if (sound && slot.loop && !sound->endless && sound->lengthFrames > 0 &&
            slot.position >= double(sound->loopEnd + 1))
            slot.position -= double(sound->loopEnd + 1 - sound->loopStart);
    }
}

// ---------------------------------------------------------------------------------------------
// Mixing and the update

void SystemState::MixBlock(float* out, bool lockHeldOnce)
{
    ++tick;
    mixing = true;
    unlockAroundCallbacks = lockHeldOnce;
    int outChannels = 0;
    const float* mixed = Process(root, bufferLength, &outChannels);
    std::fill(out, out + size_t(bufferLength) * 2, 0.0f);
    MixInto(out, 2, mixed, outChannels, bufferLength, 1.0f);
    mixing = false;
    unlockAroundCallbacks = false;
    dspClock += bufferLength;
    std::vector<uint32_t> finished;
    finished.swap(finishedInBlock);
    for (uint32_t index : finished)
        EndChannel(index);
    FreeRetired();
}

Result SystemState::RunReadCallback(DSPNode* node, float* in, float* out, unsigned int frames, int inChannels,
                                    int outChannels)
{
    node->inCallback = true;
    const bool unlock = unlockAroundCallbacks;
    if (unlock)
        lock.unlock();
    Result result = node->description.read(node, in, out, frames, inChannels, outChannels);
    if (unlock)
        lock.lock();
    node->inCallback = false;
    return result;
}

void SystemState::FreeRetired()
{
    // Units released during their own read get their release callback now that it has returned.
    for (auto& node : retiredNodes)
        if (node->releasePending && !node->released && node->description.release)
        {
            node->released = true;
            node->description.release(node.get());
        }
    retiredNodes.clear();
    retiredConnections.clear();
    retiredGroups.clear();
    retiredSounds.clear();
}

void SystemState::StopAll()
{
    for (uint32_t i = 0; i < channels.size(); ++i)
        if (channels[i].state == ChannelSlot::kPlaying)
            EndChannel(i);
    channels.clear();
    pendingEnds.clear();
    pendingNotifications.clear();
    for (auto& node : nodes)
        if (node->kind == NodeKind::kCustom && node->description.release && !node->released)
        {
            node->released = true;
            node->description.release(node.get());
        }
    sounds.clear();
    groups.clear();
    connections.clear();
    nodes.clear();
    master = nullptr;
    root = nullptr;
    initialized = false;
}

void SystemState::DeliverCallbacks()
{
    // Called with the lock held once; it is let go around each callback so that a callback may
    // wait on its own locks without stalling the mixer.
    while (!pendingEnds.empty())
    {
        PendingCallback pending = pendingEnds.front();
        pendingEnds.erase(pendingEnds.begin());
        if (pending.index >= channels.size())
            continue;
        ChannelSlot& slot = channels[pending.index];
        if (slot.generation != pending.generation || slot.state != ChannelSlot::kEnding)
            continue;
        ChannelCallback callback = slot.callback;
        Channel handle = HandleOf(pending.index);
        if (callback)
        {
            lock.unlock();
            callback(handle, kChannelCallbackEnd, nullptr, nullptr);
            lock.lock();
        }
        if (pending.index < channels.size() && channels[pending.index].generation == pending.generation &&
            channels[pending.index].state == ChannelSlot::kEnding)
            FreeChannel(pending.index);
    }
    while (!pendingNotifications.empty())
    {
        auto notification = pendingNotifications.front();
        pendingNotifications.erase(pendingNotifications.begin());
        SystemCallback callback = systemCallback;
        if (callback)
        {
            lock.unlock();
            callback(this, SystemCallbackType(reinterpret_cast<intptr_t>(notification[0])), notification[1],
                     notification[2]);
            lock.lock();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// System

Result System::release()
{
    auto* state = StateOf(this);
    // The real-time mixer is stopped before the lock is taken: it may be waiting for the lock
    // after a read callback, and is joined here.
    state->StopOutput();
    {
        Lock guard(state->lock);
        state->StopAll();
    }
    delete state;
    return kOK;
}

Result System::setOutput(OutputType output)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    switch (output)
    {
    case kOutputAutoDetect:
    case kOutputNoSound:
    case kOutputPump:
    case kOutputWavWriter:
    case kOutputNullRealtime:
    case kOutputSDL: break;
    default: return kErrPlugin;
    }
    if (s->initialized)
        return kErrInvalidParam;
    s->outputType = output;
    return kOK;
}

Result System::getOutput(OutputType* output)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!output)
        return kErrInvalidParam;
    *output = s->outputType;
    return kOK;
}

Result System::getNumDrivers(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = 1; // every output has its one driver
    return kOK;
}

Result System::getDriverInfo(int id, char* name, int nameLength, Guid* guid)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (id != 0)
        return kErrInvalidParam;
    OutputType type = s->outputType == kOutputAutoDetect ? g_AutomaticOutput : s->outputType;
    const char* text = type == kOutputSDL ? "Desktop sound device"
                       : type == kOutputWavWriter ? "WAV file writer"
                       : type == kOutputNullRealtime ? "Null output"
                       : type == kOutputNoSound ? "No sound"
                                               : "Pump output";
    CopyText(name, std::min(nameLength, 64), text);
    if (guid)
    {
        // Stable per output, so a remembered driver is found again.
        *guid = Guid();
        guid->data1 = 0x56A0D100u + uint32_t(type);
        guid->data2 = 0x5644;
        guid->data3 = 0x4F56;
        guid->data4[7] = uint8_t(type);
    }
    return kOK;
}

Result System::getDriverCaps(int id, uint32_t* caps, int* outputRate, SpeakerMode* speakerMode)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (id != 0)
        return kErrInvalidParam;
    if (caps)
        *caps = kCapsNone;
    if (outputRate)
        *outputRate = 48000;
    if (speakerMode)
        *speakerMode = kSpeakerModeStereo;
    return kOK;
}

Result System::setDriver(int driver)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (driver < -1 || driver > 0)
        return kErrInvalidParam;
    s->driver = 0;
    return kOK;
}

Result System::getDriver(int* driver)
{
    if (!driver)
        return kErrInvalidParam;
    *driver = 0;
    return kOK;
}

Result System::setSpeakerMode(SpeakerMode mode)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (mode < kSpeakerModeMono || mode > kSpeakerModeMatrix)
        return kErrInvalidParam;
    s->speakerMode = mode; // every mode is mixed to stereo
    return kOK;
}

Result System::getSpeakerMode(SpeakerMode* mode)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!mode)
        return kErrInvalidParam;
    *mode = s->speakerMode;
    return kOK;
}

Result System::setSoftwareChannels(int count)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (count < 0 || count > 4096 || s->initialized)
        return kErrInvalidParam;
    s->softwareChannels = count;
    return kOK;
}

Result System::getSoftwareChannels(int* count)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!count)
        return kErrInvalidParam;
    *count = s->softwareChannels;
    return kOK;
}

Result System::setSoftwareFormat(int sampleRate, SoundFormat format, int numOutputChannels, int maxInputChannels,
                                 int resampleMethod, int)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (s->initialized || sampleRate < 8000 || sampleRate > 192000 || maxInputChannels < 0 ||
        maxInputChannels > 32 || numOutputChannels < 0)
        return kErrInvalidParam;
    s->sampleRate = sampleRate;
    s->softwareFormat = format == kFormatNone ? kFormatPCM16 : format;
    if (maxInputChannels > 0)
        s->maxInputChannels = maxInputChannels;
    s->resampleMethod = resampleMethod;
    return kOK;
}

Result System::getSoftwareFormat(int* sampleRate, SoundFormat* format, int* numOutputChannels,
                                 int* maxInputChannels, int* resampleMethod, int* bits)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (sampleRate)
        *sampleRate = s->sampleRate;
    if (format)
        *format = s->softwareFormat;
    if (numOutputChannels)
        *numOutputChannels = 2;
    if (maxInputChannels)
        *maxInputChannels = s->maxInputChannels;
    if (resampleMethod)
        *resampleMethod = s->resampleMethod;
    if (bits)
        *bits = BytesPerSample(s->softwareFormat) * 8;
    return kOK;
}

Result System::setDSPBufferSize(unsigned int bufferLength, int numBuffers)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (s->initialized || bufferLength < 16 || bufferLength > 16384 || numBuffers < 1 || numBuffers > 64)
        return kErrInvalidParam;
    s->bufferLength = bufferLength;
    s->numBuffers = numBuffers;
    return kOK;
}

Result System::getDSPBufferSize(unsigned int* bufferLength, int* numBuffers)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (bufferLength)
        *bufferLength = s->bufferLength;
    if (numBuffers)
        *numBuffers = s->numBuffers;
    return kOK;
}

Result System::setAdvancedSettings(const AdvancedSettings* settings) { return settings ? kOK : kErrInvalidParam; }

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, int)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    s->fileOpen = open;
    s->fileClose = close;
    s->fileRead = read;
    s->fileSeek = seek;
    return kOK;
}

Result System::setStreamBufferSize(unsigned int size, TimeUnit)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (size == 0)
        return kErrInvalidParam;
    s->streamBufferSize = size;
    return kOK;
}

Result System::setCallback(SystemCallback callback)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    s->systemCallback = callback;
    return kOK;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    s->rolloffCallback = callback; // kept; attenuation is the caller's
    return kOK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale))
        return kErrInvalidFloat;
    s->dopplerScale = dopplerScale;
    s->distanceFactor = distanceFactor;
    s->rolloffScale = rolloffScale;
    return kOK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (listener != 0)
        return kErrInvalidParam;
    if (position)
        s->listenerPosition = *position;
    if (velocity)
        s->listenerVelocity = *velocity;
    if (forward)
        s->listenerForward = *forward;
    if (up)
        s->listenerUp = *up;
    return kOK;
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (listener != 0)
        return kErrInvalidParam;
    if (position)
        *position = s->listenerPosition;
    if (velocity)
        *velocity = s->listenerVelocity;
    if (forward)
        *forward = s->listenerForward;
    if (up)
        *up = s->listenerUp;
    return kOK;
}

Result System::init(int maxChannels, uint32_t, void* extraDriverData)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (s->initialized || maxChannels < 1 || maxChannels > 4096)
        return kErrInvalidParam;
    s->extraDriverData = extraDriverData;
    s->channels.assign(size_t(maxChannels), ChannelSlot());
    s->root = s->NewNode(NodeKind::kOutput);
    for (uint32_t i = 0; i < s->channels.size(); ++i)
    {
        s->channels[i].head = s->NewNode(NodeKind::kChannelHead);
        s->channels[i].source = s->NewNode(NodeKind::kChannelSource);
        s->channels[i].head->channelIndex = i;
        s->channels[i].source->channelIndex = i;
    }
    s->master = s->NewGroup("master");
    s->Connect(s->master->head, s->root);
    s->dspClock = 0;
    s->initialized = true;
    Result result = s->StartOutput();
    if (result != kOK)
        s->StopAll();
    return result;
}

Result System::update()
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!s->initialized)
        return kErrInvalidParam;
    if (s->output && s->output->IsPump() && s->pumpClock)
    {
        double seconds = s->pumpClock(s->pumpClockContext);
        if (std::isfinite(seconds) && seconds > 0.0)
        {
            const uint64_t due = uint64_t(seconds * double(s->sampleRate));
            s->mixBuffer.resize(size_t(s->bufferLength) * 2);
            while (s->dspClock + s->bufferLength <= due)
            {
                s->MixBlock(s->mixBuffer.data());
                s->output->Write(s->mixBuffer.data(), s->bufferLength);
            }
        }
    }
    // Opens that finished become visible now.
    for (auto& sound : s->sounds)
        if (sound->openPending)
        {
            sound->openPending = false;
            sound->openState = sound->pendingOpenState;
        }
    s->DeliverCallbacks();
    return kOK;
}

Result System::close()
{
    auto* s = StateOf(this);
    // See release(): the real-time mixer is joined without holding the lock.
    s->StopOutput();
    Lock guard(s->lock);
    if (!s->initialized)
        return kOK;
    // Channels still playing end now; their owners hear of it before everything goes.
    for (uint32_t i = 0; i < s->channels.size(); ++i)
        if (s->channels[i].state == ChannelSlot::kPlaying)
            s->EndChannel(i);
    s->DeliverCallbacks();
    s->StopAll();
    return kOK;
}

Result System::getVersion(unsigned int* version)
{
    if (!version)
        return kErrInvalidParam;
    *version = kVersion;
    return kOK;
}

Result System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (hi)
        *hi = unsigned(s->dspClock >> 32);
    if (lo)
        *lo = unsigned(s->dspClock & 0xFFFFFFFFu);
    return kOK;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!group)
        return kErrInvalidParam;
    *group = s->master;
    return s->master ? kOK : kErrInvalidParam;
}

Result System::getChannelsPlaying(int* count)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!count)
        return kErrInvalidParam;
    *count = int(std::count_if(s->channels.begin(), s->channels.end(),
                               [](auto& c) { return c.state == ChannelSlot::kPlaying; }));
    return kOK;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!group)
        return kErrInvalidParam;
    *group = nullptr;
    if (!s->initialized)
        return kErrInvalidParam;
    GroupState* made = s->NewGroup(name);
    s->Reparent(made, s->master);
    *group = made;
    return kOK;
}

Result System::createSound(const char* name, Mode mode, CreateSoundInfo* info, Sound** sound)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    return s->CreateSoundInternal(name, mode, info, sound);
}

Result System::createStream(const char* name, Mode mode, CreateSoundInfo* info, Sound** sound)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    return s->CreateSoundInternal(name, mode | kModeCreateStream, info, sound);
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!description || !dsp || description->channels < 0 || description->channels > 32 ||
        description->numParameters < 0 || (description->numParameters > 0 && !description->paramDesc))
        return kErrInvalidParam;
    *dsp = nullptr;
    DSPNode* node = s->NewNode(NodeKind::kCustom);
    node->description = *description;
    node->description.name[sizeof(node->description.name) - 1] = 0;
    node->userData = description->userData;
    if (description->create)
    {
        Result result = description->create(node);
        if (result != kOK)
        {
            s->DestroyNode(node);
            return result;
        }
    }
    *dsp = node;
    return kOK;
}

Result System::createDSPByType(DSPType type, DSP** dsp)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!dsp)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (type <= kDSPTypeUnknown || type >= kDSPTypeCount)
        return kErrPlugin;
    DSPNode* node = s->NewNode(NodeKind::kBuiltin);
    node->builtinType = type;
    CopyText(node->description.name, sizeof(node->description.name), kBuiltinNames[type]);
    node->description.numParameters = 16;
    node->parameters.assign(16, 0.0f);
    *dsp = node;
    return kOK;
}

Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!channel)
        return kErrInvalidParam;
    *channel = Channel();
    if (!s->OwnsSound(sound))
        return kErrInvalidParam;
    return s->StartChannel(channelIndex, static_cast<SoundState*>(sound), nullptr, paused, channel);
}

Result System::playDSP(int channelIndex, DSP* dsp, bool paused, Channel* channel)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!channel)
        return kErrInvalidParam;
    *channel = Channel();
    if (!s->Owns(dsp) || static_cast<DSPNode*>(dsp)->kind != NodeKind::kCustom)
        return kErrInvalidParam;
    return s->StartChannel(channelIndex, nullptr, static_cast<DSPNode*>(dsp), paused, channel);
}

Result System::registerOutput(const OutputDescription* description, unsigned int* handle)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!description || !handle)
        return kErrInvalidParam;
    s->registeredOutputs.push_back(*description);
    *handle = unsigned(s->registeredOutputs.size());
    return kOK;
}

Result System::createOutputRecorder(unsigned int handle, void** recorder)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!recorder || handle == 0 || handle > s->registeredOutputs.size())
        return kErrInvalidParam;
    // A token only: nothing in this system records the mix.
    s->recorders.push_back(std::make_unique<int>(int(handle)));
    *recorder = s->recorders.back().get();
    return kOK;
}

Result System::releaseOutputRecorder(void* recorder)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    auto it = std::find_if(s->recorders.begin(), s->recorders.end(), [&](auto& r) { return r.get() == recorder; });
    if (it == s->recorders.end())
        return kErrInvalidHandle;
    s->recorders.erase(it);
    return kOK;
}

Result System::setUserData(void* userData)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    s->userData = userData;
    return kOK;
}

Result System::getUserData(void** userData)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!userData)
        return kErrInvalidParam;
    *userData = s->userData;
    return kOK;
}

Result System::setPumpClock(double (*seconds)(void*), void* context)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    s->pumpClock = seconds;
    s->pumpClockContext = context;
    return kOK;
}

Result System::setWavWriterPath(const char* path)
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    if (!path || s->initialized)
        return kErrInvalidParam;
    s->wavPath = path;
    return kOK;
}

Result System::injectDeviceListChanged()
{
    auto* s = StateOf(this);
    Lock guard(s->lock);
    s->pendingNotifications.push_back({reinterpret_cast<void*>(intptr_t(kSystemCallbackDeviceListChanged)), nullptr, nullptr});
    return kOK;
}

// ---------------------------------------------------------------------------------------------
// Channel group

#define GROUP_STATE()                                                                              \
    auto* g = static_cast<GroupState*>(this);                                                      \
    SystemState* s = g->system;                                                                    \
    Lock guard(s->lock)

Result ChannelGroup::release()
{
    GROUP_STATE();
    if (g == s->master)
        return kErrInvalidParam;
    s->DestroyGroup(g);
    return kOK;
}

Result ChannelGroup::setVolume(float volume)
{
    GROUP_STATE();
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    g->volume = volume;
    return kOK;
}

Result ChannelGroup::getVolume(float* volume)
{
    GROUP_STATE();
    if (!volume)
        return kErrInvalidParam;
    *volume = g->volume;
    return kOK;
}

Result ChannelGroup::setPitch(float pitch)
{
    GROUP_STATE();
    if (!std::isfinite(pitch))
        return kErrInvalidFloat;
    g->pitch = pitch;
    return kOK;
}

Result ChannelGroup::getPitch(float* pitch)
{
    GROUP_STATE();
    if (!pitch)
        return kErrInvalidParam;
    *pitch = g->pitch;
    return kOK;
}

Result ChannelGroup::setMute(bool mute)
{
    GROUP_STATE();
    g->mute = mute;
    return kOK;
}

Result ChannelGroup::getMute(bool* mute)
{
    GROUP_STATE();
    if (!mute)
        return kErrInvalidParam;
    *mute = g->mute;
    return kOK;
}

Result ChannelGroup::setAudibilityFactor(float factor)
{
    GROUP_STATE();
    if (!std::isfinite(factor))
        return kErrInvalidFloat;
    g->audibility = factor; // only voice virtualization would read it; never a gain
    return kOK;
}

Result ChannelGroup::getAudibilityFactor(float* factor)
{
    GROUP_STATE();
    if (!factor)
        return kErrInvalidParam;
    *factor = g->audibility;
    return kOK;
}

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    GROUP_STATE();
    if (!s->OwnsGroup(group) || group == s->master)
        return kErrInvalidParam;
    auto* child = static_cast<GroupState*>(group);
    for (GroupState* at = g; at; at = at->parent)
        if (at == child)
            return kErrInvalidParam; // would make a cycle
    s->Reparent(child, g);
    return kOK;
}

Result ChannelGroup::getNumGroups(int* count)
{
    GROUP_STATE();
    if (!count)
        return kErrInvalidParam;
    *count = int(g->children.size());
    return kOK;
}

Result ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GROUP_STATE();
    if (!group)
        return kErrInvalidParam;
    *group = nullptr;
    if (index < 0 || size_t(index) >= g->children.size())
        return kErrInvalidParam;
    *group = g->children[size_t(index)];
    return kOK;
}

Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    GROUP_STATE();
    if (!group)
        return kErrInvalidParam;
    *group = g->parent;
    return kOK;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    GROUP_STATE();
    if (!dsp)
        return kErrInvalidParam;
    *dsp = g->head;
    return kOK;
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    GROUP_STATE();
    if (!s->Owns(dsp))
        return kErrInvalidParam;
    auto* node = static_cast<DSPNode*>(dsp);
    if (node->kind != NodeKind::kCustom && node->kind != NodeKind::kBuiltin)
        return kErrInvalidParam;
    if (Reaches(node, g->head))
        return kErrInvalidParam;
    s->InsertBelow(g->head, node, reinterpret_cast<ConnectionState**>(connection));
    return kOK;
}

Result ChannelGroup::getNumChannels(int* count)
{
    GROUP_STATE();
    if (!count)
        return kErrInvalidParam;
    *count = int(std::count_if(s->channels.begin(), s->channels.end(),
                               [&](auto& c) { return c.state == ChannelSlot::kPlaying && c.group == g; }));
    return kOK;
}

Result ChannelGroup::getChannel(int index, Channel* channel)
{
    GROUP_STATE();
    if (!channel)
        return kErrInvalidParam;
    *channel = Channel();
    int seen = 0;
    for (uint32_t i = 0; i < s->channels.size(); ++i)
        if (s->channels[i].state == ChannelSlot::kPlaying && s->channels[i].group == g && seen++ == index)
        {
            *channel = s->HandleOf(i);
            return kOK;
        }
    return kErrInvalidParam;
}

Result ChannelGroup::getName(char* name, int nameLength)
{
    GROUP_STATE();
    CopyText(name, nameLength, g->name.c_str());
    return kOK;
}

Result ChannelGroup::getSystemObject(System** system)
{
    GROUP_STATE();
    if (!system)
        return kErrInvalidParam;
    *system = s;
    return kOK;
}

// ---------------------------------------------------------------------------------------------
// DSP unit and connection

#define NODE_STATE()                                                                               \
    auto* n = static_cast<DSPNode*>(this);                                                         \
    SystemState* s = n->system;                                                                    \
    Lock guard(s->lock)

Result DSP::release()
{
    NODE_STATE();
    if (n->kind != NodeKind::kCustom && n->kind != NodeKind::kBuiltin)
        return kErrInvalidParam;
    // Channels playing the unit end; then the unit leaves the graph and is never touched again.
    for (uint32_t i = 0; i < s->channels.size(); ++i)
        if (s->channels[i].state == ChannelSlot::kPlaying && s->channels[i].playedDSP == n)
            s->EndChannel(i);
    if (n->inCallback)
        n->releasePending = true; // the mixer calls release once the read has returned
    else if (n->kind == NodeKind::kCustom && n->description.release && !n->released)
    {
        n->released = true;
        n->description.release(n);
    }
    s->SpliceOut(n);
    s->DestroyNode(n);
    return kOK;
}

Result DSP::getSystemObject(System** system)
{
    NODE_STATE();
    if (!system)
        return kErrInvalidParam;
    *system = s;
    return kOK;
}

Result DSP::addInput(DSP* input, DSPConnection** connection)
{
    NODE_STATE();
    if (!s->Owns(input) || input == this)
        return kErrInvalidParam;
    auto* in = static_cast<DSPNode*>(input);
    if (Reaches(in, n))
        return kErrInvalidParam; // a cycle
    ConnectionState* made = s->Connect(in, n);
    if (connection)
        *connection = made;
    return kOK;
}

Result DSP::disconnectFrom(DSP* target)
{
    NODE_STATE();
    std::vector<ConnectionState*> all = n->inputs;
    all.insert(all.end(), n->outputs.begin(), n->outputs.end());
    for (ConnectionState* c : all)
        if (!target || c->input == target || c->output == target)
            s->Disconnect(c);
    return kOK;
}

Result DSP::disconnectAll(bool inputs, bool outputs)
{
    NODE_STATE();
    while (inputs && !n->inputs.empty())
        s->Disconnect(n->inputs.back());
    while (outputs && !n->outputs.empty())
        s->Disconnect(n->outputs.back());
    return kOK;
}

Result DSP::remove()
{
    NODE_STATE();
    s->SpliceOut(n);
    return kOK;
}

Result DSP::getNumInputs(int* count)
{
    NODE_STATE();
    if (!count)
        return kErrInvalidParam;
    *count = int(n->inputs.size());
    return kOK;
}

Result DSP::getNumOutputs(int* count)
{
    NODE_STATE();
    if (!count)
        return kErrInvalidParam;
    *count = int(n->outputs.size());
    return kOK;
}

Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    NODE_STATE();
    if (input)
        *input = nullptr;
    if (index < 0 || size_t(index) >= n->inputs.size())
        return kErrInvalidParam;
    if (input)
        *input = n->inputs[size_t(index)]->input;
    if (connection)
        *connection = n->inputs[size_t(index)];
    return kOK;
}

Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    NODE_STATE();
    if (output)
        *output = nullptr;
    if (index < 0 || size_t(index) >= n->outputs.size())
        return kErrInvalidParam;
    if (output)
        *output = n->outputs[size_t(index)]->output;
    if (connection)
        *connection = n->outputs[size_t(index)];
    return kOK;
}

Result DSP::setActive(bool active)
{
    NODE_STATE();
    n->active = active;
    return kOK;
}

Result DSP::getActive(bool* active)
{
    NODE_STATE();
    if (!active)
        return kErrInvalidParam;
    *active = n->active;
    return kOK;
}

Result DSP::setBypass(bool bypass)
{
    NODE_STATE();
    n->bypass = bypass;
    return kOK;
}

Result DSP::getBypass(bool* bypass)
{
    NODE_STATE();
    if (!bypass)
        return kErrInvalidParam;
    *bypass = n->bypass;
    return kOK;
}

Result DSP::setParameter(int index, float value)
{
    NODE_STATE();
    if (index < 0 || index >= n->description.numParameters)
        return kErrInvalidParam;
    if (n->kind == NodeKind::kBuiltin)
    {
        n->parameters[size_t(index)] = value;
        return kOK;
    }
    return n->description.setParameter ? n->description.setParameter(n, index, value) : kOK;
}

Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
{
    NODE_STATE();
    if (index < 0 || index >= n->description.numParameters)
        return kErrInvalidParam;
    float v = 0.0f;
    char text[32] = {};
    Result result = kOK;
    if (n->kind == NodeKind::kBuiltin)
        v = n->parameters[size_t(index)];
    else if (n->description.getParameter)
        result = n->description.getParameter(n, index, &v, text);
    text[sizeof(text) - 1] = 0;
    if (value)
        *value = v;
    CopyText(valueText, valueTextLength, text);
    return result;
}

Result DSP::getNumParameters(int* count)
{
    NODE_STATE();
    if (!count)
        return kErrInvalidParam;
    *count = n->description.numParameters;
    return kOK;
}

Result DSP::reset()
{
    NODE_STATE();
    return (n->kind == NodeKind::kCustom && n->description.reset) ? n->description.reset(n) : kOK;
}

Result DSP::getInfo(char* name, unsigned int* version, int* channels)
{
    NODE_STATE();
    const char* text = n->description.name;
    if (n->kind == NodeKind::kGroupHead || n->kind == NodeKind::kGroupTarget)
        text = "ChannelGroup";
    else if (n->kind == NodeKind::kChannelHead || n->kind == NodeKind::kChannelSource)
        text = "Channel";
    else if (n->kind == NodeKind::kOutput)
        text = "Output";
    CopyText(name, 32, text);
    if (version)
        *version = n->description.version;
    if (channels)
        *channels = n->description.channels;
    return kOK;
}

Result DSP::getType(DSPType* type)
{
    NODE_STATE();
    if (!type)
        return kErrInvalidParam;
    *type = n->builtinType;
    return kOK;
}

Result DSP::setUserData(void* userData)
{
    NODE_STATE();
    n->userData = userData;
    return kOK;
}

Result DSP::getUserData(void** userData)
{
    NODE_STATE();
    if (!userData)
        return kErrInvalidParam;
    *userData = n->userData;
    return kOK;
}

#define CONNECTION_STATE()                                                                         \
    auto* c = static_cast<ConnectionState*>(this);                                                 \
    Lock guard(c->output->system->lock)

Result DSPConnection::setMix(float volume)
{
    CONNECTION_STATE();
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    c->mix = volume;
    return kOK;
}

Result DSPConnection::getMix(float* volume)
{
    CONNECTION_STATE();
    if (!volume)
        return kErrInvalidParam;
    *volume = c->mix;
    return kOK;
}

Result DSPConnection::getInput(DSP** input)
{
    CONNECTION_STATE();
    if (!input)
        return kErrInvalidParam;
    *input = c->input;
    return kOK;
}

Result DSPConnection::getOutput(DSP** output)
{
    CONNECTION_STATE();
    if (!output)
        return kErrInvalidParam;
    *output = c->output;
    return kOK;
}

// ---------------------------------------------------------------------------------------------
// Channel. Setters on a channel that has ended but whose end callback is still due do nothing and
// succeed; every call on a channel whose slot was reused answers kErrInvalidHandle.

#define CHANNEL_SLOT()                                                                             \
    if (!m_System)                                                                                 \
        return kErrInvalidHandle;                                                                  \
    SystemState* s = StateOf(m_System);                                                            \
    Lock guard(s->lock);                                                                           \
    ChannelSlot* slot = s->Resolve(*this, true);                                                   \
    if (!slot)                                                                                     \
        return kErrInvalidHandle

#define CHANNEL_SETTER()                                                                           \
    CHANNEL_SLOT();                                                                                \
    if (slot->state != ChannelSlot::kPlaying)                                                      \
    return kOK

Result Channel::stop()
{
    CHANNEL_SETTER();
    s->EndChannel(m_Index);
    return kOK;
}

Result Channel::setPaused(bool paused)
{
    CHANNEL_SETTER();
    slot->paused = paused;
    return kOK;
}

Result Channel::getPaused(bool* paused)
{
    CHANNEL_SLOT();
    if (!paused)
        return kErrInvalidParam;
    *paused = slot->paused;
    return kOK;
}

Result Channel::setVolume(float volume)
{
    CHANNEL_SETTER();
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    slot->volume = volume;
    return kOK;
}

Result Channel::getVolume(float* volume)
{
    CHANNEL_SLOT();
    if (!volume)
        return kErrInvalidParam;
    *volume = slot->volume;
    return kOK;
}

Result Channel::setFrequency(float frequency)
{
    CHANNEL_SETTER();
    if (!std::isfinite(frequency))
        return kErrInvalidFloat;
    slot->frequency = frequency;
    return kOK;
}

Result Channel::getFrequency(float* frequency)
{
    CHANNEL_SLOT();
    if (!frequency)
        return kErrInvalidParam;
    *frequency = slot->frequency;
    return kOK;
}

Result Channel::setPan(float pan)
{
    CHANNEL_SETTER();
    if (!std::isfinite(pan))
        return kErrInvalidFloat;
    slot->pan = std::clamp(pan, -1.0f, 1.0f);
    return kOK;
}

Result Channel::setDelay(DelayType type, unsigned int delayHi, unsigned int delayLo)
{
    CHANNEL_SETTER();
    if (type < kDelayTypeDSPClockStart || type >= kDelayTypeMax)
        return kErrInvalidParam;
    slot->delay[type] = uint64_t(delayHi) << 32 | delayLo;
    slot->delaySet[type] = slot->delay[type] != 0;
    return kOK;
}

Result Channel::getDelay(DelayType type, unsigned int* delayHi, unsigned int* delayLo)
{
    CHANNEL_SLOT();
    if (type < kDelayTypeDSPClockStart || type >= kDelayTypeMax)
        return kErrInvalidParam;
    if (delayHi)
        *delayHi = unsigned(slot->delay[type] >> 32);
    if (delayLo)
        *delayLo = unsigned(slot->delay[type] & 0xFFFFFFFFu);
    return kOK;
}

Result Channel::setMute(bool mute)
{
    CHANNEL_SETTER();
    slot->mute = mute;
    return kOK;
}

Result Channel::getMute(bool* mute)
{
    CHANNEL_SLOT();
    if (!mute)
        return kErrInvalidParam;
    *mute = slot->mute;
    return kOK;
}

Result Channel::setPriority(int priority)
{
    CHANNEL_SETTER();
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    slot->priority = priority;
    return kOK;
}

Result Channel::getPriority(int* priority)
{
    CHANNEL_SLOT();
    if (!priority)
        return kErrInvalidParam;
    *priority = slot->priority;
    return kOK;
}

Result Channel::setPosition(unsigned int position, TimeUnit unit)
{
    CHANNEL_SETTER();
    uint64_t frame = position;
    SoundState* sound = slot->sound;
    if (sound)
    {
        if (unit == kTimeUnitMS)
            frame = uint64_t(double(position) * double(sound->frequency) / 1000.0);
        else if (unit == kTimeUnitPCMBytes)
        {
            int frameBytes = BytesPerSample(sound->format) * sound->channels;
            frame = frameBytes ? position / unsigned(frameBytes) : 0;
        }
        else if (unit != kTimeUnitPCM)
            return kErrInvalidParam;
        if (!sound->endless && sound->lengthFrames > 0 && frame >= sound->lengthFrames)
            return kErrInvalidParam;
        if (sound->isStream)
            s->SeekStream(*sound, frame);
    }
    else if (unit != kTimeUnitPCM)
        return kErrInvalidParam;
    slot->position = double(frame);
    return kOK;
}

Result Channel::getPosition(unsigned int* position, TimeUnit unit)
{
    CHANNEL_SLOT();
    if (!position)
        return kErrInvalidParam;
    uint64_t frame = uint64_t(std::max(0.0, slot->position));
    SoundState* sound = slot->sound;
    if (unit == kTimeUnitMS)
        frame = sound && sound->frequency > 0 ? uint64_t(double(frame) * 1000.0 / double(sound->frequency)) : 0;
    else if (unit == kTimeUnitPCMBytes)
        frame *= sound ? uint64_t(BytesPerSample(sound->format) * sound->channels) : 0;
    else if (unit != kTimeUnitPCM)
        return kErrInvalidParam;
    *position = unsigned(std::min<uint64_t>(frame, 0xFFFFFFFFu));
    return kOK;
}

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    CHANNEL_SETTER();
    if (!properties)
        return kErrInvalidParam;
    slot->reverb = *properties; // stored only: no reverb is processed
    return kOK;
}

Result Channel::getReverbProperties(ReverbChannelProperties* properties)
{
    CHANNEL_SLOT();
    if (!properties)
        return kErrInvalidParam;
    *properties = slot->reverb;
    return kOK;
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    CHANNEL_SETTER();
    if (!group)
        group = s->master;
    if (!s->OwnsGroup(group))
        return kErrInvalidParam;
    s->SetChannelGroup(m_Index, static_cast<GroupState*>(group));
    return kOK;
}

Result Channel::getChannelGroup(ChannelGroup** group)
{
    CHANNEL_SLOT();
    if (!group)
        return kErrInvalidParam;
    *group = slot->group;
    return kOK;
}

Result Channel::setCallback(ChannelCallback callback)
{
    CHANNEL_SETTER();
    slot->callback = callback;
    return kOK;
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    CHANNEL_SETTER();
    if (position)
        slot->position3D = *position;
    if (velocity)
        slot->velocity3D = *velocity;
    return kOK;
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    CHANNEL_SLOT();
    if (position)
        *position = slot->position3D;
    if (velocity)
        *velocity = slot->velocity3D;
    return kOK;
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_SETTER();
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance))
        return kErrInvalidFloat;
    if (minDistance < 0.0f || maxDistance < minDistance)
        return kErrInvalidParam;
    slot->minDistance = minDistance;
    slot->maxDistance = maxDistance;
    return kOK;
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    CHANNEL_SLOT();
    if (minDistance)
        *minDistance = slot->minDistance;
    if (maxDistance)
        *maxDistance = slot->maxDistance;
    return kOK;
}

Result Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    CHANNEL_SETTER();
    slot->coneInside = insideAngle;
    slot->coneOutside = outsideAngle;
    slot->coneOutsideVolume = outsideVolume;
    return kOK;
}

Result Channel::set3DConeOrientation(const Vector* orientation)
{
    CHANNEL_SETTER();
    if (!orientation)
        return kErrInvalidParam;
    slot->coneOrientation = *orientation;
    return kOK;
}

Result Channel::set3DSpread(float angle)
{
    CHANNEL_SETTER();
    if (!std::isfinite(angle) || angle < 0.0f || angle > 360.0f)
        return kErrInvalidParam;
    slot->spread = angle;
    return kOK;
}

Result Channel::set3DPanLevel(float level)
{
    CHANNEL_SETTER();
    if (!std::isfinite(level) || level < 0.0f || level > 1.0f)
        return kErrInvalidParam;
    slot->panLevel = level;
    return kOK;
}

Result Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    CHANNEL_SETTER();
    if (!s->Owns(dsp))
        return kErrInvalidParam;
    auto* node = static_cast<DSPNode*>(dsp);
    if ((node->kind != NodeKind::kCustom && node->kind != NodeKind::kBuiltin) || Reaches(node, slot->head))
        return kErrInvalidParam;
    s->InsertBelow(slot->head, node, reinterpret_cast<ConnectionState**>(connection));
    return kOK;
}

Result Channel::isPlaying(bool* playing)
{
    CHANNEL_SLOT();
    if (!playing)
        return kErrInvalidParam;
    *playing = slot->state == ChannelSlot::kPlaying;
    return kOK;
}

Result Channel::isVirtual(bool* isVirtual)
{
    CHANNEL_SLOT();
    if (!isVirtual)
        return kErrInvalidParam;
    *isVirtual = false;
    return kOK;
}

Result Channel::setMode(Mode mode)
{
    CHANNEL_SETTER();
    if (mode & kModeLoopOff)
        slot->loop = false;
    if (mode & kModeLoopNormal)
        slot->loop = true;
    if (mode & kMode2D)
        slot->is3D = false;
    if (mode & kMode3D)
        slot->is3D = true;
    slot->mode = (slot->mode & ~Mode(kModeLoopOff | kModeLoopNormal | kMode2D | kMode3D)) |
                 (slot->loop ? kModeLoopNormal : kModeLoopOff) | (slot->is3D ? kMode3D : kMode2D);
    return kOK;
}

Result Channel::getMode(Mode* mode)
{
    CHANNEL_SLOT();
    if (!mode)
        return kErrInvalidParam;
    *mode = slot->mode;
    return kOK;
}

Result Channel::setUserData(void* userData)
{
    CHANNEL_SLOT();
    slot->userData = userData;
    return kOK;
}

Result Channel::getUserData(void** userData)
{
    CHANNEL_SLOT();
    if (!userData)
        return kErrInvalidParam;
    *userData = slot->userData;
    return kOK;
}

Result Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_SLOT();
    if (!sound)
        return kErrInvalidParam;
    *sound = slot->sound;
    return kOK;
}

Result Channel::getIndex(int* index)
{
    CHANNEL_SLOT();
    if (!index)
        return kErrInvalidParam;
    *index = int(m_Index);
    return kOK;
}
} // namespace audio
