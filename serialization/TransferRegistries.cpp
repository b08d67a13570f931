// The converter registry and the allowed-name-conversion tables.
#include "serialization/TransferRegistries.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
typedef std::map<std::pair<std::string, std::string>, ConversionFunction> ConverterMap;

std::mutex s_RegistryMutex;
ConverterMap* s_Converters = nullptr;
bool s_StandardConvertersRegistered = false;

ConverterMap& Converters()
{
    if (s_Converters == nullptr)
        s_Converters = new ConverterMap();
    return *s_Converters;
}
} // namespace

class AllowedNameConversionTable
{
public:
    std::map<std::pair<std::string, std::string>, AllowedNameSet> entries;
};

void RegisterConverter(const char* storedType, const char* expectedType, ConversionFunction converter)
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    Converters()[std::make_pair(std::string(storedType), std::string(expectedType))] = converter;
}

ConversionFunction FindConverter(const char* storedType, const char* expectedType)
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    if (s_Converters == nullptr)
        return nullptr;
    auto it = s_Converters->find(std::make_pair(std::string(storedType), std::string(expectedType)));
    return it != s_Converters->end() ? it->second : nullptr;
}

void ClearConverters()
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    if (s_Converters != nullptr)
        s_Converters->clear();
    s_StandardConvertersRegistered = true;
}

bool AreStandardConvertersRegistered()
{
    return s_StandardConvertersRegistered;
}

void SetStandardConvertersRegistered(bool registered)
{
    s_StandardConvertersRegistered = registered;
}

AllowedNameConversionTable* GetAllowedNameConversions()
{
    // Created once and kept: readers look it up for every field they miss.
    static AllowedNameConversionTable* s_Table = new AllowedNameConversionTable();
    return s_Table;
}

AllowedNameConversionTable* CreateAllowedNameConversionTable()
{
    return new AllowedNameConversionTable();
}

void DestroyAllowedNameConversionTable(AllowedNameConversionTable* table)
{
    delete table;
}

void AddAllowedNameConversion(AllowedNameConversionTable* table, const char* typeName, const char* oldName, const char* newName)
{
    table->entries[std::make_pair(std::string(typeName), std::string(newName))].insert(oldName);
}

void RegisterAllowedNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    AllowedNameConversionTable* table = GetAllowedNameConversions();
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    AddAllowedNameConversion(table, typeName, oldName, newName);
}

void RegisterAllowedNameConversionForDerived(const char* baseTypeName, const char* oldName, const char* newName)
{
    if (!HasTypeRegistry())
        return;
    const TypeRecord* base = GetTypeRegistry().FindTypeByName(baseTypeName);
    if (base == nullptr)
        return;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(base, derived, true);
    for (const TypeRecord* t : derived)
        RegisterAllowedNameConversion(t->className, oldName, newName);
}

const AllowedNameSet* FindAllowedNameConversions(const AllowedNameConversionTable* table, const char* typeName,
                                                  const char* newName)
{
    if (table == nullptr || table->entries.empty())
        return nullptr;
    auto it = table->entries.find(std::make_pair(std::string(typeName), std::string(newName)));
    return it != table->entries.end() ? &it->second : nullptr;
}

void CleanupTransferRegistries()
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    delete s_Converters;
    s_Converters = nullptr;
    GetAllowedNameConversions()->entries.clear();
}

namespace
{
void InitializeTransferRegistries(void*)
{
    SetStandardConvertersRegistered(false);
    GetAllowedNameConversions();
}

void CleanupTransferRegistriesAtShutdown(void*)
{
    ClearConverters();
    GetAllowedNameConversions()->entries.clear();
}
} // namespace

void RegisterTransferRegistriesStaticInit()
{
    static StaticInitRecord s_Record;
    StaticInitCallbacks::Add(&s_Record, &InitializeTransferRegistries, &CleanupTransferRegistriesAtShutdown, 0, nullptr);
}
