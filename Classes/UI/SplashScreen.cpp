#include "Classes/UI/SplashScreen.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "Classes/HostInterface.h"

namespace
{
struct SplashState
{
    SplashEnvironment env;
    std::unique_ptr<SplashScreen> view;
    std::unique_ptr<SplashScreenController> controller;
    bool rotatable = false;
    bool launchNib = false;
    int fixedOrientation = 1;
};
SplashState g_Splash;

bool BundleHas(const std::string& folder, const std::string& name, const char* type)
{
    if (name.empty())
        return false;
    struct stat st;
    return stat((folder + "/" + name + "." + type).c_str(), &st) == 0;
}

bool HasPortrait(const OrientationMask& m) { return m.portrait || m.portraitUpsideDown; }
bool HasLandscape(const OrientationMask& m) { return m.landscapeLeft || m.landscapeRight; }
} // namespace

int InterfaceMaskBits(const OrientationMask& mask)
{
    return (mask.portrait ? 2 : 0) | (mask.portraitUpsideDown ? 4 : 0) | (mask.landscapeLeft ? 8 : 0) |
           (mask.landscapeRight ? 16 : 0);
}

std::string LaunchStoryboardInBundle(const SplashEnvironment& env)
{
    std::string name = env.launchStoryboardName;
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    return BundleHas(env.bundleFolder, name, "storyboardc") ? name : std::string();
}

bool SplashIsRotatable() { return g_Splash.rotatable; }
bool SplashUsesLaunchNib() { return g_Splash.launchNib; }
int SplashFixedOrientation() { return g_Splash.fixedOrientation; }

// ---- SplashScreen ------------------------------------------------------------------------------

SplashScreen::SplashScreen(const SplashEnvironment& env, double width, double height)
    : m_Env(env), m_BoundsWidth(width), m_BoundsHeight(height)
{
}

SplashScreen* SplashScreen::Instance() { return g_Splash.view.get(); }

void SplashScreen::updateOrientation(int orientation, const OrientationMask& mask)
{
    const double scale = m_Env.screenScaleFactor;
    VivovReportSurfaceSize(static_cast<unsigned>(m_BoundsWidth * scale), static_cast<unsigned>(m_BoundsHeight * scale),
                           orientation);
    if (!LaunchStoryboardInBundle(m_Env).empty())
        return;

    const char* nib = m_Env.pad ? "LaunchScreen-iPad" : "LaunchScreen-iPhone";
    if (BundleHas(m_Env.bundleFolder, nib, "nib") && g_Splash.launchNib)
    {
        if (!m_HaveXibView)
        {
            m_HaveXibView = true;
            m_XibName = nib;
            layoutSubviews();
        }
        return;
    }

    // Images are looked up by name in the bundle: first as the system's named images, then as plain
    // "png" files. Both are files of the bundle here, so one look serves both.
    std::vector<std::string> names =
        LaunchImageNames(m_Env.pad, mask, m_Env.screenWidth, m_Env.screenHeight, orientation, m_Env.screenScale);
    for (const std::string& name : names)
    {
        if (BundleHas(m_Env.bundleFolder, name, "png"))
        {
            m_ImageName = name;
            m_HaveImageView = true;
            layoutSubviews();
            return;
        }
    }
}

void SplashScreen::layoutSubviews()
{
    if (m_HaveXibView || m_HaveImageView)
    {
        m_SubviewWidth = m_BoundsWidth;
        m_SubviewHeight = m_BoundsHeight;
    }
}

void SplashScreen::FreeSubviews()
{
    m_HaveImageView = m_HaveXibView = false;
    m_ImageName.clear();
    m_XibName.clear();
    m_SubviewWidth = m_SubviewHeight = 0;
}

// ---- SplashScreenController --------------------------------------------------------------------

SplashScreenController* SplashScreenController::Instance() { return g_Splash.controller.get(); }

int SplashScreenController::supportedInterfaceOrientations() const
{
    // The storyboard's controller follows the orientations the host enables.
    return m_FromStoryboard ? m_Env.enabledOrientationMask : InterfaceMaskBits(_supportedOrientations);
}

void SplashScreenController::create()
{
    OrientationMask& mask = _supportedOrientations;
    mask = OrientationMask();
    for (const std::string& o : m_Env.supportedOrientations)
    {
        if (o == "UIInterfaceOrientationPortrait")
            mask.portrait = true;
        else if (o == "UIInterfaceOrientationPortraitUpsideDown")
            mask.portraitUpsideDown = true;
        // Interface and device orientations name the landscape sides the other way round.
        else if (o == "UIInterfaceOrientationLandscapeRight")
            mask.landscapeLeft = true;
        else if (o == "UIInterfaceOrientationLandscapeLeft")
            mask.landscapeRight = true;
    }
    if (!m_Env.deviceSupportsUpsideDown)
    {
        mask.portraitUpsideDown = false;
        if (!mask.portrait && !HasLandscape(mask))
        {
            mask.portrait = true;
            std::printf("This device does not support UpsideDown orientation, so we switched to Portrait.\n");
            std::fflush(stdout);
        }
    }

    const double w = m_Env.screenWidth, h = m_Env.screenHeight;
    g_Splash.rotatable = w == 736 || h == 736 || m_Env.pad || m_Env.systemMajorVersion >= 11;
    g_Splash.launchNib = !m_Env.launchStoryboardName.empty() &&
                         m_Env.launchStoryboardName == (m_Env.pad ? "LaunchScreen-iPad" : "LaunchScreen-iPhone");
    g_Splash.fixedOrientation = g_Splash.launchNib && !HasPortrait(mask) ? 3 : 1;

    g_Splash.view.reset(new SplashScreen(m_Env, w, h));
    SplashScreen& view = *g_Splash.view;
    if (g_Splash.rotatable)
        view.m_Autoresizes = true;
    else if (HasPortrait(mask))
        mask.landscapeLeft = mask.landscapeRight = false;

    if (!g_Splash.rotatable && g_Splash.launchNib && mask.landscapeRight)
    {
        if (mask.landscapeLeft)
            mask.landscapeRight = false;
        else
            g_Splash.fixedOrientation = 4;
    }

    m_Orientation = ClampOrientation(m_Env.controllerOrientation);
    view.updateOrientation(m_Orientation, mask);

    int apply = g_Splash.rotatable ? m_Orientation : g_Splash.fixedOrientation;
    if (!m_Env.pad && g_Splash.rotatable && (w == 568 || h == 568 || w == 667 || h == 667) && !g_Splash.launchNib)
        apply = 1;
    OrientedView oriented = ApplyOrientationTransform(m_Orientation, view.transform(), view.boundsWidth(), view.boundsHeight(), apply);
    view.setTransform(oriented.transform);
    view.setBounds(oriented.width, oriented.height);
    view.layoutSubviews();
}

void SplashScreenController::viewWillTransitionToSize(double width, double height, const AffineTransform& targetTransform)
{
    (void)width;
    (void)height;
    const int to = OrientationAfterTransform(m_Orientation, targetTransform);
    SplashScreen* view = SplashScreen::Instance();
    if (g_Splash.rotatable)
    {
        m_Orientation = to;
        if (view)
        {
            view->setBounds(width, height);
            view->updateOrientation(to, _supportedOrientations);
            view->layoutSubviews();
        }
    }
    else
    {
        m_Orientation = to;
        m_PendingFixedTransform = true;
    }
}

void SplashScreenController::completeTransition()
{
    if (!m_PendingFixedTransform)
        return;
    m_PendingFixedTransform = false;
    if (SplashScreen* view = SplashScreen::Instance())
    {
        OrientedView oriented = ApplyOrientationTransform(m_Orientation, view->transform(), view->boundsWidth(),
                                                          view->boundsHeight(), g_Splash.fixedOrientation);
        view->setTransform(oriented.transform);
        view->setBounds(oriented.width, oriented.height);
        view->layoutSubviews();
    }
}

// ---- show and hide -----------------------------------------------------------------------------

void ShowSplashScreen(const SplashEnvironment& env)
{
    HideSplashScreen();
    g_Splash.env = env;
    g_Splash.controller.reset(new SplashScreenController(g_Splash.env));
    if (!LaunchStoryboardInBundle(g_Splash.env).empty())
    {
        // The storyboard's initial controller takes the splash controller's place as the root; the
        // storyboard's own views fill the window.
        g_Splash.controller->m_FromStoryboard = true;
        g_Splash.controller->m_Orientation = ClampOrientation(env.controllerOrientation);
        return;
    }
    g_Splash.controller->create();
}

void HideSplashScreen()
{
    if (g_Splash.view)
        g_Splash.view->FreeSubviews();
    g_Splash.view.reset();
    g_Splash.controller.reset();
}
