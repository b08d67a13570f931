#pragma once
// The platform's folders for documents and caches (the host layer's answer). The host sets them at
// start; until then they follow the desktop conventions: $XDG_DATA_HOME (or ~/.local/share) and
// $XDG_CACHE_HOME (or ~/.cache), each joined with "vivov3d". Null when no folder can be named.

// Computed once and kept; the next call asks again while the answer is null.
const char* GetDocumentsFolder();
const char* GetCachesFolder();
// Replaces the folders (null or empty: back to the default answer).
void SetDocumentsFolder(const char* path);
void SetCachesFolder(const char* path);
