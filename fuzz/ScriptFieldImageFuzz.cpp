// fuzz-deps: vivov_script_serialization vivov_script_component_test_startup vivov_test_support
// Fuzz target for script fields' binary images: a level or asset file holds the fields of every
// script object in it, and the reader builds managed strings, arrays, lists and nested objects from
// counts and lengths in those bytes. Every byte sequence must read or be refused, never read outside
// the image or allocate from an unchecked count.

#include "fuzz/ScriptFieldImageFuzz.h"

#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/tests/startup/ScriptComponentTestStartup.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/scripting/ScriptFieldSerialization.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"

namespace
{
class FuzzInner : public Managed::ManagedObject
{
public:
    int32_t a = 0;
    Managed::String* s = nullptr;
};

struct FuzzPoint
{
    float x = 0;
    float y = 0;
};

class FuzzHolder : public EngineObjectWrapper
{
public:
    int32_t number = 0;
    bool flag = false;
    char16_t letter = 0;
    double ratio = 0;
    Managed::String* text = nullptr;
    Managed::ArrayOf<int32_t> ints = nullptr;
    Managed::List<int32_t>* list = nullptr;
    FuzzInner* inner = nullptr;
    Managed::ArrayOf<FuzzInner*> inners = nullptr;
    Managed::List<Managed::String*>* names = nullptr;
    FuzzPoint point;
};

const Managed::Class* InnerClass()
{
    static const Managed::Class* s_Class = [] {
        Managed::Image* image = Managed::CreateImage("Assembly-CSharp.dll");
        Managed::DefineValueType<FuzzPoint>(image, "Fuzz", "Point").Serializable().Field("x", &FuzzPoint::x).Field("y", &FuzzPoint::y);
        return Managed::DefineClass<FuzzInner>(image, "Fuzz", "Inner").Serializable().Field("a", &FuzzInner::a).Field("s", &FuzzInner::s).Get();
    }();
    return s_Class;
}

const Managed::Class* HolderClass()
{
    static const Managed::Class* s_Class = [] {
        InnerClass();
        Managed::Image* image = Managed::CreateImage("Assembly-CSharp.dll");
        Managed::ClassBuilder<FuzzHolder> b = Managed::DefineClass<FuzzHolder>(image, "Fuzz", "Holder");
        Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
        return b.Field("number", &FuzzHolder::number)
            .Field("flag", &FuzzHolder::flag)
            .Field("letter", &FuzzHolder::letter)
            .Field("ratio", &FuzzHolder::ratio)
            .Field("text", &FuzzHolder::text)
            .Field("ints", &FuzzHolder::ints)
            .Field("list", &FuzzHolder::list)
            .Field("inner", &FuzzHolder::inner)
            .Field("inners", &FuzzHolder::inners)
            .Field("names", &FuzzHolder::names)
            .Field("point", &FuzzHolder::point)
            .Get();
    }();
    return s_Class;
}

FuzzHolder* NewHolder()
{
    return static_cast<FuzzHolder*>(ScriptingObjectNew(HolderClass()));
}

bool ReadImage(FuzzHolder* holder, const uint8_t* data, size_t size)
{
    MemoryCacheReader reader(data, size);
    BinaryReadTransfer transfer(0);
    transfer.BeginReading(&reader, 0, size);
    TransferScriptFields(transfer, holder, HolderClass(), nullptr);
    const size_t end = transfer.FinishReading();
    return !transfer.DidReadFail() && end <= size;
}

std::string WriteImage(FuzzHolder* holder)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter writer(data);
    BinaryWriteTransfer transfer(0);
    transfer.BeginWriting(&writer);
    TransferScriptFields(transfer, holder, HolderClass(), nullptr);
    transfer.FinishWriting();
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}
} // namespace

void StartScriptFieldImageFuzz()
{
    static const bool s_Started = [] {
        StartScriptComponentTestEngine();
        Managed::InitializeRuntime();
        RegisterMonoScriptClasses();
        const char* argv[] = {"fuzz_ScriptFieldImageFuzz"};
        InitializeScriptingRuntime("", "", 1, argv);
        return true;
    }();
    (void)s_Started;
}

bool ScriptFieldImageFuzzOneInput(const uint8_t* data, size_t size)
{
    SetConsoleHook(QuietConsole);
    FuzzHolder* holder = NewHolder();
    const bool read = ReadImage(holder, data, size);
    // What was read writes back to an image that reads again.
    const std::string again = WriteImage(holder);
    if (!ReadImage(NewHolder(), reinterpret_cast<const uint8_t*>(again.data()), again.size()))
        std::abort();
    SetConsoleHook(nullptr);
    return read;
}

std::vector<std::string> BuildScriptFieldImageSamples()
{
    std::vector<std::string> samples;
    FuzzHolder* empty = NewHolder();
    samples.push_back(WriteImage(empty));
    FuzzHolder* h = NewHolder();
    h->number = -5;
    h->flag = true;
    h->letter = u'z';
    h->ratio = 0.125;
    h->text = Managed::String::New("h\xC3\xA9llo");
    h->ints = Managed::ArrayOf<int32_t>::New(3);
    h->ints->GetUnchecked(2) = -9;
    h->list = Managed::List<int32_t>::New(4);
    h->list->Add(11);
    h->inner = static_cast<FuzzInner*>(ScriptingObjectNew(InnerClass()));
    h->inners = Managed::ArrayOf<FuzzInner*>::New(2);
    h->names = Managed::List<Managed::String*>::New(2);
    h->names->Add(Managed::String::New("a"));
    h->point.y = 3.25f;
    samples.push_back(WriteImage(h));
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartScriptFieldImageFuzz();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptFieldImageFuzzOneInput(data, size);
    return 0;
}
#endif
