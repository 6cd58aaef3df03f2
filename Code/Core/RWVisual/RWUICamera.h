// The camera of the kit's renderer: a kit camera with its own frame and sizeless rasters
// that the render context points at the camera's area of the frame buffer each time it
// renders through it. Adds the keyboard-and-mouse fly control and the picture as text.
#pragma once

#include "Core/RWVisual/UICamera.h"

namespace RenderKit
{
struct Camera;
struct Raster;
} // namespace RenderKit

class RWUICamera : public UICamera
{
public:
    // Throws "No active scene", "Failed to create camera", "Failed to create frame buffer"
    // or "Failed to create z buffer".
    RWUICamera(UIObject* parent, const UIRect& area);
    ~RWUICamera() override;

    void Draw(UIContext* context) override;
    void SetLocation(const Vector& position, const Quatn& orientation) override;
    void GetLocation(Vector& position, Quatn& orientation) override;
    Vector GetPosition() override;
    void SetPosition(const Vector& position) override;
    Quatn GetOrientation() override;
    void SetOrientation(const Quatn& orientation) override;
    void SetTransform(const Matrix& transform) override;
    Matrix GetTransform() override;
    void SetFocalLength(float focalLength) override;
    void SetViewAngles(float horizontal, float vertical) override;
    void SetViewOffset(float x, float y) override;
    void GetRay(float x, float y, Vector& start, Vector& end) override;
    void GetScreenPoint(const Vector& point, float& x, float& y) override;
    void SetClipPlanes(float nearPlane, float farPlane) override;
    void SetFog(int mode, float start, float end, float density, const Colour& colour) override;
    void SetBackground(const Colour& colour) override { myBackground = colour; }
    Scene* GetScene() override { return myScene; }
    void SetTarget(const Vector& target, const Vector& up) override;
    Vector GetHeading() override;
    void UpdateFromInput() override;
    void AddLine(const Vector& start, const Vector& end, const Colour& colour, float width) override;
    void ClearLines() override { myLines.clear(); }
    std::string GetImageAsString() override;
    bool SaveToFile(const std::string&, std::string&) override { return true; }
    void SetBluescreen(bool) override {}

    RenderKit::Camera* GetKitCamera() const { return myCamera; }
    const Colour& GetBackground() const { return myBackground; }
    int GetFogMode() const { return myFogMode; }
    float GetFogStart() const { return myFogStart; }
    float GetFogEnd() const { return myFogEnd; }
    float GetFogDensity() const { return myFogDensity; }
    const Colour& GetFogColour() const { return myFogColour; }
    const std::vector<CameraLine>& GetLines() const { return myLines; }

    // The raster's pixels as text: "080808" "00", width and height as two bytes each, then
    // red, green and blue of every pixel, two upper-case hexadecimal digits each. Empty for
    // an unsupported depth.
    static std::string EncodeRaster(RenderKit::Raster* raster);

private:
    void Destroy();

    RenderKit::Camera* myCamera = nullptr;
    Colour myBackground{0.7f, 0.7f, 1.0f, 1.0f};
    Scene* myScene = nullptr;
    int myFogMode = 0;
    float myFogStart = 0.0f;
    float myFogEnd = 0.0f;
    float myFogDensity = 0.0f;
    Colour myFogColour;
    std::vector<CameraLine> myLines;
};
