#pragma once
// A header list in arrival order whose names compare without ASCII case, and the record of one
// response of a request (status and headers).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class WebRequestHeaders
{
public:
    // With replace an existing entry takes the new value; without, repeats join with ",".
    void Set(const std::string& name, const std::string& value, bool replace);
    const std::string* Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return Find(name) != nullptr; }
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return m_Entries; }
    bool Empty() const { return m_Entries.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> m_Entries;
};

struct WebResponse
{
    int64_t status = 0;
    WebRequestHeaders headers;
};
