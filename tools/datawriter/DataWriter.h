#pragma once
// The data writer: turns a JSON description of an app folder into the engine's serialized files
// ("Data/globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets", ...)
// and a "boot.config".
//
// Source shape:
//   {
//     "engineVersion": "9.4.30f1",                 // written into every file (optional)
//     "bootConfig": { "key": "value", ... },       // optional; written as key=value lines
//     "bundleInfo": { "UISupportedInterfaceOrientations": ["UIInterfaceOrientationLandscapeLeft"],
//                     "UIStatusBarHidden": true, ... },  // optional; the app folder's "Info.plist"
//     "resources": [ { "path": "sharedassets0.resource",   // optional: generated sound files
//                      "tones": [ { "rate": 22050, "frames": 5512, "hz": 660, "volume": 0.5 } ] } ],
//     "files": [
//       { "path": "globalgamemanagers",
//         "objects": [
//           { "name": "build", "class": "BuildSettings", "id": 11,
//             "fields": { "scenes": ["Assets/Main.vivov"], "m_Version": "9.4.30f1" } },
//           { "name": "preload", "class": "PreloadData", "id": 1,
//             "layout": [["string", "m_Name"], ["PPtr[]", "m_Assets"]],
//             "fields": { "m_Assets": [{ "ref": "build" }] } } ] } ] }
//
// Objects of classes this build has are made by the engine and keep their defaults for every field
// the source does not name; their stored layout is the class's own. Classes without a native class
// here describe their fields with "layout" (types: bool, SInt8, UInt8, SInt16, UInt16, int,
// unsigned int, SInt64, UInt64, float, double, string, PPtr, and any of those followed by "[]" for a
// list). Field values are JSON numbers, booleans, strings, arrays, objects (nested structures by
// field name) and references {"ref": "<object name>"} to objects of any file; null is a null
// reference. Without an "id", a manager class takes its manager slot + 1, anything else the next
// free local ID of its file.
//
// A "Shader" object names its readable description with "shader" (a path relative to the source's
// folder, see tools/shaderpacker/ShaderDescription.h); the shader packer writes it with its compiled
// GLSL ES 3.0 programs.
//
// A "Font" object names a font file with "fontFile" (its bytes become the font's data, which a
// dynamic font draws its glyphs from) and may name the file's licence notice with "fontNotice",
// copied into the Data folder as "<object name> notice.txt".
//
// A script component ("MonoBehaviour") whose "m_Script" names a MonoScript object is laid out by
// that script's class (found by the script's "m_AssemblyName", "m_Namespace" and "m_ClassName"
// among the registered script classes): its script fields are set by name next to the component's
// own, with every kind a script may store (numbers, booleans, texts, enums, lists, nested
// serializable objects, curves and other engine values as objects of fields, references to objects
// and components). Each script gets its own type entry, named in the file's script references. A
// script component with a "layout" stores its script fields in that (older) layout instead.

#include <string>
#include <vector>

namespace datawriter
{
struct Result
{
    bool ok = false;
    std::string error;
    std::vector<std::string> writtenFiles;
};

// Must run once before writing: starts the parts of the engine the writer uses, and the script
// runtime with the game's script classes (registered by the given function, when there is one).
void InitializeEngineForWriting(void (*registerGameScripts)() = nullptr);

// The folder that relative files of the source (shader descriptions) are found in; "." by default.
void SetSourceFolder(const std::string& folder);

// Writes the app folder described by the JSON text into appFolder (its "Data" folder is created).
Result WriteAppFolder(const std::string& jsonText, const std::string& appFolder);

// Packs the files directly inside a Data folder (all but "boot.config") into its player data archive
// "data.vivov3d" (LZ4 blocks of 128 KiB) and removes the packed files, so that the player reads them
// from the archive.
Result PackDataFolder(const std::string& dataFolder);
} // namespace datawriter
