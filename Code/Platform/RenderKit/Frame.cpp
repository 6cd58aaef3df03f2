#include "Platform/RenderKit/Frame.h"

#include <algorithm>
#include <cstring>

namespace RenderKit
{
Frame* FrameCreate()
{
    return new Frame;
}

void FrameDestroy(Frame* frame)
{
    if (!frame)
        return;
    FrameRemoveChild(frame);
    for (Frame* child : frame->children)
        child->parent = nullptr;
    delete frame;
}

Matrix* FrameGetMatrix(Frame* frame)
{
    return &frame->modelling;
}

namespace
{
// Bit for bit, which is quicker to test than number for number.
bool IsIdentity(const Matrix& m)
{
    static const Matrix ourIdentity;
    return std::memcmp(&m, &ourIdentity, sizeof(Matrix)) == 0;
}
} // namespace

Matrix FrameGetLTM(const Frame* frame)
{
    // Every drawing asks for its atomic's world matrix, and most frames in a chain are the
    // identity (a visual's atomic hangs under a scale frame of scale one under its clump's
    // frame): multiplying by the identity is skipped, which changes no value.
    Matrix result = frame->modelling;
    bool identity = IsIdentity(result);
    for (const Frame* parent = frame->parent; parent; parent = parent->parent)
    {
        if (identity)
        {
            result = parent->modelling;
            identity = IsIdentity(result);
        }
        else if (!IsIdentity(parent->modelling))
            result = Multiply(result, parent->modelling);
    }
    return result;
}

void FrameAddChild(Frame* parent, Frame* child)
{
    if (!parent || !child || parent == child)
        return;
    for (const Frame* ancestor = parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == child)
            return;
    FrameRemoveChild(child);
    child->parent = parent;
    parent->children.push_back(child);
}

void FrameRemoveChild(Frame* child)
{
    if (!child || !child->parent)
        return;
    auto& siblings = child->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    child->parent = nullptr;
}

void FrameUpdateObjects(Frame*) {}

Frame* FrameGetRoot(Frame* frame)
{
    while (frame && frame->parent)
        frame = frame->parent;
    return frame;
}

void FrameDestroyHierarchy(Frame* frame)
{
    if (!frame)
        return;
    const std::vector<Frame*> children = frame->children;
    for (Frame* child : children)
        FrameDestroyHierarchy(child);
    FrameDestroy(frame);
}

void FrameTransform(Frame* frame, const Matrix& transform, Combine combine)
{
    switch (combine)
    {
    case Combine::Replace:
        frame->modelling = transform;
        break;
    case Combine::PreConcat:
        frame->modelling = Multiply(transform, frame->modelling);
        break;
    case Combine::PostConcat:
        frame->modelling = Multiply(frame->modelling, transform);
        break;
    }
}

void FrameScale(Frame* frame, const V3d& scale, Combine combine)
{
    Matrix scaling;
    scaling.right = {scale.x, 0.0f, 0.0f};
    scaling.up = {0.0f, scale.y, 0.0f};
    scaling.at = {0.0f, 0.0f, scale.z};
    FrameTransform(frame, scaling, combine);
}
} // namespace RenderKit
