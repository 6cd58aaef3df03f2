// What the remote-visual tests look for in a receiving scene: exactly the named visuals, each
// told apart by the red of its colour, each where it should stand.
#pragma once

#include "Core/RWVisual/Scene.h"

#include <functional>
#include <vector>

namespace Testing
{
inline bool SceneShows(const Scene& scene, const std::vector<int>& visuals,
                       const std::function<float(int)>& red, const std::function<Vector(int)>& place)
{
    if (scene.GetVisualCount() != static_cast<int>(visuals.size()))
        return false;
    for (int visual : visuals)
    {
        bool found = false;
        for (int id : scene.GetVisualIds())
        {
            GCPtr<Visual> remote = scene.FindVisual(id);
            if (remote->GetColour()[0] == red(visual))
                found = remote->GetPosition() == place(visual);
        }
        if (!found)
            return false;
    }
    return true;
}
} // namespace Testing
