#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

namespace
{
struct CommandInfo
{
    const char* name;
    GfxCommandEnd end;
};
constexpr CommandInfo kCommandInfo[kGfxCommandCount] = {
#define VIVOV_GFX_COMMAND_INFO(code, name, end) {#name, GfxCommandEnd::end},
    VIVOV_GFX_COMMANDS(VIVOV_GFX_COMMAND_INFO)
#undef VIVOV_GFX_COMMAND_INFO
};
// The table lists every code once, in order.
#define VIVOV_GFX_COMMAND_CHECK(code, name, end) static_assert(code - kGfxCommandFirst >= 0 && code <= kGfxCommandLast);
VIVOV_GFX_COMMANDS(VIVOV_GFX_COMMAND_CHECK)
#undef VIVOV_GFX_COMMAND_CHECK
constexpr int kTableRows = 0
#define VIVOV_GFX_COMMAND_COUNT(code, name, end) +1
    VIVOV_GFX_COMMANDS(VIVOV_GFX_COMMAND_COUNT)
#undef VIVOV_GFX_COMMAND_COUNT
    ;
static_assert(kTableRows == kGfxCommandCount, "one row per code from 10001 to 10215");
} // namespace

const char* GetGfxCommandName(int32_t code)
{
    if (code < kGfxCommandFirst || code > kGfxCommandLast)
        return "";
    return kCommandInfo[code - kGfxCommandFirst].name;
}

GfxCommandEnd GetGfxCommandEnd(int32_t code)
{
    if (code < kGfxCommandFirst || code > kGfxCommandLast)
        return GfxCommandEnd::NotCommand;
    return kCommandInfo[code - kGfxCommandFirst].end;
}

void WriteDataBlock(ThreadedStreamBuffer& s, const void* data, uint32_t size, bool byReference)
{
    if (byReference)
    {
        WriteItem<const void*>(s, data);
        PublishCommands(s);
        return;
    }
    if (size > s.GetMaxPieceSize())
    {
        s.WriteChunked(data, size, false, 4, kGfxStreamPieceSize);
        return;
    }
    // Publish first so the reader can work on the earlier commands while the block is copied.
    PublishCommands(s);
    void* p = s.GetWritePointer(ThreadedStreamBuffer::PieceSize(size), 4);
    if (size != 0)
        std::memcpy(p, data, size);
    PublishCommands(s);
}
