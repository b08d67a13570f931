#pragma once
// The two global tables the converting readers consult when stored data does not match the current
// layout: converters between basic types (TypeConverterRegistry) and old field names accepted for
// new ones (AllowedNameConversionTable).

#include <set>
#include <string>

class ConvertingReadTransfer;

// Reads the stored value at the converting read's open field, in its stored type, and stores it
// converted at `data`. Returns true when it stored a value.
typedef bool (*ConversionFunction)(void* data, ConvertingReadTransfer& transfer);

// (stored type name, expected type name) -> converter. Names are compared by content.
void RegisterConverter(const char* storedType, const char* expectedType, ConversionFunction converter);
ConversionFunction FindConverter(const char* storedType, const char* expectedType);
// Empties the registry and marks the standard converters as registered (shutdown).
void ClearConverters();
bool AreStandardConvertersRegistered();
void SetStandardConvertersRegistered(bool registered);

class AllowedNameConversionTable;
typedef std::set<std::string> AllowedNameSet;

// The process-wide table; created on first use.
AllowedNameConversionTable* GetAllowedNameConversions();
// Records that data stored under oldName is read into newName of typeName (names are copied).
void RegisterAllowedNameConversion(const char* typeName, const char* oldName, const char* newName);
// The same for every non-abstract class derived from the named base class.
void RegisterAllowedNameConversionForDerived(const char* baseTypeName, const char* oldName, const char* newName);
// The old names accepted for (typeName, newName), or null. A null table gives null.
const AllowedNameSet* FindAllowedNameConversions(const AllowedNameConversionTable* table, const char* typeName,
                                                  const char* newName);

// A table of its own (a transfer may carry one that is consulted before the global one).
AllowedNameConversionTable* CreateAllowedNameConversionTable();
void DestroyAllowedNameConversionTable(AllowedNameConversionTable* table);
void AddAllowedNameConversion(AllowedNameConversionTable* table, const char* typeName, const char* oldName, const char* newName);
// Frees the global tables (shutdown).
void CleanupTransferRegistries();
// Adds the start-up record whose clean-up empties both registries at shutdown (and marks the standard
// converters as registered, so nothing registers them again while shutting down).
void RegisterTransferRegistriesStaticInit();
