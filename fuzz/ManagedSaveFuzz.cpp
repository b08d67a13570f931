// fuzz-deps: vivov_game_serializer vivov_managed
// Fuzz target for the managed side of saves: the readers that build script strings, arrays and lists
// from a save, which is outside input. Every byte sequence must read or be refused with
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
    kString, kStringArray, kStringList, kDecimalArray, kDecimalList, kIntArray, kIntList, kVector3Array,
    kDoubleList, kColor32Array, kFieldCount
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
                case kDecimalArray: ReadDecimalArray(reader); break;
                case kDecimalList: ReadDecimalList(reader); break;
                case kIntArray: ReadIntArray(reader); break;
                case kIntList: ReadIntList(reader); break;
                case kVector3Array: ReadVector3Array(reader); break;
                case kDoubleList: ReadDoubleList(reader); break;
                case kColor32Array: ReadColor32Array(reader); break;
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
    auto* strings = Managed::ArrayOf<Managed::String*>::New(3);
    strings->GetUnchecked(0) = Str(u"one");
    strings->GetUnchecked(2) = Str(u"three");
    WriteStringArray(w, kStringArray, strings);
    WriteStringArray(w, kStringArray, nullptr);
    auto* stringList = Managed::List<Managed::String*>::New(2);
    stringList->Add(Str(u"a"));
    stringList->Add(nullptr);
    WriteStringList(w, kStringList, stringList);
    auto* decimals = Managed::ArrayOf<SaveDecimal>::New(2);
    decimals->GetUnchecked(1) = SaveDecimal{1, 2, 3, 0x00030000};
    WriteDecimalArray(w, kDecimalArray, decimals);
    auto* decimalList = Managed::List<SaveDecimal>::New(1);
    decimalList->Add(SaveDecimal{5, 0, 0, 0});
    WriteDecimalList(w, kDecimalList, decimalList);
    auto* ints = Managed::ArrayOf<int32_t>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        ints->GetUnchecked(i) = i * 1000 - 1;
    WriteIntArray(w, kIntArray, ints);
    auto* intList = Managed::List<int32_t>::New(2);
    intList->Add(7);
    WriteIntList(w, kIntList, intList);
    auto* vectors = Managed::ArrayOf<Vector3f>::New(2);
    vectors->GetUnchecked(0) = Vector3f(1, 2, 3);
    WriteVector3Array(w, kVector3Array, vectors);
    auto* doubles = Managed::List<double>::New(1);
    doubles->Add(1e300);
    WriteDoubleList(w, kDoubleList, doubles);
    WriteColor32Array(w, kColor32Array, Managed::ArrayOf<SaveColor32>::New(0));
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
