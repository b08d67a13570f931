#pragma once
// The UI package's script classes ("VivovEngine.UI.dll"): the UI component base, the event
// records, handler interfaces and dispatch, the event system, graphics and text, selectables and
// buttons. Registered once; callers that derive from these classes register them first.

namespace VivovEngine::UI
{
void RegisterUIPackageClasses();
}
