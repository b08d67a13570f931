// vivov: own unit (its file-scope fakes clash with other test files in a batch)
// The device and view classes of the engine API over recording stand-ins of their internal calls
// (cameras, sprites, textures, rect transforms, displays), and over the real bodies where the
// engine side exists (screen, preferences, keyboard).

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ContextMenu.h"
#include "scripting/engine/DeviceBodies.h"
#include "scripting/engine/EngineExceptions.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/PlayerPrefs.h"
#include "scripting/engine/RectTransform.h"
#include "scripting/engine/Screen.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Texture.h"
#include "scripting/engine/TouchScreenKeyboard.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;
using Managed::String;

namespace
{
// ---- recording stand-ins -------------------------------------------------------------------------
struct Recorder
{
    std::vector<std::string> calls;
    std::vector<int32_t> eyes;
    Vector3 lastPoint;
    Vector2 lastRayPoint;
    int32_t cameraCount = 0;
    // Sprites and textures.
    int32_t textureWidth = 64, textureHeight = 64;
    bool formatSupported = true;
    bool readable = true;
    int32_t packed = 0, packingMode = 0;
    int32_t physicsShapeCount = 0;
    Rect createRect;
    Vector2 createPivot;
    float createPpu = 0;
    uint32_t createExtrude = 99;
    int32_t createMeshType = -1;
    Vector4 createBorder{9, 9, 9, 9};
    bool createFlag = true;
    int32_t createdGraphicsFormat = -1, createdFlags = -1;
    Vector4 border;
    // Rect transforms, per object.
    std::map<void*, std::map<std::string, Vector2>> rectValues;
    std::map<void*, Rect> rects;
    int32_t relativeX = 0, relativeY = 0;
};
Recorder& R()
{
    static Recorder s_Recorder;
    return s_Recorder;
}

void CameraPoint(Camera*, Vector3* position, int32_t eye, Vector3* out)
{
    R().eyes.push_back(eye);
    R().lastPoint = *position;
    *out = *position;
}
void CameraRay(Camera*, Vector2* position, int32_t eye, Ray* out)
{
    R().eyes.push_back(eye);
    R().lastRayPoint = *position;
    *out = Ray(Vector3(position->x, position->y, 0), Vector3(0, 0, 1));
}
int32_t CameraCount() { return R().cameraCount; }
int32_t CameraFill(Managed::ArrayOf<Camera*> cameras)
{
    R().calls.push_back("GetAllCamerasImpl");
    for (int32_t i = 0; i < R().cameraCount; ++i)
        cameras->GetUnchecked(i) = Managed::New<Camera>();
    return R().cameraCount;
}

bool SupportsFormat(int32_t) { return R().formatSupported; }
bool CreateTexture2D(Texture2D*, int32_t, int32_t, int32_t format, int32_t flags, void*)
{
    R().createdGraphicsFormat = format;
    R().createdFlags = flags;
    return true;
}
bool Create3D(Texture3D*, int32_t, int32_t, int32_t, int32_t format, int32_t flags)
{
    R().createdGraphicsFormat = format;
    R().createdFlags = flags;
    return true;
}
bool IsReadable(VivovEngine::Object*) { return R().readable; }
void SetPixel(VivovEngine::Object*, int32_t, int32_t, int32_t, Color*) { R().calls.push_back("SetPixelImpl"); }
Managed::ArrayOf<Color32> GetPixels32(VivovEngine::Object*, int32_t) { R().calls.push_back("GetPixels32"); return nullptr; }
int32_t TextureWidth(VivovEngine::Object*) { return R().textureWidth; }
int32_t TextureHeight(VivovEngine::Object*) { return R().textureHeight; }
bool LoadRaw(VivovEngine::Object*, void*, int32_t) { R().calls.push_back("LoadRawTextureDataImpl"); return true; }

Sprite* CreateSprite(Texture2D*, Rect* rect, Vector2* pivot, float ppu, uint32_t extrude, int32_t meshType, Vector4* border, bool flag)
{
    R().createRect = *rect;
    R().createPivot = *pivot;
    R().createPpu = ppu;
    R().createExtrude = extrude;
    R().createMeshType = meshType;
    R().createBorder = *border;
    R().createFlag = flag;
    return Managed::New<Sprite>();
}
int32_t SpritePacked(Sprite*) { return R().packed; }
int32_t SpritePackingMode(Sprite*) { return R().packingMode; }
void SpriteTextureRect(Sprite*, Rect* out) { *out = Rect(1, 2, 3, 4); }
void SpriteBorder(Sprite*, Vector4* out) { *out = R().border; }
int32_t SpriteShapeCount(Sprite*) { return R().physicsShapeCount; }
void SpriteShape(Sprite*, int32_t, Managed::List<Vector2>* list) { R().calls.push_back(list ? "GetPhysicsShapeImpl" : "GetPhysicsShapeImpl(null)"); }

template<int Which>
void RectGet(RectTransform* t, Vector2* out)
{
    static const char* const kNames[] = {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot"};
    *out = R().rectValues[t][kNames[Which]];
}
template<int Which>
void RectSet(RectTransform* t, Vector2* value)
{
    static const char* const kNames[] = {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot"};
    R().rectValues[t][kNames[Which]] = *value;
    R().calls.push_back(std::string("set ") + kNames[Which]);
}
void RectOfTransform(RectTransform* t, Rect* out) { *out = R().rects[t]; }
Transform* NoParent(Transform*) { return nullptr; }

int32_t RelativeMouse(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
{
    R().relativeX = x;
    R().relativeY = y;
    *rx = 0;
    *ry = 0;
    return 0;
}
void DisplayExt(void* display, int32_t* w, int32_t* h)
{
    *w = display == nullptr ? -1 : 640;
    *h = 480;
}

template<class F>
void Add(const char* name, F* fn)
{
    Managed::AddInternalCall(name, reinterpret_cast<const void*>(fn));
}

// Installed once, before any wrapper of these names resolves.
void InstallStandIns()
{
    static bool s_Installed = false;
    if (s_Installed)
        return;
    s_Installed = true;
    Add("VivovEngine.Camera::WorldToScreenPoint_Injected", &CameraPoint);
    Add("VivovEngine.Camera::ViewportToWorldPoint_Injected", &CameraPoint);
    Add("VivovEngine.Camera::ScreenToWorldPoint_Injected", &CameraPoint);
    Add("VivovEngine.Camera::ScreenPointToRay_Injected", &CameraRay);
    Add("VivovEngine.Camera::GetAllCamerasCount", &CameraCount);
    Add("VivovEngine.Camera::GetAllCamerasImpl", &CameraFill);
    Add("VivovEngine.SystemInfo::SupportsTextureFormatNative", &SupportsFormat);
    Add("VivovEngine.Texture2D::Internal_CreateImpl", &CreateTexture2D);
    Add("VivovEngine.Texture3D::Internal_CreateImpl", &Create3D);
    Add("VivovEngine.Texture2D::get_isReadable", &IsReadable);
    Add("VivovEngine.Texture2D::SetPixelImpl_Injected", &SetPixel);
    Add("VivovEngine.Texture2D::GetPixels32", &GetPixels32);
    Add("VivovEngine.Texture2D::LoadRawTextureDataImpl", &LoadRaw);
    Add("VivovEngine.Texture::GetDataWidth", &TextureWidth);
    Add("VivovEngine.Texture::GetDataHeight", &TextureHeight);
    Add("VivovEngine.Sprite::CreateSprite_Injected", &CreateSprite);
    Add("VivovEngine.Sprite::GetPacked", &SpritePacked);
    Add("VivovEngine.Sprite::GetPackingMode", &SpritePackingMode);
    Add("VivovEngine.Sprite::GetTextureRect_Injected", &SpriteTextureRect);
    Add("VivovEngine.Sprite::get_border_Injected", &SpriteBorder);
    Add("VivovEngine.Sprite::GetPhysicsShapeCount", &SpriteShapeCount);
    Add("VivovEngine.Sprite::GetPhysicsShapeImpl", &SpriteShape);
    Add("VivovEngine.RectTransform::get_anchorMin_Injected", &RectGet<0>);
    Add("VivovEngine.RectTransform::set_anchorMin_Injected", &RectSet<0>);
    Add("VivovEngine.RectTransform::get_anchorMax_Injected", &RectGet<1>);
    Add("VivovEngine.RectTransform::set_anchorMax_Injected", &RectSet<1>);
    Add("VivovEngine.RectTransform::get_anchoredPosition_Injected", &RectGet<2>);
    Add("VivovEngine.RectTransform::set_anchoredPosition_Injected", &RectSet<2>);
    Add("VivovEngine.RectTransform::get_sizeDelta_Injected", &RectGet<3>);
    Add("VivovEngine.RectTransform::set_sizeDelta_Injected", &RectSet<3>);
    Add("VivovEngine.RectTransform::get_pivot_Injected", &RectGet<4>);
    Add("VivovEngine.RectTransform::set_pivot_Injected", &RectSet<4>);
    Add("VivovEngine.RectTransform::get_rect_Injected", &RectOfTransform);
    Add("VivovEngine.Transform::GetParent", &NoParent);
    Add("VivovEngine.Display::RelativeMouseAtImpl", &RelativeMouse);
    Add("VivovEngine.Display::GetSystemExtImpl", &DisplayExt);
}

class ViewApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStandIns();
        R() = Recorder();
    }
};

std::string Message(Managed::Exception* e)
{
    return e == nullptr ? "" : ExceptionMessage(e);
}
} // namespace

// ---- Camera --------------------------------------------------------------------------------------

TEST_F(ViewApiTest, CameraOneArgumentOverloadsPassTheMonoEye)
{
    Camera* camera = Managed::New<Camera>();
    camera->WorldToScreenPoint(Vector3(1, 2, 3));
    camera->ViewportToWorldPoint(Vector3(1, 2, 3));
    camera->ScreenToWorldPoint(Vector3(1, 2, 3));
    camera->ScreenPointToRay(Vector3(10, 20, 5));
    const Ray first = camera->ScreenPointToRay(Vector3(10, 20, -3));
    EXPECT_EQ(R().eyes, (std::vector<int32_t>{2, 2, 2, 2, 2}));
    EXPECT_TRUE(R().lastRayPoint.Equals(Vector2(10, 20)));
    EXPECT_TRUE(first.origin().Equals(Vector3(10, 20, 0)));
    camera->WorldToScreenPoint(Vector3(1, 2, 3), 0);
    EXPECT_EQ(R().eyes.back(), 0);
}

TEST_F(ViewApiTest, GetAllCamerasChecksTheArrayBeforeFillingIt)
{
    R().cameraCount = 2;
    Managed::Exception* e = CatchScriptException([] { Camera::GetAllCameras(nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    e = CatchScriptException([] { Camera::GetAllCameras(Managed::ArrayOf<Camera*>::New(1)); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_TRUE(R().calls.empty());
    Managed::ArrayOf<Camera*> exact = Managed::ArrayOf<Camera*>::New(2);
    EXPECT_EQ(Camera::GetAllCameras(exact), 2);
    Managed::ArrayOf<Camera*> longer = Managed::ArrayOf<Camera*>::New(3);
    EXPECT_EQ(Camera::GetAllCameras(longer), 2);
    EXPECT_EQ(longer->GetUnchecked(2), nullptr);
}

namespace
{
std::vector<std::string> g_Fired;
void FiredA(Camera*) { g_Fired.push_back("a"); }
void FiredB(Camera*) { g_Fired.push_back("b"); }
} // namespace

TEST_F(ViewApiTest, RenderCallbacksRunInCombinationOrder)
{
    g_Fired.clear();
    Camera::FireOnPreRender(Managed::New<Camera>());
    EXPECT_TRUE(g_Fired.empty());
    Camera::onPreRender = static_cast<Camera::CameraCallback*>(Managed::CombineDelegates(
        Camera::CameraCallback::Create(&FiredA), Camera::CameraCallback::Create(&FiredB)));
    Camera::FireOnPreRender(Managed::New<Camera>());
    Camera::FireOnPostRender(Managed::New<Camera>());
    EXPECT_EQ(g_Fired, (std::vector<std::string>{"a", "b"}));
    Camera::onPreRender = nullptr;
}

// ---- Sprite --------------------------------------------------------------------------------------

TEST_F(ViewApiTest, SpriteCreateAppliesItsDefaultsAndChecks)
{
    WrappedEngineObject native;
    Texture2D* texture = Managed::New<Texture2D>();
    texture->m_CachedPtr = native.native;

    Sprite* sprite = Sprite::Create(texture, Rect(0, 0, 64, 64), Vector2(0.5f, 0.5f));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(R().createPpu, 100.0f);
    EXPECT_EQ(R().createExtrude, 0u);
    EXPECT_EQ(R().createMeshType, 1);
    EXPECT_TRUE(R().createBorder.Equals(Vector4(0, 0, 0, 0)));
    EXPECT_FALSE(R().createFlag);
    EXPECT_TRUE(R().createPivot.Equals(Vector2(0.5f, 0.5f)));

    Managed::Exception* e = CatchScriptException([&] { Sprite::Create(texture, Rect(1, 0, 64, 64), Vector2()); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_NE(Message(e).find("(1, 0, 64, 64) from a 64x64 texture"), std::string::npos) << Message(e);
    for (float ppu : {0.0f, -1.0f})
    {
        e = CatchScriptException([&] { Sprite::Create(texture, Rect(0, 0, 8, 8), Vector2(), ppu); });
        EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException") << ppu;
    }
    // A destroyed or missing texture gives no sprite and raises nothing.
    EXPECT_EQ(Sprite::Create(nullptr, Rect(0, 0, 1, 1), Vector2()), nullptr);
    texture->m_CachedPtr = nullptr;
    EXPECT_EQ(Sprite::Create(texture, Rect(0, 0, 1, 1), Vector2()), nullptr);
}

TEST_F(ViewApiTest, PackedSpriteReportsAnEmptyTextureRectUnlessPackingModeIsOne)
{
    Sprite* sprite = Managed::New<Sprite>();
    struct Case
    {
        int32_t packed, mode;
        bool empty;
    };
    for (const Case& c : {Case{1, 0, true}, Case{1, 1, false}, Case{0, 0, false}, Case{2, 0, false}})
    {
        R().packed = c.packed;
        R().packingMode = c.mode;
        EXPECT_EQ(sprite->textureRect().Equals(Rect::zero()), c.empty) << c.packed << " " << c.mode;
    }
    R().border = Vector4(1, 2, 3, 4);
    EXPECT_TRUE(Sprites::DataUtility::GetMinSize(sprite).Equals(Vector2(4, 6)));
    EXPECT_EQ(ExceptionClassName(CatchScriptException([] { Sprites::DataUtility::GetMinSize(nullptr); })),
              "System.NullReferenceException");
}

TEST_F(ViewApiTest, PhysicsShapeIndexIsChecked)
{
    Sprite* sprite = Managed::New<Sprite>();
    auto* list = Managed::List<Vector2>::New();
    R().physicsShapeCount = 2;
    for (int32_t index : {-1, 2})
        EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { sprite->GetPhysicsShape(index, list); })),
                  "System.IndexOutOfRangeException")
            << index;
    EXPECT_EQ(sprite->GetPhysicsShape(1, list), 0);
    R().physicsShapeCount = 0;
    EXPECT_NE(CatchScriptException([&] { sprite->GetPhysicsShape(0, list); }), nullptr);
    EXPECT_EQ(R().calls, (std::vector<std::string>{"GetPhysicsShapeImpl"}));
    EXPECT_FALSE(U2D::SpriteAtlasManager::RequestAtlas(String::New("tag")));
    EXPECT_EQ(U2D::SpriteAtlasManager::s_RegisterDelegate, nullptr);
}

// ---- Texture -------------------------------------------------------------------------------------

TEST_F(ViewApiTest, TextureCreationRequestsTheDefaultFormatAndColourSpace)
{
    Texture2D::Create(8, 8);
    EXPECT_EQ(R().createdGraphicsFormat, Experimental::Rendering::GraphicsFormatUtility::GetGraphicsFormat(4, true));
    EXPECT_EQ(R().createdFlags, 1);
    Texture3D::Create(4, 4, 4, 4, false);
    EXPECT_EQ(R().createdGraphicsFormat, Experimental::Rendering::GraphicsFormatUtility::GetGraphicsFormat(4, false));
    EXPECT_EQ(R().createdFlags, 0);
    // An undefined format raises before any engine call.
    R().createdFlags = -1;
    Managed::Exception* e = CatchScriptException([] { Texture2D::Create(8, 8, 999, false); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_EQ(R().createdFlags, -1);
    // An unsupported plain format logs an error and leaves the texture without an engine texture.
    R().formatSupported = false;
    EngineApiLogCapture log;
    Texture2D* t = Texture2D::Create(8, 8, 4, false);
    EXPECT_EQ(R().createdFlags, -1);
    EXPECT_FALSE(VivovEngine::Object::op_Implicit(t));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("'RGBA32' is not supported"), std::string::npos);
}

TEST_F(ViewApiTest, ReadableCheckRaisesBeforeAnyEngineCall)
{
    WrappedEngineObject native;
    Texture2D* texture = Managed::New<Texture2D>();
    texture->m_CachedPtr = native.native;
    R().readable = false;
    Managed::Exception* e = CatchScriptException([&] { texture->SetPixel(0, 0, Color::white()); });
    EXPECT_EQ(ExceptionClassName(e), "VivovEngine.VivovException");
    EXPECT_NE(Message(e).find("is not readable"), std::string::npos);
    EXPECT_NE(CatchScriptException([&] { texture->LoadRawTextureData(nullptr, 0); }), nullptr);
    texture->GetPixels32();
    EXPECT_EQ(R().calls, (std::vector<std::string>{"GetPixels32"}));

    R().readable = true;
    EngineApiLogCapture log;
    int32_t data = 0;
    texture->LoadRawTextureData(&data, 0);
    EXPECT_EQ(log.Entries().size(), 1u);
    texture->LoadRawTextureData(&data, 4);
    EXPECT_EQ(R().calls.back(), "LoadRawTextureDataImpl");
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { texture->set_width(3); })), "System.NotImplementedException");
}

// ---- RectTransform, RectOffset -------------------------------------------------------------------

TEST_F(ViewApiTest, RectTransformOffsetsAndInsetsFollowTheStoredValues)
{
    RectTransform* t = Managed::New<RectTransform>();
    auto& v = R().rectValues[t];
    v["pivot"] = Vector2(0.5f, 0.5f);
    v["sizeDelta"] = Vector2(100, 50);
    v["anchoredPosition"] = Vector2(10, 20);
    EXPECT_TRUE(t->offsetMin().Equals(Vector2(-40, -5)));
    EXPECT_TRUE(t->offsetMax().Equals(Vector2(60, 45)));
    t->set_offsetMin(t->offsetMin());
    EXPECT_TRUE(v["sizeDelta"].Equals(Vector2(100, 50)));
    EXPECT_TRUE(v["anchoredPosition"].Equals(Vector2(10, 20)));
    t->set_offsetMax(Vector2(70, 45));
    EXPECT_TRUE(v["sizeDelta"].Equals(Vector2(110, 50)));
    EXPECT_TRUE(v["anchoredPosition"].Equals(Vector2(15, 20)));

    v["anchoredPosition"] = Vector2(0, 0);
    t->SetInsetAndSizeFromParentEdge(0, 10, 100);
    EXPECT_EQ(v["anchorMin"].x, 0.0f);
    EXPECT_EQ(v["anchorMax"].x, 0.0f);
    EXPECT_EQ(v["sizeDelta"].x, 100.0f);
    EXPECT_EQ(v["anchoredPosition"].x, 60.0f);
    t->SetInsetAndSizeFromParentEdge(1, 10, 100);
    EXPECT_EQ(v["anchorMin"].x, 1.0f);
    EXPECT_EQ(v["anchorMax"].x, 1.0f);
    EXPECT_EQ(v["anchoredPosition"].x, -60.0f);
    t->SetInsetAndSizeFromParentEdge(2, 5, 40);
    EXPECT_EQ(v["anchorMax"].y, 1.0f);
    EXPECT_EQ(v["anchoredPosition"].y, -25.0f);

    // Without a rect-transform parent the parent size is zero.
    t->SetSizeWithCurrentAnchors(0, 200);
    EXPECT_EQ(v["sizeDelta"].x, 200.0f);
    R().calls.clear();
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { t->SetSizeWithCurrentAnchors(2, 1); })),
              "System.IndexOutOfRangeException");
    EXPECT_TRUE(R().calls.empty());
}

TEST_F(ViewApiTest, CornersNeedFourElements)
{
    RectTransform* t = Managed::New<RectTransform>();
    R().rects[t] = Rect(1, 2, 10, 20);
    auto five = Managed::ArrayOf<Vector3>::New(5);
    five->GetUnchecked(4) = Vector3(7, 7, 7);
    t->GetLocalCorners(five);
    EXPECT_TRUE(five->GetUnchecked(0).Equals(Vector3(1, 2, 0)));
    EXPECT_TRUE(five->GetUnchecked(1).Equals(Vector3(1, 22, 0)));
    EXPECT_TRUE(five->GetUnchecked(2).Equals(Vector3(11, 22, 0)));
    EXPECT_TRUE(five->GetUnchecked(3).Equals(Vector3(11, 2, 0)));
    EXPECT_TRUE(five->GetUnchecked(4).Equals(Vector3(7, 7, 7)));
    EngineApiLogCapture log;
    auto three = Managed::ArrayOf<Vector3>::New(3);
    t->GetLocalCorners(three);
    t->GetWorldCorners(nullptr);
    EXPECT_EQ(log.Entries().size(), 2u);
    EXPECT_TRUE(three->GetUnchecked(0).Equals(Vector3(0, 0, 0)));
}

TEST_F(ViewApiTest, RectOffsetFormatsItsFourInsetsInOrder)
{
    RectOffset* offset = RectOffset::Create(1, 2, 3, 4);
    EXPECT_EQ(Managed::ToUTF8(offset->ToString()), "RectOffset (l:1 r:2 t:3 b:4)");
    EXPECT_EQ(offset->horizontal(), 3);
    EXPECT_EQ(offset->vertical(), 7);
    RectOffset::Finalize(offset);
    EXPECT_EQ(offset->m_Ptr, nullptr);
    // A borrowed record is never released here.
    int32_t record[4] = {0, 0, 0, 0};
    RectOffset* borrowed = RectOffset::Create(offset, record);
    RectOffset::Finalize(borrowed);
    EXPECT_EQ(borrowed->m_Ptr, static_cast<void*>(record));
}

// ---- Display, SystemInfo -------------------------------------------------------------------------

TEST_F(ViewApiTest, DisplayListAndRelativeMouse)
{
    Display* defaultDisplay = Display::main();
    ASSERT_NE(defaultDisplay, nullptr);
    EXPECT_EQ(defaultDisplay->nativePointer, nullptr);
    EXPECT_EQ(defaultDisplay->systemWidth(), -1);
    Display::RecreateDisplayList(Managed::ArrayOf<void*>::New(0));
    EXPECT_EQ(Display::main(), defaultDisplay);
    int screens[2];
    auto pointers = Managed::ArrayOf<void*>::New(2);
    pointers->GetUnchecked(0) = &screens[0];
    pointers->GetUnchecked(1) = &screens[1];
    Display::RecreateDisplayList(pointers);
    EXPECT_EQ(Display::displays->GetLength(), 2);
    EXPECT_EQ(Display::main()->nativePointer, &screens[0]);
    EXPECT_EQ(Display::main()->systemWidth(), 640);
    Display::RelativeMouseAt(Vector3(10.9f, -3.7f, 0));
    EXPECT_EQ(R().relativeX, 10);
    EXPECT_EQ(R().relativeY, -3);
    Display::ClassInit();
}

// ---- Screen and preferences over the real bodies -------------------------------------------------

TEST_F(ViewApiTest, ScreenReadsThePhoneScreenManager)
{
    ResetScreenManagerIPhoneState();
    SetScreenManager(&GetScreenManagerIPhone());
    EXPECT_EQ(SetScreenSize(2436, 1125, 1), 3);
    EXPECT_EQ(Screen::orientation(), 3);
    EXPECT_EQ(Screen::width(), 2436);
    SetScreenSize(1125, 2436, 1);
    SetSafeArea(0, 102, 1125, 2202);
    SetRenderSize(562, 1218);
    EXPECT_TRUE(Screen::safeArea().Equals(Rect(0, 51, 562, 1101)));
    EXPECT_EQ(Screen::height(), 1218);
    Screen::set_sleepTimeout(-1);
    EXPECT_EQ(Screen::sleepTimeout(), -1);
    Screen::set_sleepTimeout(30);
    EXPECT_EQ(Screen::sleepTimeout(), 15);
    EXPECT_TRUE(Screen::fullScreen());
    SetScreenManager(nullptr);
    ResetScreenManagerIPhoneState();
}

namespace
{
std::vector<std::string> g_PrefsEvents;
void OnPrefsDeleted(bool after) { g_PrefsEvents.push_back(after ? "after" : "before"); }
} // namespace

TEST_F(ViewApiTest, PlayerPrefsRoundTripThroughTheFileStore)
{
    char pattern[] = "/tmp/vivov-view-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/prefs";
    ASSERT_TRUE(::PlayerPrefs::OpenStore(file.c_str()));

    VivovEngine::PlayerPrefs::SetInt(String::New("level"), 7);
    VivovEngine::PlayerPrefs::SetFloat(String::New("volume"), 0.25f);
    VivovEngine::PlayerPrefs::SetString(String::New("name@home"), String::New("Ada"));
    VivovEngine::PlayerPrefs::Save();
    // Reopened from the file: every value is back, "@" folded into "_".
    ASSERT_TRUE(::PlayerPrefs::OpenStore(file.c_str()));
    EXPECT_EQ(VivovEngine::PlayerPrefs::GetInt(String::New("level")), 7);
    EXPECT_EQ(VivovEngine::PlayerPrefs::GetFloat(String::New("volume"), 1.0f), 0.25f);
    EXPECT_EQ(Managed::ToUTF8(VivovEngine::PlayerPrefs::GetString(String::New("name_home"))), "Ada");
    EXPECT_TRUE(VivovEngine::PlayerPrefs::HasKey(String::New("level")));
    // One-argument getters give 0 and the empty text for a missing key.
    EXPECT_EQ(VivovEngine::PlayerPrefs::GetInt(String::New("missing")), 0);
    EXPECT_EQ(Managed::ToUTF8(VivovEngine::PlayerPrefs::GetString(String::New("missing"))), "");
    EXPECT_EQ(VivovEngine::PlayerPrefs::GetInt(String::New("volume"), 3), 3);

    VivovEngine::PlayerPrefs::DeleteKey(String::New("level"));
    EXPECT_FALSE(VivovEngine::PlayerPrefs::HasKey(String::New("level")));
    g_PrefsEvents.clear();
    GetPlayerPrefsDeletedCallbacks().Register(&OnPrefsDeleted);
    VivovEngine::PlayerPrefs::DeleteAll();
    GetPlayerPrefsDeletedCallbacks().Unregister(&OnPrefsDeleted);
    EXPECT_EQ(g_PrefsEvents, (std::vector<std::string>{"before", "after"}));
    EXPECT_FALSE(VivovEngine::PlayerPrefs::HasKey(String::New("volume")));

    ::PlayerPrefs::OpenStore("");
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}

TEST_F(ViewApiTest, KeyboardDefaultsSelectionAndRelease)
{
    ResetKeyboardState();
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(String::New("abc"), 2, true, false, false);
    auto* record = static_cast<KeyboardRecord*>(keyboard->m_Ptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->keyboardType, 2);
    EXPECT_EQ(record->autocorrection, 1);
    EXPECT_EQ(record->alert, 0);
    EXPECT_EQ(record->characterLimit, 0);
    EXPECT_EQ(record->placeholder, "");
    EXPECT_FALSE(keyboard->canGetSelection);
    keyboard->SetSelection(3, 0);
    int32_t start = 0, length = 0;
    TouchScreenKeyboard::GetSelection(&start, &length);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { keyboard->SetSelection(3, 1); })),
              "System.ArgumentOutOfRangeException");
    EXPECT_EQ(keyboard->status(), 0);
    keyboard->Destroy();
    keyboard->Destroy();
    EXPECT_EQ(keyboard->m_Ptr, nullptr);
    // A released keyboard is refused by the engine for "_vivov_self".
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { keyboard->text(); })), "System.ArgumentNullException");
    ResetKeyboardState();
}

// ---- small types ---------------------------------------------------------------------------------

TEST_F(ViewApiTest, ContextMenuDefaultsAndMissingObjectExceptions)
{
    ContextMenu* menu = ContextMenu::Create(String::New("Reset"));
    EXPECT_EQ(menu->priority, 1000000);
    EXPECT_FALSE(menu->validate);
    EXPECT_EQ(ContextMenu::Create(String::New("R"), true)->priority, 1000000);
    EXPECT_EQ(ContextMenu::Create(String::New("R"), true, 5)->priority, 5);
    Managed::Exception* a = AbsentComponentException::Create();
    Managed::Exception* b = AbsentReferenceException::Create();
    EXPECT_EQ(a->GetHResult(), -2147467261);
    EXPECT_EQ(b->GetHResult(), -2147467261);
    EXPECT_EQ(Managed::ToUTF8(a->GetRawMessage()), Managed::ToUTF8(b->GetRawMessage()));
    iOS::LocalNotification::ClassInit();
    EXPECT_EQ(iOS::LocalNotification::referenceDateTicks, 631139040000000000LL);
}

TEST_F(ViewApiTest, CullingGroupEventsReadTheCallbackBeforeEachRecord)
{
    CullingGroup* group = Managed::New<CullingGroup>();
    CullingGroup::SendEvents(group, nullptr, 0);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([] { CullingGroup::SendEvents(nullptr, nullptr, 1); })),
              "System.NullReferenceException");
    static int s_Seen = 0;
    s_Seen = 0;
    group->m_OnStateChanged = CullingGroup::StateChanged::Create(+[](CullingGroupEvent e) { s_Seen += e.m_Index; });
    CullingGroupEvent events[2];
    events[0].m_Index = 1;
    events[1].m_Index = 10;
    CullingGroup::SendEvents(group, events, 2);
    EXPECT_EQ(s_Seen, 11);
}

TEST_F(ViewApiTest, SystemInformationCursorAndConnectionAnswers)
{
    EXPECT_EQ(SystemInfo::deviceType(), 1);
    EXPECT_EQ(SystemInfo::operatingSystemFamily(), 0);
    EXPECT_TRUE(SystemInfo::supportsAccelerometer());
    EXPECT_TRUE(SystemInfo::supportsLocationService());
    EXPECT_FALSE(SystemInfo::supportsGyroscope());
    EXPECT_EQ(SystemInfo::supportsVibration(), std::string(GetDeviceModel()).rfind("iPhone", 0) == 0);
    EXPECT_EQ(Managed::ToUTF8(SystemInfo::operatingSystem()), std::string(GetSystemName()) + " " + GetSystemVersion());
    EXPECT_GT(SystemInfo::processorCount(), 0);
    EXPECT_EQ(Managed::ToUTF8(SystemInfo::deviceModel()), GetDeviceModel());

    ResetScreenManagerIPhoneState();
    SetScreenManager(&GetScreenManagerIPhone());
    EXPECT_TRUE(Cursor::visible());
    Cursor::set_lockState(1);
    EXPECT_EQ(Cursor::lockState(), 1);
    Cursor::set_lockState(0);
    SetScreenManager(nullptr);

    using IsConnectedFn = bool (*)();
    auto isConnected = reinterpret_cast<IsConnectedFn>(const_cast<void*>(Managed::ResolveInternalCall("VivovEngine.PlayerConnectionInternal::IsConnected")));
    EXPECT_FALSE(isConnected());
}
