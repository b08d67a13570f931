#pragma once
// The internal calls of GameCenterPlatform and GcLeaderboard over the native Game Center service, the
// invoker that calls the script class's static methods by name, and the player-loop entry that
// delivers one queued result per frame.

namespace GameCenterBindings
{
// Enters the internal calls (after the bridge's table) and the player-loop entry.
void Register();
} // namespace GameCenterBindings
