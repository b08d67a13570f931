#pragma once
// Replaceable content of the play world. A content entry is an item of the loader's catalog; for
// every location but the built-in one, an entry's files are a folder named after the entry holding
// four fixed files. The loader knows where content lives, finds the installed entries there,
// downloads an entry file by file through the legacy download object, and deletes entries. The
// host scene's ContentSceneController shows the loaded entry's icon. Main thread only.

#include <cstdint>
#include <string>

#include "game/framework/core/Singletons.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Delegate.h"

namespace VivovEngine
{
class Coroutine;
class Sprite;
class SpriteRenderer;
} // namespace VivovEngine

namespace GamePeriphery
{
enum class ContentLocation : int32_t
{
    BuiltIn = 0,
    AppResources = 1,
    DataFolder = 2,
    PersistentFolder = 3,
};

enum class ContentBundleStatus : int32_t
{
    Done = 0,
    NoInternet = 1,
    Failed = 2,
    Busy = 3,
    AlreadyInstalled = 4,
    TimedOut = 5,
};
const char* ContentBundleStatusName(ContentBundleStatus status);

class ContentBundleEntry : public Managed::ManagedObject
{
public:
    Managed::String* name = nullptr;
    Managed::String* title = nullptr;
    VivovEngine::Sprite* icon = nullptr;
    Managed::String* sceneName = nullptr;

    static ContentBundleEntry* New(Managed::String* name, Managed::String* title, VivovEngine::Sprite* icon, Managed::String* sceneName);
};

// The host scene's component that shows the loaded entry.
class ContentSceneController : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    int32_t mode = 0;
    VivovEngine::SpriteRenderer* iconRenderer = nullptr;

    // Every controller under the active scene's roots, inactive ones included.
    static Managed::List<ContentSceneController*>* FindAllInActiveScene();
};

using ContentResultHandler = Managed::DelegateOf<void(ContentBundleStatus, Managed::String*)>;
using ContentProgressHandler = Managed::DelegateOf<void(float)>;

class ContentBundleLoader : public GameFramework::MonoSingleton<ContentBundleLoader>
{
public:
    using Super = GameFramework::MonoSingleton<ContentBundleLoader>;

    static constexpr const char* kDefaultFolderName = "Content";
    static constexpr const char* kDefaultBundleName = "Default";
    static constexpr const char* kDefaultBaseUrl = "https://content.example.org/bundles/";
    static constexpr const char* kDataSubfolder = "/Raw";
    static constexpr const char* kRequiredFiles[4] = {"scene.manifest", "scene.bundle", "assets.manifest", "assets.bundle"};

    ContentResultHandler* ResultReported = nullptr;
    ContentProgressHandler* ProgressChanged = nullptr;
    ContentLocation location = ContentLocation::BuiltIn;
    Managed::String* folderName = nullptr;
    Managed::String* defaultBundleName = nullptr;
    Managed::ArrayOf<ContentBundleEntry*> catalog{nullptr};
    Managed::String* baseUrl = nullptr;
    int32_t hostSceneIndex = 1;
    Managed::ArrayOf<Managed::String*> requiredFiles{nullptr};
    VivovEngine::Coroutine* downloadRoutine = nullptr;
    VivovEngine::Coroutine* loadRoutine = nullptr;
    Managed::String* basePath = nullptr;
    ContentBundleEntry* currentEntry = nullptr;
    bool loadLastOnStart = true;
    bool loadAfterDownload = false;
    float stallTimeout = 10.0f;
    Managed::List<ContentBundleEntry*>* installed = nullptr;

    // Keeps the object across scene loads, fills unset settings with their fixed texts, computes the
    // base path and finds the installed entries.
    void Awake();

    ContentLocation get_location() const { return location; }
    // The caller then calls Refresh itself.
    void set_location(ContentLocation value);
    void UpdateBasePath();
    void Refresh();
    ContentBundleEntry* FindInstalled(Managed::String* name);
    // Logs an error for an empty catalog.
    ContentBundleEntry* FindCatalogEntry(Managed::String* name);
    ContentBundleEntry* LookupCatalog(Managed::String* name);
    // Starts a download, or reports at once why not (no internet, installed, busy).
    void Download(Managed::String* name);
    // Removes the entry's folder and its installed entry; whether an entry was removed.
    bool Delete(Managed::String* name);
    void ApplyIcon(Managed::String* name);
    // A null or empty path means the base path.
    void EnsureFolder(Managed::String* path);
    void AddInstalled(Managed::String* name);
    void ReportResult(ContentBundleStatus status, Managed::String* name);
    void ReportProgress(float progress);

    static ContentSceneController* FindContentController(Managed::String* sceneName);
    // Every loader under the active scene's roots, inactive ones included.
    static Managed::List<ContentBundleLoader*>* FindAllInActiveScene();

    void add_ResultReported(ContentResultHandler* handler);
    void remove_ResultReported(ContentResultHandler* handler);
    void add_ProgressChanged(ContentProgressHandler* handler);
    void remove_ProgressChanged(ContentProgressHandler* handler);

    Managed::ScriptCoroutine DownloadRoutine(Managed::String* url, Managed::String* name);

private:
    void ApplyDefaults();
    std::string RequiredFile(int32_t index) const;
    int32_t RequiredFileCount() const;
};

void RegisterContentClasses(Managed::Image* image);
} // namespace GamePeriphery
