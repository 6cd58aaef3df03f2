// The camera of the Direct3D 9 renderer: a placement matrix (rows right, up, at, position)
// and projection numbers, no device objects. Drawing points the viewport at the camera's
// area, clears it and has the context draw the scene through it; the frame render asks for
// its view and projection matrices and its six culling planes. Screen points are window
// client coordinates.
#pragma once

#include "Core/RWVisual/DXUIContext.h"
#include "Core/RWVisual/UICamera.h"

#include <vector>

class DXUICamera : public UICamera
{
public:
    // Throws "No active scene".
    DXUICamera(UIObject* parent, const UIRect& area);
    ~DXUICamera() override;

    void Render(UIContext*) override {}
    void Draw(UIContext* context) override;
    void SetLocation(const Vector& position, const Quatn& orientation) override;
    void GetLocation(Vector& position, Quatn& orientation) override;
    Vector GetPosition() override;
    void SetPosition(const Vector& position) override;
    Quatn GetOrientation() override;
    void SetOrientation(const Quatn& orientation) override;
    void SetTransform(const Matrix& transform) override { myTransform = transform; }
    Matrix GetTransform() override { return myTransform; }
    void SetFocalLength(float focalLength) override;
    void SetViewAngles(float horizontal, float vertical) override;
    void SetViewOffset(float x, float y) override
    {
        myViewOffsetX = x;
        myViewOffsetY = y;
    }
    void GetRay(float x, float y, Vector& start, Vector& end) override;
    void GetScreenPoint(const Vector& point, float& x, float& y) override;
    void SetClipPlanes(float nearPlane, float farPlane) override
    {
        myNearClip = nearPlane;
        myFarClip = farPlane;
    }
    void SetFog(int mode, float start, float end, float density, const Colour& colour) override;
    void SetBackground(const Colour& colour) override { myBackground = colour; }
    Scene* GetScene() override { return myScene; }
    void SetTarget(const Vector& target, const Vector& up) override;
    Vector GetHeading() override;
    void UpdateFromInput() override {}
    void AddLine(const Vector& start, const Vector& end, const Colour& colour, float width) override;
    void ClearLines() override { myLines.clear(); }
    std::string GetImageAsString() override { return ""; }
    bool SaveToFile(const std::string& fileName, std::string& error) override;
    void SetBluescreen(bool on) override { myBluescreen = on; }

    Gpu::Matrix4 GetViewMatrix() const;
    Gpu::Matrix4 GetProjectionMatrix() const;
    void GetFrustumPlanes(std::vector<FrustumPlane>& planes) const;

    float GetNearClip() const { return myNearClip; }
    float GetFarClip() const { return myFarClip; }
    float GetFogStart() const { return myFogStart; }
    float GetFogEnd() const { return myFogEnd; }
    float GetFogDensity() const { return myFogDensity; }
    // 0: no fog, as on the kit's renderer (a camera never given fog draws clear).
    int GetFogMode() const { return myFogMode; }
    const Colour& GetFogColour() const { return myFogColour; }
    const Colour& GetBackground() const { return myBackground; }
    bool GetBluescreen() const { return myBluescreen; }

private:
    Gpu::Viewport GetViewport() const;

    Matrix myTransform;
    Scene* myScene = nullptr;
    float myViewWindowX = 1.0f;
    float myViewWindowY = 1.0f;
    float myViewOffsetX = 0.0f;
    float myViewOffsetY = 0.0f;
    float myNearClip = 0.1f;
    float myFarClip = 100.0f;
    Colour myBackground{0.0f, 0.0f, 1.0f, 1.0f};
    int myFogMode = 0;
    float myFogStart = 0.0f;
    float myFogEnd = 0.0f;
    float myFogDensity = 0.0f;
    Colour myFogColour{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<CameraLine> myLines;
    bool myBluescreen = false;
};
