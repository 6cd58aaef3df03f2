// The render context of the desktop: the one object through which the tree, the cameras and
// the widgets draw. It carries the clip and origin stacks of the 2D drawing; each back end
// draws quads and lines, renders the scenes of its cameras, begins and presents frames.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/Texture.h"
#include "Core/RWVisual/UIQuad.h"
#include "Core/RWVisual/UIRect.h"

#include <cstdint>
#include <string>
#include <vector>

class UICamera;

struct UIPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

class UIContext
{
public:
    class SyncInterface
    {
    public:
        virtual ~SyncInterface() = default;
        virtual std::string Sync() = 0;
    };

    // Thrown by a back end that cannot begin drawing; the desktop drops the rest of the frame.
    class BadCamera : public Exception
    {
    public:
        BadCamera() : Exception("") {}
    };

    UIContext() = default;
    virtual ~UIContext() = default;
    UIContext(const UIContext&) = delete;
    UIContext& operator=(const UIContext&) = delete;

    virtual void DrawQuad(const UIQuad& quad) = 0;
    virtual void DrawLine(const UIPoint& from, const UIPoint& to, const float (&colour)[4], float width) = 0;
    virtual void RenderScene(UICamera* camera) = 0;
    virtual void BeginFrame() = 0;
    virtual void Present() = 0;
    virtual void Resize() = 0;

    const std::vector<UIRect>& GetClipStack() const { return myClipStack; }
    const std::vector<UIPoint>& GetOriginStack() const { return myOriginStack; }
    // (0, 0, 0, 0) and (0, 0) when the stacks are empty.
    UIRect GetTopClip() const;
    UIPoint GetTopOrigin() const;

    static SyncInterface* ourSyncInterface;

private:
    friend class UIClipStack;
    std::vector<UIRect> myClipStack;
    std::vector<UIPoint> myOriginStack;
};

// The clip and origin stacks of a context.
class UIClipStack
{
public:
    static void PushArea(UIContext* context, const UIRect& area);
    static void PopArea(UIContext* context);
    static void PushOffset(UIContext* context, float x, float y);
    static void PopOffset(UIContext* context);
    static void SetScreenArea(UIContext* context, const UIRect& area);
    static UIRect Intersect(const UIRect& a, const UIRect& b);
};

// The part of the quad's area (moved by the context's origin) inside its top clip rectangle,
// and the texture coordinates of that part: left, top, right, bottom edges in pixels and
// u0, v0, u1, v1. False when nothing is visible.
struct VisibleQuad
{
    float left, top, right, bottom;
    float u0, v0, u1, v1;
};
bool ClipQuad(const UIContext& context, const UIQuad& quad, VisibleQuad& out);
