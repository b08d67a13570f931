#include "platform/host/NotificationCenter.h"

#include <algorithm>
#include <cstdlib>

namespace host
{
const PayloadDictionary* PayloadValue::AsDictionary() const
{
    const auto* d = std::get_if<std::shared_ptr<PayloadDictionary>>(&value);
    return d && *d ? d->get() : nullptr;
}

int64_t PayloadValue::AsInteger() const
{
    if (const auto* n = std::get_if<int64_t>(&value))
        return *n;
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? 1 : 0;
    if (const auto* t = std::get_if<std::string>(&value))
        return std::strtoll(t->c_str(), nullptr, 10);
    return 0;
}

bool PayloadValue::AsBool() const
{
    if (const auto* t = std::get_if<std::string>(&value))
    {
        size_t i = t->find_first_not_of(" \t+-0");
        if (i == std::string::npos)
            return false;
        char c = (*t)[i];
        return c == 'y' || c == 'Y' || c == 't' || c == 'T' || (c >= '1' && c <= '9');
    }
    return AsInteger() != 0;
}

uint64_t NotificationCenter::AddObserver(const std::string& name, Observer observer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    uint64_t token = m_NextToken++;
    m_Entries.push_back(Entry{token, name, std::move(observer)});
    return token;
}

void NotificationCenter::RemoveObserver(uint64_t token)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [token](const Entry& e) { return e.token == token; }),
                    m_Entries.end());
}

void NotificationCenter::Post(const Notification& notification)
{
    // Observers run outside the lock, so they may add or remove observers themselves.
    std::vector<Observer> observers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Entry& e : m_Entries)
            if (e.name.empty() || e.name == notification.name)
                observers.push_back(e.observer);
    }
    for (const Observer& o : observers)
        o(notification);
}

NotificationCenter& DefaultNotificationCenter()
{
    static NotificationCenter center;
    return center;
}
} // namespace host
