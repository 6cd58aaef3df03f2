#include "Platform/RenderKit/Frame.h"

#include <algorithm>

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

Matrix FrameGetLTM(const Frame* frame)
{
    Matrix result = frame->modelling;
    for (const Frame* parent = frame->parent; parent; parent = parent->parent)
        result = Multiply(result, parent->modelling);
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
} // namespace RenderKit
