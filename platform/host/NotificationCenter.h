#pragma once
// An in-process notification centre: observers register for a name (or for every name) and receive
// each notification posted under it, on the posting thread, in registration order. Payloads are
// small dictionaries of texts, numbers, flags and nested dictionaries, standing in for the system's
// user-info dictionaries.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace host
{
struct PayloadValue;
using PayloadDictionary = std::map<std::string, PayloadValue>;

struct PayloadValue
{
    std::variant<std::string, int64_t, bool, std::shared_ptr<PayloadDictionary>> value;

    PayloadValue() = default;
    PayloadValue(std::string text) : value(std::move(text)) {}
    PayloadValue(const char* text) : value(std::string(text)) {}
    PayloadValue(int64_t number) : value(number) {}
    PayloadValue(int number) : value(static_cast<int64_t>(number)) {}
    PayloadValue(bool flag) : value(flag) {}
    PayloadValue(PayloadDictionary dictionary) : value(std::make_shared<PayloadDictionary>(std::move(dictionary))) {}

    const std::string* AsText() const { return std::get_if<std::string>(&value); }
    const PayloadDictionary* AsDictionary() const;
    // Numbers and flags as an integer; texts are read as decimal numbers (0 when they are not).
    int64_t AsInteger() const;
    // Flags, non-zero numbers, and texts starting with 'y', 'Y', 't', 'T' or a non-zero digit.
    bool AsBool() const;
};

struct Notification
{
    std::string name;
    const void* object = nullptr;
    PayloadDictionary userInfo;
};

class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification&)>;
    // An empty name observes every notification. Returns a token for RemoveObserver.
    uint64_t AddObserver(const std::string& name, Observer observer);
    void RemoveObserver(uint64_t token);
    void Post(const Notification& notification);

private:
    struct Entry
    {
        uint64_t token;
        std::string name;
        Observer observer;
    };
    std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
    uint64_t m_NextToken = 1;
};

NotificationCenter& DefaultNotificationCenter();
} // namespace host
