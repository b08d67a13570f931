#pragma once
// The boot options: a key store filled from the text file "boot.config" (key=value lines) and then
// from the command line, which overrides the file. Units read typed values through
// BootConfigParameter objects declared with a key and a default.
//
// Keys compare ASCII-case-insensitively; each key keeps its values in the order they were given.
// Values may be secrets (API keys): the store never logs keys or values, and code that prints boot
// options must skip the keys IsSecretBootKey names.
//
// The "http-filesystem-*" options, which would route file access to a web server, are not read by
// this system: they are ignored wherever they appear.

#include <cstddef>
#include <cstdint>

class BootConfigData
{
public:
    BootConfigData() = default;
    ~BootConfigData() { Clear(); }
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    void Clear();
    bool HasKey(const char* key) const;
    // The index-th value of key (0 = first), or null when the key is absent or has fewer values.
    const char* GetValue(const char* key, size_t index = 0) const;
    size_t GetValueCount(const char* key) const;
    // Creates the key when missing; adds value (when not null) after the key's other values.
    void Append(const char* key, const char* value);
    // Creates the key when missing, drops its values and adds value when not null.
    void Set(const char* key, const char* value);

    // Parses command-line arguments into the store without clearing it: "-name" starts a key (and
    // drops the values the file gave it), other arguments are values of the current key; values before
    // the first switch belong to the empty key.
    void InitFromCommandLine(const char* const* args, size_t count);
    // Clears the store, parses the boot text, then the command-line arguments.
    void Init(const char* const* args, size_t count, const char* text);
    // Reads the file whole and calls Init with its text. False, with the store untouched, when the
    // file cannot be opened or its size cannot be determined (the latter is logged as an error).
    bool LoadFile(const char* const* args, size_t count, const char* path);

private:
    struct ValueNode;
    struct KeyNode;
    KeyNode* FindKey(const char* key) const;
    KeyNode* FindOrCreateKey(const char* key, size_t keyLength);
    void AddValue(KeyNode* node, const char* value, size_t valueLength);
    void AppendRange(const char* key, size_t keyLength, const char* value, size_t valueLength);

    KeyNode* m_Head = nullptr;
};

// The global store.
BootConfigData& GetBootConfig();
// Formats the path ("%s/%s/%s" with folder, "Data", "boot.config") and loads it into the global store.
bool LoadBootConfig(const char* const* args, size_t count, const char* pathFormat, ...) __attribute__((format(printf, 3, 4)));
// Clears the global store and fills it from the arguments alone.
void InitBootConfigFromCommandLine(const char* const* args, size_t count);

// True for keys whose values are credentials and must never reach a log.
bool IsSecretBootKey(const char* key);

// ---- typed parameters ---------------------------------------------------------------------------

namespace BootConfigParsers
{
    bool ParseBool(const char* text, bool defaultValue);
    int32_t ParseInt(const char* text, int32_t defaultValue);
    uint32_t ParseUInt(const char* text, uint32_t defaultValue);
}

template<typename T>
class BootConfigParameter
{
public:
    BootConfigParameter(const char* key, T defaultValue, BootConfigData* store = nullptr)
        : m_Store(store), m_Key(key), m_Default(defaultValue) {}

    // The default when the key is absent, else the parsed index-th value.
    T operator[](size_t index) const
    {
        const BootConfigData& store = m_Store != nullptr ? *m_Store : GetBootConfig();
        if (!store.HasKey(m_Key))
            return m_Default;
        return Parse(store.GetValue(m_Key, index));
    }
    T Get(size_t index = 0) const { return (*this)[index]; }
    const char* GetKey() const { return m_Key; }

private:
    T Parse(const char* text) const;

    BootConfigData* m_Store;
    const char* m_Key;
    T m_Default;
};

template<> inline bool BootConfigParameter<bool>::Parse(const char* text) const { return BootConfigParsers::ParseBool(text, m_Default); }
template<> inline int32_t BootConfigParameter<int32_t>::Parse(const char* text) const { return BootConfigParsers::ParseInt(text, m_Default); }
template<> inline uint32_t BootConfigParameter<uint32_t>::Parse(const char* text) const { return BootConfigParsers::ParseUInt(text, m_Default); }
// Text parameters answer the value itself; an absent value is null, not the default.
template<> inline const char* BootConfigParameter<const char*>::Parse(const char* text) const { return text; }
