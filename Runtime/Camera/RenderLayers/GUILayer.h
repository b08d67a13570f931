#pragma once
// The legacy screen-space GUI: GUIElement components placed by their transform in a camera's
// normalised rectangle, the GUITexture element that draws a texture as a nine-slice grid in pixels,
// and the GUILayer a camera's game object carries to draw every live element after the camera and
// to answer which element lies under a screen point. Elements join and leave one process-wide
// registry through a queue applied at the next draw.

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Utilities/BitField.h"

class PassStateContext;
class ShaderPropertySheet;

class GUIElement : public Behaviour
{
    DECLARE_NATIVE_CLASS(GUIElement, Behaviour, GUIElement)
public:
    explicit GUIElement(MemLabelId label) : Behaviour(label) {}

    // Queue this element's joining or leaving (called exactly when it becomes, or stops being,
    // active and enabled).
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void DrawElement(const Rectf& cameraRect, PassStateContext& state) = 0;
    // Relative to the camera rectangle's origin.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // x <= px < x + width and y <= py < y + height (NaN gives false).
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

class GUITexture : public GUIElement
{
    DECLARE_NATIVE_CLASS(GUITexture, GUIElement, GUITexture)
public:
    explicit GUITexture(MemLabelId label);
    ~GUITexture() override;

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void DrawElement(const Rectf& cameraRect, PassStateContext& state) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    PPtr<Texture> GetTexture() const { return m_Texture; }
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);
    ShaderPropertySheet* GetPropertySheet() const { return m_Sheet; }

private:
    void BuildPropertySheet();
    void CacheTextureState(Texture& texture);

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset;
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    ShaderPropertySheet* m_Sheet = nullptr;
    int32_t m_ImageWidth = 0;
    int32_t m_ImageHeight = 0;
    int32_t m_MipLimit = 0;
};

class GUILayer : public Behaviour
{
    DECLARE_NATIVE_CLASS(GUILayer, Behaviour, GUILayer)
public:
    explicit GUILayer(MemLabelId label) : Behaviour(label) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Every registered element whose layer is in the mask, by transform z (greater z drawn later).
    void DrawElements(uint32_t cullingMask, PassStateContext& state, const Rectf& pixelRect);
    // The element under the screen point (greatest z; the lowest instance ID among equals), or null.
    GUIElement* HitTest(const Vector2f& screenPoint);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

class GUIElementRegistry
{
public:
    void QueueAddition(int32_t instanceID) { m_Pending.push_back({true, instanceID}); }
    void QueueRemoval(int32_t instanceID) { m_Pending.push_back({false, instanceID}); }
    // Applies the queue in call order.
    void ApplyPendingChanges();
    const std::set<int32_t>& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct Change
    {
        bool add;
        int32_t instanceID;
    };
    std::set<int32_t> m_Elements;
    std::vector<Change> m_Pending;
};

GUIElementRegistry* GetGUIElementRegistryPtr();

// The camera render driver's step: the camera's enabled GUI layer draws its elements.
class Camera;
void RenderCameraGUILayer(Camera& camera, PassStateContext& state);

// Registers GUIElement, GUITexture and GUILayer with their transfers.
void BindGUILayerClasses();

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
