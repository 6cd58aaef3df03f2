// A 3D viewport in the on-screen tree: a UI object whose area shows a scene as seen from a
// camera. The camera's axes are right, up and at (it looks along at); a point on its right
// side is seen left of the centre of the picture.
#pragma once

#include "Core/Foundation/Colour.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/UIObject.h"

#include <string>
#include <vector>

class Scene;

struct CameraLine
{
    Vector myStart;
    Vector myEnd;
    Colour myColour;
    float myWidth = 1.0f;
};

class UICamera : public UIObject
{
public:
    UICamera(UIObject* parent, const UIRect& area) : UIObject(parent, area, kFlagHitTest) {}

    void Draw(UIContext* context) override = 0;

    virtual void SetLocation(const Vector& position, const Quatn& orientation) = 0;
    virtual void GetLocation(Vector& position, Quatn& orientation) = 0;
    virtual Vector GetPosition() = 0;
    virtual void SetPosition(const Vector& position) = 0;
    virtual Quatn GetOrientation() = 0;
    virtual void SetOrientation(const Quatn& orientation) = 0;
    virtual void SetTransform(const Matrix& transform) = 0;
    virtual Matrix GetTransform() = 0;
    virtual void SetFocalLength(float focalLength) = 0;
    virtual void SetViewAngles(float horizontal, float vertical) = 0;
    virtual void SetViewOffset(float x, float y) = 0;
    virtual void GetRay(float x, float y, Vector& start, Vector& end) = 0;
    virtual void GetScreenPoint(const Vector& point, float& x, float& y) = 0;
    virtual void SetClipPlanes(float nearPlane, float farPlane) = 0;
    virtual void SetFog(int mode, float start, float end, float density, const Colour& colour) = 0;
    virtual void SetBackground(const Colour& colour) = 0;
    virtual Scene* GetScene() = 0;
    virtual void SetTarget(const Vector& target, const Vector& up) = 0;
    virtual Vector GetHeading() = 0;
    virtual void UpdateFromInput() = 0;
    virtual void AddLine(const Vector& start, const Vector& end, const Colour& colour, float width) = 0;
    virtual void ClearLines() = 0;
    virtual std::string GetImageAsString() = 0;
    // False, with the reason in error, when the picture cannot be written.
    virtual bool SaveToFile(const std::string& fileName, std::string& error) = 0;
    virtual void SetBluescreen(bool on) = 0;
};
