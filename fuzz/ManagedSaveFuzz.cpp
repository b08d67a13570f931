// fuzz-deps: vivov_game_serializer vivov_managed
// Fuzz target for the managed side of saves: the readers that build script strings, arrays and lists
// (of the element types the bare script runtime registers) from a save, which is outside input. Every byte sequence must read or be refused with
// SaveDataError; no count may allocate before it is checked against the bytes left.

#include "fuzz/ManagedSaveFuzz.h"

#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/ManagedSaveFields.h"
#include "game/serializer/SaveDataError.h"
#include "platform/managed/Runtime.h"

namespace
{
enum Field : int32_t
{
    kString, kStringArray, kStringList, kByteArray, kFloatList, kIntArray, kIntList, kLongArray,
    kDoubleList, kCharArray, kFieldCount
};

bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

void StartRuntime()
{
    static const bool s_Started = [] {
        Managed::InitializeRuntime();
        return true;
    }();
    (void)s_Started;
}

Managed::String* Str(const char16_t* text)
{
    return Managed::String::NewUTF16(std::u16string_view(text));
}
} // namespace

bool ManagedSaveFuzzOneInput(const uint8_t* data, size_t size)
{
    StartRuntime();
    if (size > 0x7FFFFFFF)
        return false;
    SetConsoleHook(QuietConsole);
    bool read = true;
    try
    {
        TaggedBinaryReader reader;
        reader.SetBuffer(data, size, static_cast<int32_t>(size));
        const int32_t end = reader.GetLength();
        while (reader.HasMore(end))
        {
            const int32_t tag = reader.ReadInt32();
            switch (static_cast<uint32_t>(tag) % (kFieldCount + 2))
            {
                case kString: ReadStringField(reader); break;
                case kStringArray: ReadStringArray(reader); break;
                case kStringList: ReadStringList(reader); break;
                case kByteArray: ReadByteArray(reader); break;
                case kFloatList: ReadFloatList(reader); break;
                case kIntArray: ReadIntArray(reader); break;
                case kIntList: ReadIntList(reader); break;
                case kLongArray: ReadLongArray(reader); break;
                case kDoubleList: ReadDoubleList(reader); break;
                case kCharArray: ReadCharArray(reader); break;
                default: reader.SkipField(); break; // a field this record does not know
            }
        }
    }
    catch (const SaveDataError&)
    {
        read = false;
    }
    SetConsoleHook(nullptr);
    return read;
}

std::vector<std::string> BuildManagedSaveSamples()
{
    StartRuntime();
    TaggedBinaryWriter w(0);
    WriteString(w, kString, Str(u"h\u00E9llo"));
    WriteString(w, kString, nullptr);
    auto strings = Managed::ArrayOf<Managed::String*>::New(3);
    strings->GetUnchecked(0) = Str(u"one");
    strings->GetUnchecked(2) = Str(u"three");
    WriteStringArray(w, kStringArray, strings);
    WriteStringArray(w, kStringArray, nullptr);
    auto* stringList = Managed::List<Managed::String*>::New(2);
    stringList->Add(Str(u"a"));
    stringList->Add(nullptr);
    WriteStringList(w, kStringList, stringList);
    auto bytes = Managed::ArrayOf<uint8_t>::New(5);
    bytes->GetUnchecked(4) = 0xFF;
    WriteByteArray(w, kByteArray, bytes);
    auto* floats = Managed::List<float>::New(2);
    floats->Add(-0.5f);
    WriteFloatList(w, kFloatList, floats);
    auto ints = Managed::ArrayOf<int32_t>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        ints->GetUnchecked(i) = i * 1000 - 1;
    WriteIntArray(w, kIntArray, ints);
    auto* intList = Managed::List<int32_t>::New(2);
    intList->Add(7);
    WriteIntList(w, kIntList, intList);
    auto longs = Managed::ArrayOf<int64_t>::New(2);
    longs->GetUnchecked(0) = INT64_MIN;
    WriteLongArray(w, kLongArray, longs);
    auto* doubles = Managed::List<double>::New(1);
    doubles->Add(1e300);
    WriteDoubleList(w, kDoubleList, doubles);
    WriteCharArray(w, kCharArray, Managed::ArrayOf<char16_t>::New(0));
    w.WriteInt(kFieldCount + 1, 5); // a field the reader steps over

    std::vector<std::string> samples;
    samples.emplace_back(reinterpret_cast<const char*>(w.GetBuffer()), static_cast<size_t>(w.GetLength()));
    TaggedBinaryWriter empty(0);
    WriteStringArray(empty, kStringArray, Managed::ArrayOf<Managed::String*>::New(0));
    samples.emplace_back(reinterpret_cast<const char*>(empty.GetBuffer()), static_cast<size_t>(empty.GetLength()));
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ManagedSaveFuzzOneInput(data, size);
    return 0;
}
#endif
