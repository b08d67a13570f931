#include "game/periphery/content/ContentBundleLoader.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"
#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/core/HierarchyUtils.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Sprite.h"

using Managed::String;

namespace GamePeriphery
{
namespace fs = std::filesystem;

namespace
{
std::string Text(const String* s)
{
    return Managed::ToUTF8(s);
}

bool IsEmpty(const String* s)
{
    return s == nullptr || s->GetLength() == 0;
}
} // namespace

const char* ContentBundleStatusName(ContentBundleStatus status)
{
    switch (status)
    {
        case ContentBundleStatus::Done: return "Done";
        case ContentBundleStatus::NoInternet: return "NoInternet";
        case ContentBundleStatus::Failed: return "Failed";
        case ContentBundleStatus::Busy: return "Busy";
        case ContentBundleStatus::AlreadyInstalled: return "AlreadyInstalled";
        case ContentBundleStatus::TimedOut: return "TimedOut";
    }
    return "Unknown";
}

ContentBundleEntry* ContentBundleEntry::New(String* name, String* title, VivovEngine::Sprite* icon, String* sceneName)
{
    auto* e = Managed::New<ContentBundleEntry>();
    e->name = name;
    e->title = title;
    e->icon = icon;
    e->sceneName = sceneName;
    return e;
}

Managed::List<ContentSceneController*>* ContentSceneController::FindAllInActiveScene()
{
    return GameFramework::SceneUtils::FindAllInActiveScene<ContentSceneController>();
}

Managed::List<ContentBundleLoader*>* ContentBundleLoader::FindAllInActiveScene()
{
    return GameFramework::SceneUtils::FindAllInActiveScene<ContentBundleLoader>();
}

// ---- settings and the installed list -------------------------------------------------------------

void ContentBundleLoader::ApplyDefaults()
{
    if (folderName == nullptr)
        folderName = String::New(kDefaultFolderName);
    if (defaultBundleName == nullptr)
        defaultBundleName = String::New(kDefaultBundleName);
    if (baseUrl == nullptr)
        baseUrl = String::New(kDefaultBaseUrl);
    if (requiredFiles == nullptr)
    {
        requiredFiles = Managed::ArrayOf<String*>::New(4);
        for (int32_t i = 0; i < 4; ++i)
            requiredFiles.GetUnchecked(i) = String::New(kRequiredFiles[i]);
    }
}

void ContentBundleLoader::Awake()
{
    ClaimInstance();
    ApplyDefaults();
    VivovEngine::Object::DontDestroyOnLoad(this);
    UpdateBasePath();
    Refresh();
}

void ContentBundleLoader::set_location(ContentLocation value)
{
    location = value;
    UpdateBasePath();
}

void ContentBundleLoader::UpdateBasePath()
{
    std::string prefix;
    if (location == ContentLocation::DataFolder)
        prefix = Text(VivovEngine::Application::dataPath()) + kDataSubfolder;
    else if (location == ContentLocation::PersistentFolder)
        prefix = Text(VivovEngine::Application::persistentDataPath());
    basePath = String::New(prefix + "/" + Text(folderName) + "/");
}

int32_t ContentBundleLoader::RequiredFileCount() const
{
    return requiredFiles == nullptr ? 0 : requiredFiles.GetLength();
}

std::string ContentBundleLoader::RequiredFile(int32_t index) const
{
    return Text(requiredFiles[index]);
}

void ContentBundleLoader::Refresh()
{
    installed = Managed::List<ContentBundleEntry*>::New();
    if (location != ContentLocation::BuiltIn)
        AddInstalled(defaultBundleName);
    if (location == ContentLocation::BuiltIn || location == ContentLocation::AppResources)
    {
        for (int32_t i = 0; catalog != nullptr && i < catalog.GetLength(); ++i)
        {
            ContentBundleEntry* e = catalog[i];
            installed->Add(ContentBundleEntry::New(e->name, e->title, e->icon, e->sceneName));
        }
        return;
    }
    EnsureFolder(basePath);
    std::error_code ec;
    for (fs::directory_iterator it(Text(basePath), ec), end; !ec && it != end; it.increment(ec))
    {
        if (!it->is_directory(ec))
            continue;
        std::string folder = it->path().string();
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        bool complete = true;
        for (int32_t f = 0; f < RequiredFileCount() && complete; ++f)
            complete = fs::exists(folder + RequiredFile(f), ec);
        if (complete)
            AddInstalled(String::New(it->path().filename().string()));
    }
}

void ContentBundleLoader::AddInstalled(String* name)
{
    if (IsEmpty(name))
        return;
    ContentBundleEntry* known = LookupCatalog(name);
    if (known == nullptr)
        return;
    installed->Add(ContentBundleEntry::New(name, known->title, known->icon, nullptr));
}

ContentBundleEntry* ContentBundleLoader::FindInstalled(String* name)
{
    if (installed == nullptr || installed->GetCount() == 0)
        Refresh();
    for (int32_t i = 0; i < installed->GetCount(); ++i)
        if (Managed::StringEquals(installed->Get(i)->name, name))
            return installed->Get(i);
    return nullptr;
}

ContentBundleEntry* ContentBundleLoader::LookupCatalog(String* name)
{
    for (int32_t i = 0; catalog != nullptr && i < catalog.GetLength(); ++i)
        if (Managed::StringEquals(catalog[i]->name, name))
            return catalog[i];
    return nullptr;
}

ContentBundleEntry* ContentBundleLoader::FindCatalogEntry(String* name)
{
    if (catalog == nullptr || catalog.GetLength() == 0)
    {
        VivovEngine::Debug::LogError(String::New("The content catalog is empty"));
        return nullptr;
    }
    return LookupCatalog(name);
}

void ContentBundleLoader::EnsureFolder(String* path)
{
    const std::string folder = IsEmpty(path) ? Text(basePath) : Text(path);
    std::error_code ec;
    fs::create_directories(folder, ec);
}

bool ContentBundleLoader::Delete(String* name)
{
    const std::string folder = Text(basePath) + "/" + Text(name) + "/";
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        fs::remove_all(folder, ec);
    ContentBundleEntry* entry = FindInstalled(name);
    return entry != nullptr && installed->Remove(entry);
}

// ---- results and progress -------------------------------------------------------------------------

void ContentBundleLoader::ReportResult(ContentBundleStatus status, String* name)
{
    if (ContentResultHandler* handler = ResultReported)
        handler->Invoke(status, name);
    VivovEngine::Debug::Log(String::New(Text(name) + " content download: " + ContentBundleStatusName(status)));
}

void ContentBundleLoader::ReportProgress(float progress)
{
    if (ContentProgressHandler* handler = ProgressChanged)
        handler->Invoke(progress);
}

void ContentBundleLoader::add_ResultReported(ContentResultHandler* handler)
{
    GameFramework::AddHandler(ResultReported, handler);
}
void ContentBundleLoader::remove_ResultReported(ContentResultHandler* handler)
{
    GameFramework::RemoveHandler(ResultReported, handler);
}
void ContentBundleLoader::add_ProgressChanged(ContentProgressHandler* handler)
{
    GameFramework::AddHandler(ProgressChanged, handler);
}
void ContentBundleLoader::remove_ProgressChanged(ContentProgressHandler* handler)
{
    GameFramework::RemoveHandler(ProgressChanged, handler);
}

// ---- downloads --------------------------------------------------------------------------------------

void ContentBundleLoader::Download(String* name)
{
    if (VivovEngine::Application::internetReachability() == 0)
        ReportResult(ContentBundleStatus::NoInternet, name);
    else if (FindInstalled(name) != nullptr)
        ReportResult(ContentBundleStatus::AlreadyInstalled, name);
    else if (downloadRoutine != nullptr)
        ReportResult(ContentBundleStatus::Busy, name);
    else
        downloadRoutine = StartCoroutine(DownloadRoutine(baseUrl, name));
}

Managed::ScriptCoroutine ContentBundleLoader::DownloadRoutine(String* url, String* name)
{
    float lastChange = 0.0f;
    float lastProgress = -1.0f;
    std::string address = Text(url);
    if (address.empty() || address.back() != '/')
        address += '/';
    address += Text(name);
    if (address.back() != '/')
        address += '/';
    const std::string folder = Text(basePath) + "/" + Text(name) + "/";
    const int32_t count = RequiredFileCount();
    const float share = 1.0f / static_cast<float>(count);
    for (int32_t i = 0; i < count; ++i)
    {
        VivovEngine::WWW* download = VivovEngine::WWW::New(String::New(address + RequiredFile(i)));
        while (!download->isDone())
        {
            const float p = download->progress();
            ReportProgress(p * share + share * static_cast<float>(i));
            if (stallTimeout > 0.0f)
            {
                const float now = VivovEngine::Time::time();
                if (p != lastProgress)
                {
                    lastChange = now;
                    lastProgress = p;
                }
                if (now > lastChange + stallTimeout)
                {
                    // Only this download ends: a running load (when there is one) goes on.
                    downloadRoutine = nullptr;
                    ReportResult(ContentBundleStatus::TimedOut, name);
                    download->Dispose();
                    co_return;
                }
            }
            co_yield nullptr;
        }
        bool written = false;
        String* error = download->error();
        if (IsEmpty(error))
        {
            EnsureFolder(String::New(folder));
            const std::string path = folder + RequiredFile(i);
            {
                Managed::ArrayOf<uint8_t> bytes = download->bytes();
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
            }
            std::error_code ec;
            written = fs::is_regular_file(path, ec);
            if (!written)
                ReportResult(ContentBundleStatus::Failed, name);
        }
        else
        {
            ReportResult(ContentBundleStatus::Failed, name);
            VivovEngine::Debug::LogError(error);
        }
        download->Dispose();
        if (!written)
        {
            // No partial entry stays installed.
            Delete(name);
            downloadRoutine = nullptr;
            co_return;
        }
    }
    ReportResult(ContentBundleStatus::Done, name);
    ReportProgress(1.0f);
    AddInstalled(name);
    downloadRoutine = nullptr;
}

// ---- the host scene's controller ----------------------------------------------------------------------

ContentSceneController* ContentBundleLoader::FindContentController(String* sceneName)
{
    auto* controller = GameFramework::HierarchyUtils::FindInActiveScene<ContentSceneController>();
    if (!VivovEngine::Object::op_Implicit(controller))
        return nullptr;
    if (IsEmpty(sceneName))
        controller->mode = 2;
    else
        VivovEngine::Debug::Log(String::New("Content scene " + Text(sceneName) + " found its controller"));
    return controller;
}

void ContentBundleLoader::ApplyIcon(String* name)
{
    ContentBundleEntry* entry = IsEmpty(name) ? currentEntry : FindInstalled(name);
    if (entry == nullptr)
        return;
    auto* controller = GameFramework::HierarchyUtils::FindInActiveScene<ContentSceneController>();
    if (!VivovEngine::Object::op_Implicit(controller) || !VivovEngine::Object::op_Implicit(controller->iconRenderer))
        return;
    controller->iconRenderer->set_sprite(entry->icon);
}

void RegisterContentClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineEnum<ContentLocation>(image, "", "ContentLocation")
        .Value("BuiltIn", ContentLocation::BuiltIn)
        .Value("AppResources", ContentLocation::AppResources)
        .Value("DataFolder", ContentLocation::DataFolder)
        .Value("PersistentFolder", ContentLocation::PersistentFolder);
    DefineEnum<ContentBundleStatus>(image, "", "ContentBundleStatus")
        .Value("Done", ContentBundleStatus::Done)
        .Value("NoInternet", ContentBundleStatus::NoInternet)
        .Value("Failed", ContentBundleStatus::Failed)
        .Value("Busy", ContentBundleStatus::Busy)
        .Value("AlreadyInstalled", ContentBundleStatus::AlreadyInstalled)
        .Value("TimedOut", ContentBundleStatus::TimedOut);
    DefineClass<ContentBundleEntry>(image, "", "ContentBundleEntry")
        .Field("name", &ContentBundleEntry::name)
        .Field("title", &ContentBundleEntry::title)
        .Field("icon", &ContentBundleEntry::icon)
        .Field("sceneName", &ContentBundleEntry::sceneName);
    DefineClass<ContentSceneController>(image, "", "ContentSceneController")
        .Field("mode", &ContentSceneController::mode)
        .Field("iconRenderer", &ContentSceneController::iconRenderer);
    GameFramework::RegisterClosedBase<GameFramework::MonoSingleton<ContentBundleLoader>>(image, "MonoSingleton", "ContentBundleLoader");
    DefineClass<ContentBundleLoader>(image, "", "ContentBundleLoader")
                      .Field("location", &ContentBundleLoader::location)
                      .Field("folderName", &ContentBundleLoader::folderName)
                      .Field("defaultBundleName", &ContentBundleLoader::defaultBundleName)
                      .Field("catalog", &ContentBundleLoader::catalog)
                      .Field("baseUrl", &ContentBundleLoader::baseUrl)
                      .Field("hostSceneIndex", &ContentBundleLoader::hostSceneIndex)
                      .Field("requiredFiles", &ContentBundleLoader::requiredFiles)
                      .Field("downloadRoutine", &ContentBundleLoader::downloadRoutine, kFieldPrivate)
                      .Field("loadRoutine", &ContentBundleLoader::loadRoutine, kFieldPrivate)
                      .Field("basePath", &ContentBundleLoader::basePath, kFieldPrivate)
                      .Field("currentEntry", &ContentBundleLoader::currentEntry, kFieldPrivate)
                      .Field("loadLastOnStart", &ContentBundleLoader::loadLastOnStart)
                      .Field("loadAfterDownload", &ContentBundleLoader::loadAfterDownload)
                      .Field("stallTimeout", &ContentBundleLoader::stallTimeout)
                      .Field("installed", &ContentBundleLoader::installed, kFieldPrivate)
                      .Method("Awake", &ContentBundleLoader::Awake)
                      .Method("OnDestroy", &ContentBundleLoader::OnDestroy);
}
} // namespace GamePeriphery
