#include "Runtime/Application/ApplicationInfo.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
struct SourceState
{
    core::string applicationIdentifier{kMemString};
    core::string buildNumber{kMemString};
    core::string shortVersion{kMemString};
    int32_t installMode = kInstallModeDevelopmentRelease;
};

SourceState& Source()
{
    static SourceState* s = new SourceState();
    return *s;
}

LazyStaticObject<ApplicationInfo>& ApplicationInfoHolder()
{
    static LazyStaticObject<ApplicationInfo>* s = new LazyStaticObject<ApplicationInfo>(kMemManager, 0, "", "");
    return *s;
}

LazyStaticObject<AdsIdHandler>& AdsIdHandlerHolder()
{
    static LazyStaticObject<AdsIdHandler>* s = new LazyStaticObject<AdsIdHandler>(kMemManager, 0, "", "");
    return *s;
}
}

const char* GetInstallModeName(int32_t mode)
{
    switch (mode)
    {
        case kInstallModeStore: return "store";
        case kInstallModeDevelopmentRelease: return "dev_release";
        case kInstallModeAdhoc: return "adhoc";
        case kInstallModeEnterprise: return "enterprise";
        case kInstallModeEditor: return "editor";
        default: return "";
    }
}

void SetApplicationInfoSource(const ApplicationInfoSource& source)
{
    SourceState& s = Source();
    s.applicationIdentifier.assign(source.applicationIdentifier != nullptr ? source.applicationIdentifier : "");
    s.buildNumber.assign(source.buildNumber != nullptr ? source.buildNumber : "");
    s.shortVersion.assign(source.shortVersion != nullptr ? source.shortVersion : "");
    s.installMode = source.installMode >= kInstallModeStore && source.installMode <= kInstallModeEditor
                        ? source.installMode
                        : kInstallModeDevelopmentRelease;
}

// ---- ApplicationInfo -----------------------------------------------------------------------------

ApplicationInfo::ApplicationInfo()
    : m_ApplicationIdentifier(kMemString), m_BuildNumber(kMemString), m_Version(kMemString), m_InstallerName(kMemString)
{
}

core::string ApplicationInfo::GetApplicationIdentifier()
{
    if (m_ApplicationIdentifier.empty())
        m_ApplicationIdentifier = Source().applicationIdentifier;
    return m_ApplicationIdentifier;
}

core::string ApplicationInfo::GetBuildNumber()
{
    if (m_BuildNumber.empty())
        m_BuildNumber = Source().buildNumber;
    return m_BuildNumber;
}

core::string ApplicationInfo::GetVersion()
{
    if (m_Version.empty())
        m_Version = !Source().shortVersion.empty() ? Source().shortVersion : Source().buildNumber;
    return m_Version;
}

core::string ApplicationInfo::GetInstallerName()
{
    if (m_InstallerName.empty() && GetInstallMode() == kInstallModeStore)
        m_InstallerName.assign("Apple Store");
    return m_InstallerName;
}

int32_t ApplicationInfo::GetInstallMode()
{
    if (m_InstallMode == kInstallModeUnknown)
        m_InstallMode = Source().installMode;
    return m_InstallMode;
}

// ---- AdsIdHandler --------------------------------------------------------------------------------

AdsIdHandler::AdsIdHandler() : m_AdvertisingIdentifier(kMemString), m_Status(kMemString)
{
}

AdsIdHandler::~AdsIdHandler()
{
    FreeNodes(m_First);
    m_First = nullptr;
    m_Count = 0;
}

void AdsIdHandler::FreeNodes(Node* first)
{
    if (first == nullptr)
        return;
    Node* n = first;
    do
    {
        Node* next = n->next;
        FreeWithLabel(n, kMemDefault);
        n = next;
    } while (n != first);
}

bool AdsIdHandler::FetchFromPlatform()
{
    // No advertising identifier exists on this platform, and a children's product would not share
    // one: the identifier is empty and tracking is off.
    m_AdvertisingIdentifier.clear();
    m_TrackingEnabled = false;
    return true;
}

bool AdsIdHandler::RequestAdsIdAsync(IAdsIdListener* listener)
{
    {
        Mutex::AutoLock lock(m_Lock);
        Node* node = static_cast<Node*>(MallocWithLabel(sizeof(Node), kMemDefault, 16, "", __LINE__));
        node->listener = listener;
        if (m_First == nullptr)
        {
            node->previous = node->next = node;
            m_First = node;
        }
        else
        {
            Node* last = m_First->previous;
            node->previous = last;
            node->next = m_First;
            last->next = node;
            m_First->previous = node;
        }
        ++m_Count;
    }

    FetchFromPlatform();

    Mutex::AutoLock lock(m_Lock);
    // Detach the list before calling out: a listener that requests again from its callback gets a
    // list of its own instead of freeing the nodes being walked.
    Node* first = m_First;
    m_First = nullptr;
    m_Count = 0;
    if (first != nullptr)
    {
        Node* n = first;
        do
        {
            if (n->listener != nullptr)
                n->listener->OnAdsIdReceived(m_AdvertisingIdentifier, m_TrackingEnabled, m_Status);
            n = n->next;
        } while (n != first);
        FreeNodes(first);
    }
    return true;
}

int32_t AdsIdHandler::GetListenerCount()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Count;
}

// ---- holders -------------------------------------------------------------------------------------

ApplicationInfo& GetApplicationInfo()
{
    return *ApplicationInfoHolder().Get();
}

AdsIdHandler& GetAdsIdHandler()
{
    return *AdsIdHandlerHolder().Get();
}

void RegisterApplicationInfoStaticInit()
{
    ApplicationInfoHolder();
    AdsIdHandlerHolder();
}
