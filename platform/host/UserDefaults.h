#pragma once
// The application's user defaults: a typed dictionary (numbers with their type code, strings) kept
// in one file. Changes live in memory until Synchronize writes the whole dictionary to a temporary
// file beside the store and renames it over the store, so a crash never leaves a half-written file.
// Thread-safe: every operation takes the store's lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host
{
struct DefaultsValue
{
    enum Kind : uint8_t
    {
        kNumber,
        kString,
    };
    Kind kind = kNumber;
    // Numbers: the type code of the stored number: one of "cCiIsSlLqQ" for integers, 'f' for a
    // single-precision and 'd' for a double-precision float.
    char typeCode = 'q';
    int64_t integer = 0;
    double real = 0.0;
    std::string text;

    static DefaultsValue Integer(int64_t value, char typeCode = 'q');
    static DefaultsValue Float(float value);
    static DefaultsValue Double(double value);
    static DefaultsValue String(std::string value);
    bool IsInteger() const;
    bool IsFloat() const { return kind == kNumber && (typeCode == 'f' || typeCode == 'd'); }
    bool operator==(const DefaultsValue& other) const;
};

class UserDefaults
{
public:
    UserDefaults() = default;
    // Backed by path: the values stored there are read at once (see Open).
    explicit UserDefaults(std::string path) { Open(std::move(path)); }

    // Binds the store to a file and reads it. A missing file is an empty store; a damaged one is
    // reported on standard error, and the store starts from what could be read. False when the file
    // exists but could not be read completely.
    bool Open(std::string path);
    const std::string& GetPath() const { return m_Path; }

    std::optional<DefaultsValue> Get(const std::string& key) const;
    void Set(const std::string& key, DefaultsValue value);
    void Remove(const std::string& key);
    std::vector<std::string> Keys() const;
    void Clear();
    // Writes the store (temporary file, flush, rename). True when there is nothing to write, or it
    // was written; false (with a line on standard error) when it could not be.
    bool Synchronize();
    bool HasUnsavedChanges() const;

    // The text form of a dictionary and back (the file's content).
    static std::string Serialize(const std::unordered_map<std::string, DefaultsValue>& values);
    // False when the text is damaged; the entries read before the damage are kept.
    static bool Parse(const std::string& text, std::unordered_map<std::string, DefaultsValue>& values);

private:
    mutable std::mutex m_Mutex;
    std::string m_Path;
    std::unordered_map<std::string, DefaultsValue> m_Values;
    bool m_Dirty = false;
};

// The application's standard store (its file is chosen by the platform layer at start).
UserDefaults& StandardUserDefaults();
} // namespace host
