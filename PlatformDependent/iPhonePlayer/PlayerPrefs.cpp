#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

#include <mutex>
#include <string>
#include <sys/stat.h>
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "platform/host/UserDefaults.h"

namespace
{
std::mutex& OpenMutex()
{
    static std::mutex m;
    return m;
}

host::UserDefaults& Store()
{
    host::UserDefaults& store = host::StandardUserDefaults();
    std::lock_guard<std::mutex> lock(OpenMutex());
    if (store.GetPath().empty())
    {
        if (const char* library = GetLibraryPathText())
        {
            std::string folder = std::string(library) + "/Preferences";
            ::mkdir(folder.c_str(), 0755);
            store.Open(folder + "/PlayerPrefs.prefs");
        }
    }
    return store;
}

std::string Key(const core::string& key)
{
    std::string k(key.c_str(), key.size());
    for (char& c : k)
        if (c == '@')
            c = '_';
    return k;
}
} // namespace

namespace PlayerPrefs
{
bool OpenStore(const char* path)
{
    std::lock_guard<std::mutex> lock(OpenMutex());
    return host::StandardUserDefaults().Open(path != nullptr ? path : "");
}

core::string TransformKey(const core::string& key)
{
    std::string k = Key(key);
    return core::string(k.c_str(), k.size());
}

bool SetInt(const core::string& key, int value)
{
    Store().Set(Key(key), host::DefaultsValue::Integer(static_cast<int64_t>(value), 'q'));
    return true;
}

bool SetFloat(const core::string& key, float value)
{
    Store().Set(Key(key), host::DefaultsValue::Float(value));
    return true;
}

bool SetString(const core::string& key, const core::string& value)
{
    Store().Set(Key(key), host::DefaultsValue::String(std::string(value.c_str(), value.size())));
    return true;
}

int GetInt(const core::string& key, int defaultValue)
{
    std::optional<host::DefaultsValue> v = Store().Get(Key(key));
    if (!v || !v->IsInteger())
        return defaultValue;
    // Beyond 32 bits the value is cut the way a narrowing conversion cuts it.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v->integer)));
}

float GetFloat(const core::string& key, float defaultValue)
{
    std::optional<host::DefaultsValue> v = Store().Get(Key(key));
    if (!v || !v->IsFloat())
        return defaultValue;
    return static_cast<float>(v->real);
}

core::string GetString(const core::string& key, const core::string& defaultValue)
{
    std::optional<host::DefaultsValue> v = Store().Get(Key(key));
    if (!v || v->kind != host::DefaultsValue::kString)
        return defaultValue;
    return core::string(v->text.c_str(), v->text.size());
}

bool HasKey(const core::string& key)
{
    return Store().Get(Key(key)).has_value();
}

void DeleteKey(const core::string& key)
{
    Store().Remove(Key(key));
}

void DeleteAll()
{
    host::UserDefaults& store = Store();
    for (const std::string& key : store.Keys())
        store.Remove(key);
}

bool Sync()
{
    host::UserDefaults& store = Store();
    if (store.Synchronize())
        return true;
    core::string message = FormatString("PlayerPrefs could not be saved to '%s'.", store.GetPath().c_str());
    ErrorString(message.c_str());
    return false;
}
} // namespace PlayerPrefs
