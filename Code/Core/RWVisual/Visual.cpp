#include "Core/RWVisual/Visual.h"

#include "Core/Foundation/Exception.h"

void CreateLineVisuals(const std::vector<LineList>& lineLists, std::vector<GCPtr<Visual>>& visuals)
{
    visuals.clear();
    if (!lineLists.empty())
        ThrowException("Line visuals are not available yet.");
}
