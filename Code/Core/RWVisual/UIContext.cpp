/*
 * Keeps two stacks for drawing nested objects: clip rectangles in screen coordinates, and the
 * origins local coordinates are measured from. Pushing an area narrows the clip and moves the
 * origin to its corner; pops must mirror the pushes in reverse order. ClipQuad uses both tops to
 * place a quad and trim its texture coordinates.
 */
#include "Core/RWVisual/UIContext.h"

#include <algorithm>

UIContext::SyncInterface* UIContext::ourSyncInterface = nullptr;

UIRect UIContext::GetTopClip() const
{
    return myClipStack.empty() ? UIRect{} : myClipStack.back();
}

UIPoint UIContext::GetTopOrigin() const
{
    return myOriginStack.empty() ? UIPoint{} : myOriginStack.back();
}

void UIClipStack::PushArea(UIContext* context, const UIRect& area)
{
    // The first area is taken as screen coordinates and adds no origin.
    if (context->myClipStack.empty())
    {
        context->myClipStack.push_back(area);
        return;
    }
    const UIPoint origin = context->GetTopOrigin();
    // With clip 0, 0, 100, 100 and origin 10, 10, the area 80, 0, 50, 20 leaves 90, 10, 10, 20.
    context->myClipStack.push_back(Intersect(
        context->myClipStack.back(), {area.x + origin.x, area.y + origin.y, area.width, area.height}));
    context->myOriginStack.push_back({origin.x + area.x, origin.y + area.y});
}

void UIClipStack::PopArea(UIContext* context)
{
    if (!context->myClipStack.empty())
        context->myClipStack.pop_back();
    if (!context->myOriginStack.empty())
        context->myOriginStack.pop_back();
}

// Moves the origin but not the clip, so it pairs with PopOffset; PopArea would drop a clip too.
void UIClipStack::PushOffset(UIContext* context, float x, float y)
{
    const UIPoint origin = context->GetTopOrigin();
    context->myOriginStack.push_back({origin.x + x, origin.y + y});
}

void UIClipStack::PopOffset(UIContext* context)
{
    if (!context->myOriginStack.empty())
        context->myOriginStack.pop_back();
}

void UIClipStack::SetScreenArea(UIContext* context, const UIRect& area)
{
    // Only the bottom entry changes; clips already stacked on it stay as they were.
    if (context->myClipStack.empty())
        context->myClipStack.push_back(area);
    else
        context->myClipStack.front() = area;
}

UIRect UIClipStack::Intersect(const UIRect& a, const UIRect& b)
{
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet get size zero, never a negative one.
    return {left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f)};
}

bool ClipQuad(const UIContext& context, const UIQuad& quad, VisibleQuad& out)
{
    const UIPoint origin = context.GetTopOrigin();
    const UIRect area{quad.myArea.x + origin.x, quad.myArea.y + origin.y, quad.myArea.width,
                      quad.myArea.height};
    const UIRect visible = UIClipStack::Intersect(context.GetTopClip(), area);
    // Also keeps the divisions below from a zero size.
    if (visible.width <= 0.0f || visible.height <= 0.0f || area.width <= 0.0f || area.height <= 0.0f)
        return false;
    const float ua = quad.myVertices[0].u;
    const float va = quad.myVertices[0].v;
    const float ub = quad.myVertices[3].u;
    const float vb = quad.myVertices[3].v;
    out.left = visible.x;
    out.top = visible.y;
    out.right = visible.x + visible.width;
    out.bottom = visible.y + visible.height;
    // If the left quarter of a 100-wide quad with u from 0 to 1 is hidden, u0 is 0.25.
    out.u0 = ua + (visible.x - area.x) * (ub - ua) / area.width;
    out.u1 = ua + (visible.x + visible.width - area.x) * (ub - ua) / area.width;
    out.v0 = va + (visible.y - area.y) * (vb - va) / area.height;
    out.v1 = va + (visible.y + visible.height - area.y) * (vb - va) / area.height;
    return true;
}
