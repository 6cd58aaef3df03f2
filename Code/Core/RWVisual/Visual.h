// A drawable object of a scene. Until rendering is built no visual can be made: scripts are
// told so by the Visual component, and the engine's own line visuals are refused.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Vector.h"

#include <vector>

class Visual : public GCObject
{
public:
    ~Visual() override = default;
};

// Points and a colour: one wireframe of debug lines.
struct LineList
{
    std::vector<Vector> myPoints;
    float myColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Releases the visuals in the list and makes one wireframe visual for each line list. Throws
// "Line visuals are not available yet." for any line list.
void CreateLineVisuals(const std::vector<LineList>& lineLists, std::vector<GCPtr<Visual>>& visuals);
