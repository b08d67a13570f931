#pragma once
// The OpenGL ES device's state objects and its current render state. Blend, depth, stencil and
// raster states are interned: equal descriptions give the same object for the device's life, so a
// state setter tells by pointer whether anything needs doing.

#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "Runtime/GfxDevice/opengles/StateGLES.h"

// One ordered set of state objects keyed by their description's bytes.
template <typename Desc, typename State>
class InternedStatesGLES
{
public:
    template <typename Make>
    const State* Intern(const Desc& desc, Make make)
    {
        Key key;
        std::memcpy(key.data(), &desc, sizeof(Desc));
        auto found = m_States.find(key);
        if (found != m_States.end())
            return found->second.get();
        auto made = std::make_unique<State>(make(desc));
        const State* result = made.get();
        m_States.emplace(key, std::move(made));
        return result;
    }
    size_t Size() const { return m_States.size(); }

private:
    using Key = std::array<unsigned char, sizeof(Desc)>;
    std::map<Key, std::unique_ptr<State>> m_States;
};

struct DeviceStateGLES
{
    InternedStatesGLES<GfxBlendState, DeviceBlendStateGLES> blendStates;
    InternedStatesGLES<GfxDepthState, DeviceDepthStateGLES> depthStates;
    InternedStatesGLES<GfxStencilState, DeviceStencilStateGLES> stencilStates;
    InternedStatesGLES<GfxRasterState, DeviceRasterStateGLES> rasterStates;

    const DeviceBlendStateGLES* InternBlend(const GfxBlendState& desc);
    const DeviceDepthStateGLES* InternDepth(const GfxDepthState& desc);
    const DeviceStencilStateGLES* InternStencil(const GfxStencilState& desc);
    const DeviceRasterStateGLES* InternRaster(const GfxRasterState& desc);

    // Current states (null: unknown, the next setter applies everything).
    const DeviceBlendStateGLES* blend = nullptr;
    const DeviceDepthStateGLES* depth = nullptr;
    const DeviceStencilStateGLES* stencil = nullptr;
    int stencilReference = 0;
    const DeviceRasterStateGLES* raster = nullptr;

    // Writes off with GL_ALWAYS: the state of a target without depth buffer (and after a reset).
    const DeviceDepthStateGLES* defaultDepth = nullptr;
    // All write masks 0.
    const DeviceBlendStateGLES* noColorWrite = nullptr;
    // All channels written, no blending; stencil off; back faces culled.
    const DeviceBlendStateGLES* defaultBlend = nullptr;
    const DeviceStencilStateGLES* defaultStencil = nullptr;
    const DeviceRasterStateGLES* defaultRaster = nullptr;

    // Makes the special states above (once).
    void MakeDefaultStates();
};
