#include "game/serializer/objects/SaveTypeRegistry.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/HashPrimes.h"
#include "platform/managed/Metadata.h"

namespace
{
struct Table
{
    const SaveTypeRegistration* rows;
    size_t count;
};

struct Routines
{
    void (*setup)();
    void (*later)();
};

struct RegistryState
{
    std::vector<Table> tables;
    std::vector<Routines> routines;
    // Serializers stay alive for the process: entries point at them.
    std::vector<std::unique_ptr<ObjectSerializer>> serializers;
    std::vector<ObjectSerializer*> ordered;
    std::unordered_map<const void*, std::unique_ptr<SaveTypeEntry>> byType;
    std::unordered_map<int32_t, SaveTypeEntry*> byId;
    bool closed = false;
    bool built = false;
    std::thread builder;
    std::mutex builderLock;
};

RegistryState& State()
{
    static RegistryState* s_State = new RegistryState();
    return *s_State;
}

void LogClosed(const SaveType& type)
{
    LogString(("Save type registry is closed; not registering " + type.GetName()).c_str());
}

void AddEntry(RecordBodyWriter writer, RecordBodyReader reader, const SaveType& type)
{
    RegistryState& s = State();
    if (s.closed)
    {
        LogClosed(type);
        return;
    }
    if (type.IsNone())
        return;
    // An engine class this build does not register has no objects to save.
    if (const TypeRecord* native = type.GetNative())
        if (!HasTypeRegistry() || GetTypeRegistry().FindTypeByName(native->GetName()) != native)
            return;
    ObjectSerializer* serializer = SaveTypeRegistry::FindSerializer(type);
    const int32_t id = SaveTypeRegistry::GetTypeId(type);
    if (s.byType.count(type.GetKey()) != 0)
        return;   // the first registration of a type wins
    auto found = s.byId.find(id);
    if (found != s.byId.end())
    {
        // Two save names with one hash would load each other's records with the wrong reader.
        ErrorString(("Save type id collision: " + type.GetName() + " and " + found->second->type.GetName() +
                     " share the type id " + std::to_string(id) + "; the second is not saved")
                        .c_str());
        return;
    }
    auto entry = std::make_unique<SaveTypeEntry>();
    entry->writer = writer;
    entry->reader = reader;
    entry->serializer = serializer;
    entry->typeId = id;
    entry->type = type;
    s.byId.emplace(id, entry.get());
    s.byType.emplace(type.GetKey(), std::move(entry));
}

void Build()
{
    RegistryState& s = State();
    const auto started = std::chrono::steady_clock::now();
    s.closed = false;
    s.ordered.clear();
    for (const auto& serializer : s.serializers)
        s.ordered.push_back(serializer.get());
    std::stable_sort(s.ordered.begin(), s.ordered.end(),
                     [](const ObjectSerializer* a, const ObjectSerializer* b) { return a->Order() < b->Order(); });

    for (const Routines& r : s.routines)
        if (r.setup != nullptr)
            r.setup();

    for (const Table& table : s.tables)
    {
        for (size_t i = 0; i < table.count; ++i)
        {
            const SaveTypeRegistration& row = table.rows[i];
            const SaveType type = SaveTypeRegistry::FindType(row.assembly, row.fullName);
            if (type.IsNone())
            {
                ErrorString((std::string("Saved type not found: ") + row.assembly + " " + row.fullName).c_str());
                continue;
            }
            if (row.writer == nullptr && row.reader == nullptr)
                SaveTypeRegistry::Register(type);
            else if (row.writer == nullptr || row.reader == nullptr)
                ErrorString(("Saved type has only one half of its body pair: " + type.GetName()).c_str());
            else
                SaveTypeRegistry::RegisterPair(row.writer, row.reader, type);
        }
    }

    for (const Routines& r : s.routines)
        if (r.later != nullptr)
            r.later();

    s.closed = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    LogString(("Save type registry built in " + std::to_string(ms) + " ms").c_str());
}

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

const std::string kEnginePrefix = "VivovEngine.";
} // namespace

namespace SaveTypeRegistry
{
void AddTable(const SaveTypeRegistration* rows, size_t count)
{
    State().tables.push_back(Table{rows, count});
}

void AddObjectSerializer(std::unique_ptr<ObjectSerializer> serializer)
{
    State().serializers.push_back(std::move(serializer));
}

void AddRoutines(void (*setup)(), void (*later)())
{
    State().routines.push_back(Routines{setup, later});
}

void EnsureBuilt(bool wait)
{
    RegistryState& s = State();
    std::unique_lock<std::mutex> lock(s.builderLock);
    if (!s.built && !s.builder.joinable())
        s.builder = std::thread(&Build);
    if (wait && s.builder.joinable())
    {
        s.builder.join();
        s.built = true;
    }
}

bool IsBuilt()
{
    return State().closed;
}

const SaveTypeEntry* Get(const SaveType& type)
{
    auto& map = State().byType;
    auto it = map.find(type.GetKey());
    return it != map.end() ? it->second.get() : nullptr;
}

const SaveTypeEntry* GetById(int32_t typeId)
{
    auto& map = State().byId;
    auto it = map.find(typeId);
    return it != map.end() ? it->second : nullptr;
}

void RegisterPair(RecordBodyWriter writer, RecordBodyReader reader, const SaveType& type)
{
    AddEntry(writer, reader, type);
}

void Register(const SaveType& type)
{
    AddEntry(nullptr, nullptr, type);
}

ObjectSerializer* FindSerializer(const SaveType& type)
{
    for (ObjectSerializer* s : State().ordered)
        if (s->CanSerialize(type))
            return s;
    ErrorString(("No object serializer accepts the type " + type.GetName()).c_str());
    return nullptr;
}

std::string GetSaveName(const SaveType& type)
{
    if (const Managed::Class* klass = type.GetScript())
    {
        std::string assembly = klass->GetImage() != nullptr ? klass->GetImage()->GetName() : std::string();
        if (assembly.size() > 4 && assembly.compare(assembly.size() - 4, 4, ".dll") == 0)
            assembly.resize(assembly.size() - 4);
        return assembly + klass->GetFullName();
    }
    if (const TypeRecord* native = type.GetNative())
        return kEnginePrefix + native->GetModule() + "Module" + kEnginePrefix + native->GetName();
    return std::string();
}

int32_t GetTypeId(const SaveType& type)
{
    return TypeNameHash(Widen(GetSaveName(type)));
}

SaveType FindType(const char* assembly, const char* fullName)
{
    const std::string a = assembly;
    const std::string f = fullName;
    SaveType type;
    const bool engineAssembly = a.rfind(kEnginePrefix, 0) == 0 && a.size() > 6 && a.compare(a.size() - 6, 6, "Module") == 0;
    if (engineAssembly && f.rfind(kEnginePrefix, 0) == 0 && HasTypeRegistry())
        type = SaveType::Native(GetTypeRegistry().FindTypeByName(f.c_str() + kEnginePrefix.size()));
    if (type.IsNone())
    {
        if (const Managed::Image* image = Managed::OpenAssembly(a))
        {
            const size_t dot = f.rfind('.');
            const std::string ns = dot == std::string::npos ? std::string() : f.substr(0, dot);
            const std::string name = dot == std::string::npos ? f : f.substr(dot + 1);
            if (const Managed::Class* klass = image->FindClass(ns, name))
                type = SaveType::Script(klass);
        }
    }
    // The name must be the type's own save name, so that data written under it loads again.
    if (!type.IsNone() && GetSaveName(type) != a + f)
        return SaveType();
    return type;
}

void ResetForTests()
{
    RegistryState& s = State();
    {
        std::unique_lock<std::mutex> lock(s.builderLock);
        if (s.builder.joinable())
            s.builder.join();
    }
    s.tables.clear();
    s.routines.clear();
    s.byType.clear();
    s.byId.clear();
    s.ordered.clear();
    s.serializers.clear();
    s.closed = false;
    s.built = false;
}
} // namespace SaveTypeRegistry
