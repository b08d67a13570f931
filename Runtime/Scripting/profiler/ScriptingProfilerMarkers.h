#pragma once
// The profiler markers the scripting layer declares: the collector's "GC.Collect" and the profiler's
// start-up markers ("FrameTime", "Profiler.CollectGlobalStats", "Profiler.CollectAudioStats",
// "CollectGPUSamples"). They join the process-wide marker list when created; this player has no
// profiler, so they stay unregistered (ID -1) and are never sampled.

struct ProfilerMarkerDesc;

// Creates the markers once; later calls do nothing. Run by the player's start-up.
void CreateScriptingProfilerMarkers();

// Null before CreateScriptingProfilerMarkers.
const ProfilerMarkerDesc* GetGCCollectMarker();
