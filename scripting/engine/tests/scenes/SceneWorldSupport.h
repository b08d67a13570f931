#pragma once
// A test world with the engine's scene manager, loading thread and object model under the engine
// API: scenes of a small build list (whose level files are empty, so every load gives an empty
// scene), frames that integrate finished loads, and a capture of the log.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestStartup.h"

// One captured entry (message and mode among others).
using SceneWorldLogEntry = TestLogEntry;

// Collects log entries while alive; console output is silenced meanwhile.
class SceneWorldLogCapture
{
public:
    SceneWorldLogCapture();
    ~SceneWorldLogCapture();
    size_t Count(const std::string& text) const;
    const std::vector<SceneWorldLogEntry>& Entries() const;
};

// One frame: the loading thread's finished work is integrated on the main thread.
void SceneWorldFrame();
// Frames until the predicate holds (at most the count given); true when it held.
template<class F>
bool SceneWorldFramesUntil(F&& done, int maxFrames = 500)
{
    for (int i = 0; i < maxFrames; ++i)
    {
        if (done())
            return true;
        SceneWorldFrame();
    }
    return done();
}

// The scenes of the build list: index 0 "Assets/Scenes/Main.vivov", 1 "Assets/Scenes/Forest.vivov",
// 2 "Assets/Scenes/Beach.vivov".
inline constexpr int kSceneWorldBuildScenes = 3;
