#pragma once
// Whether the depth buffer of the back buffer may be memoryless (its contents never stored): the
// player setting decides (1 always, 2 only until something reads the frame back), and the flag
// records that nothing has read it back since the last scene unload.

// The flag lives from start-up (true) to shut-down; every scene unload sets it back to true.
bool* GetMemorylessDepthFlag();
void SetMemorylessDepthFlag(bool* flag, bool value);
// The setting is 1, or it is 2 and the flag is true.
bool UseMemorylessDepth(const bool* flag);
bool IsMemorylessDepthForced();
// Creates the flag and its scene-unload registration (start-up list).
void RegisterMemorylessDepthStaticInit();
