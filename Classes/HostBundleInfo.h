#pragma once
// The bundle's information values as the host hands them over at start (on a phone they come from
// the bundle's information list). The view layer reads its status-bar and loading-indicator keys
// from here; every value set is also given to the engine's bundle record.

#include <string>
#include <vector>

// A null value removes the key.
void SetHostBundleInfoValue(const char* key, const char* value);
// False when the bundle has no such key.
bool HostBundleInfoValue(const char* key, std::string* out);
// A yes/no value: "YES", "true" or "1" and "NO", "false" or "0". Absent keys and other texts (the
// latter logged) give fallback.
bool HostBundleInfoBool(const char* key, bool fallback);
// A whole number; absent keys and texts that are no number (logged) give fallback.
int HostBundleInfoInt(const char* key, int fallback);
// A list of texts ("UISupportedInterfaceOrientations"); an empty list removes the key. Lists are not
// part of the engine's bundle record.
void SetHostBundleInfoList(const char* key, std::vector<std::string> items);
// False when the bundle has no such list.
bool HostBundleInfoList(const char* key, std::vector<std::string>* out);
void ResetHostBundleInfo();

// Reads the application folder's "Info.plist" into the values above. No file: nothing is set and
// the result is true. A damaged file is reported on standard error, nothing is set and the result is
// false; the player runs on with its defaults.
bool LoadHostBundleInfo(const std::string& appFolder);
