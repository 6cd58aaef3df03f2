// Frames: placements in a hierarchy. A frame's modelling matrix places it in its parent; its
// world matrix (LTM) is the modelling matrix followed by the parent's world matrix.
#pragma once

#include "Platform/RenderKit/KitTypes.h"

#include <vector>

namespace RenderKit
{
struct Frame
{
    Matrix modelling;
    Frame* parent = nullptr;
    std::vector<Frame*> children;
};

Frame* FrameCreate();
// Detaches the frame from its parent and its children from it; the children stay.
void FrameDestroy(Frame* frame);
Matrix* FrameGetMatrix(Frame* frame);
Matrix FrameGetLTM(const Frame* frame);
// Makes child a child of parent (leaving its old parent).
void FrameAddChild(Frame* parent, Frame* child);
void FrameRemoveChild(Frame* child);
// Objects attached to frames read the frame's matrices when they draw, so there is nothing
// to recompute; the call is kept so callers state when a placement is final.
void FrameUpdateObjects(Frame* frame);

// The topmost ancestor (the frame itself without a parent).
Frame* FrameGetRoot(Frame* frame);
// Destroys the frame and every frame below it.
void FrameDestroyHierarchy(Frame* frame);

enum class Combine
{
    Replace,
    PreConcat,  // the new transform is applied before the existing one
    PostConcat, // the new transform is applied after the existing one
};
void FrameTransform(Frame* frame, const Matrix& transform, Combine combine);
void FrameScale(Frame* frame, const V3d& scale, Combine combine);
} // namespace RenderKit
