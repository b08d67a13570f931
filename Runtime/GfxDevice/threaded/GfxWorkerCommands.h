#pragma once
// The worker's replay of one command: a table indexed by code - 10001, built from the command table.

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "Runtime/GfxDevice/threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

class GfxDeviceWorker;

// Reads the command's payload (its code already read) and replays it; true when it ends the stream.
bool RunWorkerCommand(int32_t code, GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);

// SetBackBufferSurfaces on the real device: the given surfaces (client records resolved) become the
// back buffer, whose real records the client's two back-buffer records then hold.
void ApplyBackBufferSurfaces(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth, ClientRenderSurface* colorRecord,
                             ClientRenderSurface* depthRecord);

// The stream form of a parameter: its value type without reference and top-level const.
template<typename P>
using GfxStreamType = std::remove_cv_t<std::remove_reference_t<P>>;

// Commands whose payload is the operation's arguments in order, each placed as its type says
// (writer: WriteMemberArgs; reader: ReplayMemberArgs, which resolves client handles).
template<typename R, typename... P, typename... A>
inline void WriteMemberArgs(R (GfxDevice::*)(P...), ThreadedStreamBuffer& s, const A&... args)
{
    static_assert(sizeof...(P) == sizeof...(A), "one argument per parameter");
    (WriteItem<GfxStreamType<P>>(s, static_cast<GfxStreamType<P>>(args)), ...);
}

template<typename R, typename... P>
inline void ReplayMemberArgs(R (GfxDevice::*method)(P...), GfxDevice& device, ThreadedStreamBuffer& s)
{
    // Braced initialisation reads the items left to right.
    std::tuple<GfxStreamType<P>...> args{ReadItem<GfxStreamType<P>>(s)...};
    std::apply([&](auto&... a) { (device.*method)(ResolveArg(a)...); }, args);
}

// The same call made directly on a device (the forwarding path of the client).
template<typename R, typename... P, typename... A>
inline void ForwardMemberArgs(R (GfxDevice::*method)(P...), GfxDevice& device, const A&... args)
{
    (device.*method)(ResolveArg(static_cast<GfxStreamType<P>>(args))...);
}
