#include "platform/host/HostScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host
{
namespace
{
bool ParseFrame(const std::string& word, uint32_t& out)
{
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 10));
    return true;
}

bool ParseInt(const std::string& word, int& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -1000000 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseCoordinate(const std::string& word, float& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e7)
        return false;
    out = static_cast<float>(v);
    return true;
}

int PhaseFromWord(const std::string& word)
{
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
    for (int i = 0; i < 5; ++i)
        if (word == kNames[i])
            return i;
    return -1;
}

bool LifecycleFromWord(const std::string& word, LifecycleEvent& out)
{
    struct Entry
    {
        const char* word;
        LifecycleEvent event;
    };
    static const Entry kEntries[] = {
        {"resign", LifecycleEvent::kWillResignActive},
        {"activate", LifecycleEvent::kDidBecomeActive},
        {"background", LifecycleEvent::kDidEnterBackground},
        {"foreground", LifecycleEvent::kWillEnterForeground},
        {"memory", LifecycleEvent::kMemoryWarning},
        {"terminate", LifecycleEvent::kWillTerminate},
    };
    for (const Entry& e : kEntries)
        if (word == e.word)
        {
            out = e.event;
            return true;
        }
    return false;
}
} // namespace

const char* TouchPhaseName(int phase)
{
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
    return phase >= 0 && phase < 5 ? kNames[phase] : "unknown";
}

bool ParseHostScript(const std::string& text, HostScript& script, std::vector<std::string>& errors)
{
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    bool ok = true;
    std::vector<ScriptedEvent> added;
    while (std::getline(lines, line))
    {
        ++lineNumber;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        if (words[0] == "frame")
            words.erase(words.begin());

        auto fail = [&](const char* reason) {
            errors.push_back("line " + std::to_string(lineNumber) + ": " + reason);
            ok = false;
        };
        ScriptedEvent e;
        if (words.empty() || !ParseFrame(words[0], e.frame))
        {
            fail("expected a frame number");
            continue;
        }
        if (words.size() < 2)
        {
            fail("expected a touch phase or a lifecycle event");
            continue;
        }
        int phase = PhaseFromWord(words[1]);
        if (phase >= 0)
        {
            if (words.size() != 5)
            {
                fail("a touch needs: frame, phase, id, x, y");
                continue;
            }
            e.kind = ScriptedEvent::kTouch;
            e.phase = phase;
            if (!ParseInt(words[2], e.touchId) || !ParseCoordinate(words[3], e.x) || !ParseCoordinate(words[4], e.y))
            {
                fail("bad touch id or position");
                continue;
            }
        }
        else if (LifecycleFromWord(words[1], e.lifecycle))
        {
            if (words.size() != 2)
            {
                fail("a lifecycle event takes no further values");
                continue;
            }
            e.kind = ScriptedEvent::kLifecycle;
        }
        else
        {
            fail("unknown event");
            continue;
        }
        added.push_back(e);
    }
    script.events.insert(script.events.end(), added.begin(), added.end());
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
    return ok;
}

bool LoadHostScript(const std::string& path, HostScript& script, std::vector<std::string>& errors)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        errors.push_back("cannot read " + path);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseHostScript(text.str(), script, errors);
}
} // namespace host
