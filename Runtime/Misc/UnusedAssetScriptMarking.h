#pragma once
// The script side of the unused-asset collection: engine objects that script objects reference
// count as used. A script behaviour with a managed instance is walked through its instance's
// managed graph (every field, serialized or not), and the static fields of the script classes are
// scanned once per collection; each engine object wrapper found there marks its object.

// Installs the script-behaviour walk and the static-field roots with the collection (player start-up).
void InstallUnusedAssetScriptMarking();
