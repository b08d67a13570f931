#include "platform/crunch/CrunchKit.h"

namespace CrunchKit
{
namespace
{
// The unpacker context of the stand-in: nothing to keep.
int s_Context;

void* StubBegin(const void* data, uint32_t size)
{
    return data != nullptr && size != 0 ? &s_Context : nullptr;
}
bool StubInfo(const void*, uint32_t, TextureInfo*) { return false; }
bool StubLevel(void*, void**, uint32_t, uint32_t, uint32_t) { return false; }
bool StubEnd(void* context) { return context == &s_Context; }

const Functions kStub = {&StubBegin, &StubInfo, &StubLevel, &StubEnd};
const Functions* s_Functions = &kStub;
} // namespace

const Functions& GetFunctions() { return *s_Functions; }
void SetFunctions(const Functions* functions) { s_Functions = functions != nullptr ? functions : &kStub; }
} // namespace CrunchKit
