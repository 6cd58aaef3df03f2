// The kit's frames: a tree of modelling matrices. A frame's world matrix (its LTM) is its
// modelling matrix followed by its parent's LTM; objects attached to a frame (atomics,
// lights) follow it.
#pragma once

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"

#include <vector>

namespace RenderKit
{
enum class Combine
{
    Replace,
    PreConcat,  // the new transform is applied before the existing one
    PostConcat, // the new transform is applied after the existing one
};

class Frame
{
public:
    Frame() = default;
    // Detaches the frame from its parent; its children become roots of their own.
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    Matrix& GetMatrix() { return myMatrix; }
    const Matrix& GetMatrix() const { return myMatrix; }
    void SetMatrix(const Matrix& matrix) { myMatrix = matrix; }
    void Scale(const Vector& scale, Combine combine);
    void Transform(const Matrix& transform, Combine combine);

    // Detaches the child from any previous parent first.
    void AddChild(Frame* child);
    void RemoveChild(Frame* child);
    Frame* GetParent() const { return myParent; }
    const std::vector<Frame*>& GetChildren() const { return myChildren; }
    Frame* GetRoot();

    // The modelling matrices of the frame and its ancestors combined.
    Matrix GetLTM() const;

    // Destroys the frame and every frame below it.
    static void DestroyHierarchy(Frame* frame);

private:
    Matrix myMatrix;
    Frame* myParent = nullptr;
    std::vector<Frame*> myChildren;
};
} // namespace RenderKit
