#include "Classes/VivovView.h"

#include <atomic>

#include "Classes/HostInterface.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/TouchInput.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/VivovAppController.h"
#include "Runtime/Threads/CurrentThread.h"

void ComputeSafeArea(float w, float h, const SafeAreaInsets& in, float s, unsigned out[4])
{
    out[0] = static_cast<unsigned>(in.left * s);
    out[1] = static_cast<unsigned>(in.bottom * s);
    out[2] = static_cast<unsigned>((w - in.left - in.right) * s);
    out[3] = static_cast<unsigned>((h - in.top - in.bottom) * s);
}

VivovView::VivovView(float widthPoints, float heightPoints, float scale)
    : m_BoundsWidth(widthPoints), m_BoundsHeight(heightPoints), m_Scale(scale)
{
    onUpdateSurfaceSize(widthPoints, heightPoints);
}

void VivovView::setSafeAreaInsets(const SafeAreaInsets& insets)
{
    m_Insets = insets;
    safeAreaInsetsDidChange();
}

void VivovView::setBounds(float widthPoints, float heightPoints)
{
    if (widthPoints == m_BoundsWidth && heightPoints == m_BoundsHeight)
        return;
    m_BoundsWidth = widthPoints;
    m_BoundsHeight = heightPoints;
    m_NeedsLayout = true;
    layoutIfNeeded();
}

void VivovView::layoutIfNeeded()
{
    if (!m_NeedsLayout)
        return;
    m_NeedsLayout = false;
    layoutSubviews();
}

void VivovView::onUpdateSurfaceSize(float w, float h)
{
    m_SurfaceSize[0] = w;
    m_SurfaceSize[1] = h;
    VivovSetEngineViewSize(w, h);
    m_CurOrientation = VivovReportSurfaceSize(static_cast<unsigned>(w * m_Scale), static_cast<unsigned>(h * m_Scale),
                                              m_CurOrientation);
    ReportSafeArea();
}

void VivovView::ReportSafeArea()
{
    unsigned area[4];
    ComputeSafeArea(m_BoundsWidth, m_BoundsHeight, m_Insets, m_Scale, area);
    VivovReportSafeArea(static_cast<float>(area[0]), static_cast<float>(area[1]), static_cast<float>(area[2]),
                        static_cast<float>(area[3]));
}

void VivovView::safeAreaInsetsDidChange()
{
    ReportSafeArea();
}

void VivovView::layoutSubviews()
{
    if (m_SurfaceSize[0] != m_BoundsWidth || m_SurfaceSize[1] != m_BoundsHeight)
        m_ShouldRecreateView = true;
    onUpdateSurfaceSize(m_BoundsWidth, m_BoundsHeight);
}

namespace
{
void (*g_MainDisplaySurfaceRecreator)(const ViewSurfaceParams&) = nullptr;
} // namespace

void SetMainDisplaySurfaceRecreator(void (*recreate)(const ViewSurfaceParams& params))
{
    g_MainDisplaySurfaceRecreator = recreate;
}

void VivovView::recreateRenderingSurfaceIfNeeded()
{
    unsigned w = 0, h = 0;
    VivovSystemSurfaceSize(&w, &h);
    if (m_ShouldRecreateView || !m_HaveSurface || m_SurfaceWidth != w || m_SurfaceHeight != h)
        recreateRenderingSurface();
}

void VivovView::recreateRenderingSurface()
{
    if (!RenderingInited())
    {
        m_ShouldRecreateView = false;
        return;
    }
    ViewSurfaceParams params;
    VivovSystemSurfaceSize(&params.renderWidth, &params.renderHeight);
    RenderPluginDelegate* delegate = CurrentAppController() ? CurrentAppController()->renderDelegate() : nullptr;
    if (delegate)
        delegate->onBeforeMainDisplaySurfaceRecreate(&params);
    if (g_MainDisplaySurfaceRecreator != nullptr)
        g_MainDisplaySurfaceRecreator(params);
    m_SurfaceWidth = params.renderWidth;
    m_SurfaceHeight = params.renderHeight;
    m_HaveSurface = true;
    ++m_SurfaceRecreateCount;
    if (delegate)
        delegate->onAfterMainDisplaySurfaceRecreate();
    if (AppReady())
    {
        SetSkipPresent(true);
        if (!VivovPlayerPaused())
        {
            PlayerLoopTick();
            if (m_ViewIsRotating)
                PlayerLoopTick();
        }
        SetSkipPresent(false);
    }
    m_ShouldRecreateView = false;
}

void VivovView::willRotateToOrientation(int to, int from)
{
    to = ClampOrientation(to);
    from = ClampOrientation(from);
    if (from == 0)
        m_CurOrientation = to;
    else
        m_CurOrientation = OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(from, to));
    m_ViewIsRotating = true;
}

void VivovView::didRotate()
{
    if (m_ShouldRecreateView)
        recreateRenderingSurface();
    m_ViewIsRotating = false;
}

namespace
{
std::atomic<bool> g_MultiTouchCache{true};

VivovView* CurrentEngineView()
{
    VivovAppController* controller = CurrentAppController();
    return controller != nullptr ? controller->vivovView() : nullptr;
}
} // namespace

bool VivovMultiTouchEnabled()
{
    if (CurrentThread::IsMainThread())
        if (VivovView* view = CurrentEngineView())
            return view->multipleTouchEnabled();
    return g_MultiTouchCache.load();
}

void VivovSetMultiTouchEnabled(bool enabled)
{
    if (VivovView* view = CurrentEngineView())
        view->setMultipleTouchEnabled(enabled);
    g_MultiTouchCache.store(enabled);
}
