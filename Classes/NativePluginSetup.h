#pragma once
// The player's set-up of the game's native plug-ins. Kept apart from their declarations, whose
// exported names repeat engine function names.

// The message bridge (installed by the player; without one messages are dropped).
using PluginMessageSender = void (*)(const char* objectName, const char* methodName, const char* message);
void SetPluginMessageSender(PluginMessageSender sender);
// The audio session's record permission: 0 undetermined, 1 denied (the default: this host asks
// nobody, so no microphone is used unless the user's configuration grants it), 2 granted.
void SetMicrophoneRecordPermission(int permission);
// The exported function of a plug-in name, null when there is none (the native-call binding).
void* FindNativePluginFunction(const char* name);
