#pragma once
// The display manager: one display connection per connected screen (the screen, the layer it shows,
// its display surface record), the engine's list of screens, the per-frame present of every display
// and the rules that decide which groups of a display surface a new set of parameters rebuilds.
// On this host the main screen's layer is the graphics host's back buffer; other screens connect
// and disconnect only through the notifications (tests), and get a layer of their own (a colour
// renderbuffer of the screen's size in the master context) when the engine first asks for them.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/engine/DisplaySurfaceGLES.h"
#include "Classes/engine/DisplaySurfaceMTL.h"

// A screen of the host.
struct DisplayScreen
{
    // Native pixels per point; not a number or 0 counts as 1.
    float nativeScale = 1.0f;
    float widthPoints = 0.0f;
    float heightPoints = 0.0f;
    // 0 when the system offers no refresh rate for the screen.
    int maximumFramesPerSecond = 0;
};

class DisplayConnection
{
public:
    explicit DisplayConnection(DisplayScreen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The main screen's layer, given at start (its storage stays the owner's).
    void createWithLayer(DisplayLayerGLES* layer, float contentScale);
    // Another screen's layer, made here; asserts for the main screen.
    void createView(bool forRendering);
    // Metal: the screen's Metal layer (the main screen's is the host's display; its storage stays
    // the owner's).
    void createWithMetalLayer(mtl::DisplaySurface* layer, float contentScale);
    // Allocates the zero-filled record of the selected API; a Metal record takes the host's Metal
    // device and two queues (the main screen's are its layer's, which the device submits to).
    void initRendering();
    DisplaySurfaceRebuild recreateSurface(const RenderingSurfaceParams& params);
    void requestRenderingResolution(double width, double height);
    // Prepare present and present, then a requested resolution is applied.
    void present();

    DisplayScreen* screen() const { return m_Screen; }
    DisplayLayerGLES* layer() const { return m_Layer; }
    bool hasView() const { return m_Layer != nullptr || m_MetalLayer != nullptr; }
    mtl::DisplaySurface* metalLayer() const { return m_MetalLayer; }
    double screenWidth() const { return m_ScreenSize[0]; }
    double screenHeight() const { return m_ScreenSize[1]; }
    VivovDisplaySurfaceBase* surface() const { return m_Surface; }
    VivovDisplaySurfaceGLES* surfaceGLES() const;
    VivovDisplaySurfaceMTL* surfaceMTL() const;
    bool needRecreateSurface() const { return m_NeedRecreateSurface; }

private:
    bool m_NeedRecreateSurface = false;
    double m_RequestedRenderingSize[2] = {-1.0, -1.0};
    DisplayScreen* m_Screen;
    DisplayLayerGLES* m_Layer = nullptr;
    // A layer this connection made (other screens); null for the main screen's.
    std::unique_ptr<DisplayLayerGLES> m_OwnLayer;
    float m_ContentScale = 1.0f;
    double m_ScreenSize[2] = {0.0, 0.0};
    VivovDisplaySurfaceBase* m_Surface = nullptr;
    mtl::DisplaySurface* m_MetalLayer = nullptr;
    // A Metal layer this connection made (other screens).
    std::unique_ptr<mtl::DisplaySurface> m_OwnMetalLayer;
    void presentMetal();
};

class DisplayManager
{
public:
    // Creates the instance with the main screen; a second call asserts and keeps the first.
    static void Initialize(DisplayScreen* mainScreen);
    // The instance; null before Initialize.
    static DisplayManager* Instance();
    // Forgets the instance (process end and tests).
    static void Shutdown();

    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    int displayCount() const { return static_cast<int>(m_Connections.size()); }
    void registerScreen(DisplayScreen* screen);
    bool displayAvailable(const DisplayScreen* screen) const;
    DisplayConnection* display(const DisplayScreen* screen) const;
    // Every connection with a record, in connection order (the main one first).
    void enumerateDisplays(const std::function<void(DisplayConnection&)>& block) const;
    void enumerateNonMainDisplays(const std::function<void(DisplayConnection&)>& block) const;
    void startFrameRendering();
    void endFrameRendering();
    void present();
    void screenDidConnect(DisplayScreen* screen);
    void screenDidDisconnect(DisplayScreen* screen);
    // The engine's list of screens: the main one first, at most 8.
    void updateDisplayListCacheInVivov();

private:
    explicit DisplayManager(DisplayScreen* mainScreen);
    std::vector<std::unique_ptr<DisplayConnection>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
};

// What the display connections need of the graphics host: the selected rendering API (5.140
// values), whether the OpenGL ES device exists (surfaces need its context), the main screen's
// present (snapshots and the window) and a display's presentable size in pixels.
struct DisplayManagerHost
{
    int (*selectedRenderingAPI)() = nullptr;
    bool (*renderingReady)() = nullptr;
    void (*presentMain)() = nullptr;
};
void SetDisplayManagerHost(const DisplayManagerHost& host);

int VivovDisplayManagerDisplayCount();
// Destroys the engine surfaces of every display with a record (engine shutdown); the displays' GL
// objects stay.
void VivovDestroyDisplaysRenderBuffers();
void VivovActivateDisplay(DisplayConnection* connection);
void VivovDisplaySystemResolution(const void* screen, unsigned* width, unsigned* height);
void VivovDisplayRenderingResolution(const void* screen, unsigned* width, unsigned* height);
int VivovMainScreenRefreshRate();
float VivovScreenScaleFactor(const DisplayScreen* screen);
