#include "Runtime/Utilities/BootConfig.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Key and value nodes come from the C library allocator: the store is filled before the engine's
// memory manager is set up. Each node holds its text, zero-terminated, behind the links.
struct BootConfigData::ValueNode
{
    ValueNode* next;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

struct BootConfigData::KeyNode
{
    KeyNode* next;
    ValueNode* values;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

namespace
{
    bool IsLineEnd(char c)
    {
        return c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
    }

    bool IsBlank(char c)
    {
        return c == ' ' || c == '\t';
    }

    // "-name": a dash and a character that is neither a decimal digit nor the terminator (a byte
    // outside ASCII counts as such a character).
    bool IsSwitchArgument(const char* arg)
    {
        return arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
    }

    bool KeyEquals(const char* stored, const char* key, size_t keyLength)
    {
        return StrNICmp(stored, key, keyLength) == 0 && stored[keyLength] == '\0';
    }

    void ReportOutOfMemory()
    {
        // Never names the key or value: they may be credentials.
        DebugStringToFile("Boot option could not be stored: out of memory.", "", __LINE__, kError);
    }
}

void BootConfigData::Clear()
{
    KeyNode* k = m_Head;
    while (k != nullptr)
    {
        ValueNode* v = k->values;
        while (v != nullptr)
        {
            ValueNode* nextValue = v->next;
            std::free(v);
            v = nextValue;
        }
        KeyNode* nextKey = k->next;
        std::free(k);
        k = nextKey;
    }
    m_Head = nullptr;
}

BootConfigData::KeyNode* BootConfigData::FindKey(const char* key) const
{
    const size_t length = std::strlen(key);
    for (KeyNode* k = m_Head; k != nullptr; k = k->next)
        if (KeyEquals(k->Text(), key, length))
            return k;
    return nullptr;
}

BootConfigData::KeyNode* BootConfigData::FindOrCreateKey(const char* key, size_t keyLength)
{
    for (KeyNode* k = m_Head; k != nullptr; k = k->next)
        if (KeyEquals(k->Text(), key, keyLength))
            return k;
    KeyNode* node = static_cast<KeyNode*>(std::malloc(sizeof(KeyNode) + keyLength + 1));
    if (node == nullptr)
    {
        ReportOutOfMemory();
        return nullptr;
    }
    node->next = m_Head;
    node->values = nullptr;
    std::memcpy(node->Text(), key, keyLength);
    node->Text()[keyLength] = '\0';
    m_Head = node;
    return node;
}

void BootConfigData::AddValue(KeyNode* node, const char* value, size_t valueLength)
{
    ValueNode* v = static_cast<ValueNode*>(std::malloc(sizeof(ValueNode) + valueLength + 1));
    if (v == nullptr)
    {
        ReportOutOfMemory();
        return;
    }
    v->next = nullptr;
    std::memcpy(v->Text(), value, valueLength);
    v->Text()[valueLength] = '\0';
    ValueNode** tail = &node->values;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = v;
}

void BootConfigData::AppendRange(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    KeyNode* node = FindOrCreateKey(key, keyLength);
    if (node != nullptr && value != nullptr)
        AddValue(node, value, valueLength);
}

bool BootConfigData::HasKey(const char* key) const
{
    return FindKey(key) != nullptr;
}

const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    KeyNode* k = FindKey(key);
    if (k == nullptr)
        return nullptr;
    ValueNode* v = k->values;
    for (size_t i = 0; v != nullptr && i < index; ++i)
        v = v->next;
    return v != nullptr ? v->Text() : nullptr;
}

size_t BootConfigData::GetValueCount(const char* key) const
{
    KeyNode* k = FindKey(key);
    size_t n = 0;
    for (ValueNode* v = k != nullptr ? k->values : nullptr; v != nullptr; v = v->next)
        ++n;
    return n;
}

void BootConfigData::Append(const char* key, const char* value)
{
    AppendRange(key, std::strlen(key), value, value != nullptr ? std::strlen(value) : 0);
}

void BootConfigData::Set(const char* key, const char* value)
{
    KeyNode* node = FindOrCreateKey(key, std::strlen(key));
    if (node == nullptr)
        return;
    ValueNode* v = node->values;
    while (v != nullptr)
    {
        ValueNode* next = v->next;
        std::free(v);
        v = next;
    }
    node->values = nullptr;
    if (value != nullptr)
        AddValue(node, value, std::strlen(value));
}

void BootConfigData::InitFromCommandLine(const char* const* args, size_t count)
{
    const char* key = "";
    for (size_t i = 0; i < count; ++i)
    {
        const char* arg = args[i];
        if (arg == nullptr)
            continue;
        if (IsSwitchArgument(arg))
        {
            key = arg + 1;
            Set(key, nullptr);
        }
        else
        {
            Append(key, arg);
        }
    }
}

void BootConfigData::Init(const char* const* args, size_t count, const char* text)
{
    Clear();
    const char* p = text != nullptr ? text : "";
    while (*p != '\0')
    {
        // Skip blanks and empty lines.
        while (*p != '\0' && (IsBlank(*p) || IsLineEnd(*p)))
            ++p;
        if (*p == '\0')
            break;

        // The key runs to '=' or the line end, without the blanks before it.
        const char* keyStart = p;
        while (*p != '=' && !IsLineEnd(*p))
            ++p;
        const char* keyEnd = p;
        while (keyEnd > keyStart && IsBlank(keyEnd[-1]))
            --keyEnd;
        const size_t keyLength = static_cast<size_t>(keyEnd - keyStart);

        if (*p != '=')
        {
            // A key without a value.
            if (keyLength != 0)
                AppendRange(keyStart, keyLength, nullptr, 0);
            if (*p == '\0')
                break;
            ++p;
            continue;
        }

        ++p; // '='
        while (IsBlank(*p))
            ++p;
        const char* valueStart = p;
        while (!IsLineEnd(*p))
            ++p;
        const char* valueEnd = p;
        while (valueEnd > valueStart && IsBlank(valueEnd[-1]))
            --valueEnd;
        AppendRange(keyStart, keyLength, valueStart, static_cast<size_t>(valueEnd - valueStart));
        if (*p == '\0')
            break;
        ++p;
    }
    InitFromCommandLine(args, count);
}

bool BootConfigData::LoadFile(const char* const* args, size_t count, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;

    // A file whose size cannot be found (or that is not a regular file) is reported and not read.
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
    {
        std::fclose(file);
        DebugStringToFile("The boot options file could not be read: its size cannot be determined.", "", __LINE__, kError);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);

    char stackBuffer[2000];
    char* buffer = stackBuffer;
    if (size + 1 > sizeof(stackBuffer))
    {
        buffer = static_cast<char*>(VIVOV_MALLOC_NULL(kMemTempAlloc, size + 1));
        if (buffer == nullptr)
        {
            std::fclose(file);
            DebugStringToFile("The boot options file could not be read: out of memory.", "", __LINE__, kError);
            return false;
        }
    }
    // The file may have shrunk since its size was taken: only the bytes read count.
    const size_t read = std::fread(buffer, 1, size, file);
    buffer[read] = '\0';
    std::fclose(file);

    Init(args, count, buffer);
    if (buffer != stackBuffer)
        VIVOV_FREE(kMemTempAlloc, buffer);
    return true;
}

BootConfigData& GetBootConfig()
{
    // Never destroyed: units may read boot options from static destructors.
    static BootConfigData* s_Store = new BootConfigData();
    return *s_Store;
}

bool LoadBootConfig(const char* const* args, size_t count, const char* pathFormat, ...)
{
    va_list list;
    va_start(list, pathFormat);
    const core::string path = VFormatString(pathFormat, list);
    va_end(list);
    return GetBootConfig().LoadFile(args, count, path.c_str());
}

void InitBootConfigFromCommandLine(const char* const* args, size_t count)
{
    GetBootConfig().Clear();
    GetBootConfig().InitFromCommandLine(args, count);
}

bool IsSecretBootKey(const char* key)
{
    static const char* const kSecretWords[] = {"apikey", "pubkey", "password", "secret", "token"};
    const size_t length = std::strlen(key);
    for (const char* word : kSecretWords)
    {
        const size_t wl = std::strlen(word);
        for (size_t i = 0; i + wl <= length; ++i)
            if (StrNICmp(key + i, word, wl) == 0)
                return true;
    }
    return false;
}

namespace BootConfigParsers
{
    bool ParseBool(const char* text, bool defaultValue)
    {
        if (text == nullptr || text[0] == '\0')
            return true;
        static const char* const kTrue[] = {"true", "yes", "1", "on"};
        static const char* const kFalse[] = {"false", "no", "0", "off"};
        for (const char* w : kTrue)
            if (StrICmp(text, w) == 0)
                return true;
        for (const char* w : kFalse)
            if (StrICmp(text, w) == 0)
                return false;
        return defaultValue;
    }

    int32_t ParseInt(const char* text, int32_t defaultValue)
    {
        int value = 0;
        if (text == nullptr || std::sscanf(text, "%d", &value) != 1)
            return defaultValue;
        return value;
    }

    uint32_t ParseUInt(const char* text, uint32_t defaultValue)
    {
        unsigned value = 0;
        if (text == nullptr || std::sscanf(text, "%u", &value) != 1)
            return defaultValue;
        return value;
    }
}
