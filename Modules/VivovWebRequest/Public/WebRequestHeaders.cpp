#include "Modules/VivovWebRequest/Public/WebRequestHeaders.h"

#include <strings.h>

void WebRequestHeaders::Set(const std::string& name, const std::string& value, bool replace)
{
    for (auto& entry : m_Entries)
    {
        if (strcasecmp(entry.first.c_str(), name.c_str()) != 0)
            continue;
        if (replace)
            entry.second = value;
        else
            entry.second += "," + value;
        return;
    }
    m_Entries.emplace_back(name, value);
}

const std::string* WebRequestHeaders::Find(const std::string& name) const
{
    for (const auto& entry : m_Entries)
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0)
            return &entry.second;
    return nullptr;
}
