#include "Platform/RenderKit/Frame.h"

#include <algorithm>

namespace RenderKit
{
Frame::~Frame()
{
    if (myParent)
        myParent->RemoveChild(this);
    for (Frame* child : myChildren)
        child->myParent = nullptr;
}

void Frame::Scale(const Vector& scale, Combine combine)
{
    Matrix scaling;
    scaling.m[0][0] = scale.x;
    scaling.m[1][1] = scale.y;
    scaling.m[2][2] = scale.z;
    Transform(scaling, combine);
}

void Frame::Transform(const Matrix& transform, Combine combine)
{
    switch (combine)
    {
    case Combine::Replace:
        myMatrix = transform;
        break;
    case Combine::PreConcat:
        myMatrix = transform * myMatrix;
        break;
    case Combine::PostConcat:
        myMatrix = myMatrix * transform;
        break;
    }
}

void Frame::AddChild(Frame* child)
{
    if (!child || child == this)
        return;
    if (child->myParent)
        child->myParent->RemoveChild(child);
    child->myParent = this;
    myChildren.push_back(child);
}

void Frame::RemoveChild(Frame* child)
{
    auto found = std::find(myChildren.begin(), myChildren.end(), child);
    if (found == myChildren.end())
        return;
    myChildren.erase(found);
    child->myParent = nullptr;
}

Frame* Frame::GetRoot()
{
    Frame* frame = this;
    while (frame->myParent)
        frame = frame->myParent;
    return frame;
}

Matrix Frame::GetLTM() const
{
    Matrix ltm = myMatrix;
    for (const Frame* up = myParent; up; up = up->myParent)
        ltm = ltm * up->myMatrix;
    return ltm;
}

void Frame::DestroyHierarchy(Frame* frame)
{
    if (!frame)
        return;
    std::vector<Frame*> children = frame->myChildren;
    for (Frame* child : children)
        DestroyHierarchy(child);
    delete frame;
}
} // namespace RenderKit
