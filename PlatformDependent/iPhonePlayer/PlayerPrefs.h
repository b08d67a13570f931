#pragma once
// The platform store under the scripts' PlayerPrefs: small typed key/value preferences kept in the
// application's user defaults. A key's "@" characters are stored as "_". The store keeps whatever
// was written last under a key; each getter answers only for a value of its own kind and gives the
// caller's default otherwise.

#include "Runtime/Utilities/CoreString.h"

namespace PlayerPrefs
{
// The file that keeps the preferences (the platform layer chooses it at start). Without a call, the
// first use opens "Preferences/PlayerPrefs.prefs" in the user Library folder.
bool OpenStore(const char* path);

bool SetInt(const core::string& key, int value);
bool SetFloat(const core::string& key, float value);
bool SetString(const core::string& key, const core::string& value);
int GetInt(const core::string& key, int defaultValue = 0);
float GetFloat(const core::string& key, float defaultValue = 0.0f);
core::string GetString(const core::string& key, const core::string& defaultValue = core::string());
bool HasKey(const core::string& key);
void DeleteKey(const core::string& key);
void DeleteAll();
// Writes the preferences to storage now; a failure is logged as an error. False when it failed.
bool Sync();

// The stored form of a key.
core::string TransformKey(const core::string& key);
} // namespace PlayerPrefs
