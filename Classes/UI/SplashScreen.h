#pragma once
// The splash shown between launch and the first rendered frame: the application's launch
// storyboard when the bundle has one, else its launch-screen nib, else the best-fitting launch image
// of the bundle. The splash is the window's root until the game view is shown. This host draws no
// splash pixels; the splash keeps what it would show (nib, image, bounds, rotation) so that the
// choice and the orientation rules run as on a device.

#include <memory>
#include <string>
#include <vector>

#include "Classes/UI/OrientationSupport.h"

// What the splash asks of the device and the bundle when it is shown.
struct SplashEnvironment
{
    bool pad = false; // the device idiom: a tablet (false: phone)
    double screenWidth = 375, screenHeight = 812; // the main screen's bounds in points
    double screenScale = 2;                       // the main screen's scale
    double screenScaleFactor = 2;                 // the scale the host's views render at
    int systemMajorVersion = 13;
    bool deviceSupportsUpsideDown = true;
    std::string bundleFolder;                       // where storyboards, nibs and launch images lie
    std::vector<std::string> supportedOrientations; // the bundle's "UISupportedInterfaceOrientations"
    std::string launchStoryboardName;               // the bundle's "UILaunchStoryboardName" (may carry an extension)
    int controllerOrientation = 1;                  // the orientation the interface is shown in now
    int enabledOrientationMask = 0;                 // interface mask bits the host enables (2, 4, 8, 16)
};

// Interface mask bits of a mask: portrait 2, portrait upside down 4, landscape left 8, landscape right 16.
int InterfaceMaskBits(const OrientationMask& mask);
// The launch storyboard's name without its extension when the bundle holds it compiled, else empty.
std::string LaunchStoryboardInBundle(const SplashEnvironment& env);

class SplashScreen
{
public:
    // The splash while it is up; null otherwise.
    static SplashScreen* Instance();

    // Reports the splash's pixel size and orientation to the engine and picks its nib or image.
    void updateOrientation(int orientation, const OrientationMask& mask);
    // The nib view, else the image view, takes the splash's bounds as its frame.
    void layoutSubviews();
    void FreeSubviews();

    double boundsWidth() const { return m_BoundsWidth; }
    double boundsHeight() const { return m_BoundsHeight; }
    void setBounds(double w, double h) { m_BoundsWidth = w, m_BoundsHeight = h; }
    const AffineTransform& transform() const { return m_Transform; }
    void setTransform(const AffineTransform& t) { m_Transform = t; }
    bool autoresizes() const { return m_Autoresizes; }
    // The launch image shown (its bundle name), or empty.
    const std::string& imageName() const { return m_ImageName; }
    // The launch-screen nib loaded, or empty.
    const std::string& xibName() const { return m_XibName; }
    // The frame the shown subview was last laid out with (width, height).
    double subviewWidth() const { return m_SubviewWidth; }
    double subviewHeight() const { return m_SubviewHeight; }

private:
    friend class SplashScreenController;
    friend void ShowSplashScreen(const SplashEnvironment& env);
    SplashScreen(const SplashEnvironment& env, double width, double height);

    const SplashEnvironment& m_Env;
    double m_BoundsWidth, m_BoundsHeight;
    AffineTransform m_Transform;
    bool m_Autoresizes = false;
    bool m_HaveImageView = false, m_HaveXibView = false;
    std::string m_ImageName, m_XibName;
    double m_SubviewWidth = 0, m_SubviewHeight = 0;
};

class SplashScreenController
{
public:
    // The splash controller while it is up (the storyboard's controller when one is used).
    static SplashScreenController* Instance();

    // Builds the splash for the window: mask, rotation rules, the view, its first orientation.
    void create();
    bool shouldAutorotate() const { return true; }
    int supportedInterfaceOrientations() const;
    // The interface is about to turn by targetTransform; completeTransition runs at the end of it.
    void viewWillTransitionToSize(double width, double height, const AffineTransform& targetTransform);
    void completeTransition();

    const OrientationMask& supportedOrientations() const { return _supportedOrientations; }
    // True for the storyboard's initial controller in place of the splash controller.
    bool fromStoryboard() const { return m_FromStoryboard; }
    // The orientation the controller is shown in.
    int orientation() const { return m_Orientation; }

private:
    friend void ShowSplashScreen(const SplashEnvironment& env);
    explicit SplashScreenController(const SplashEnvironment& env) : m_Env(env) {}

    const SplashEnvironment& m_Env;
    OrientationMask _supportedOrientations;
    bool m_FromStoryboard = false;
    int m_Orientation = 1;
    bool m_PendingFixedTransform = false;
};

// Shows the splash as the window's root (called when the interface is created).
void ShowSplashScreen(const SplashEnvironment& env);
// Removes the splash and frees it (called when the game view is shown).
void HideSplashScreen();

// Process-wide splash state: whether the splash follows the device's orientation, whether a
// launch-screen nib is used, and the orientation used when it does not follow.
bool SplashIsRotatable();
bool SplashUsesLaunchNib();
int SplashFixedOrientation();
