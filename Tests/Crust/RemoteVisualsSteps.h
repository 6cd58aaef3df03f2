// The scene that the remote-visuals test and its sender program agree on, step by step: which
// visuals live at a step, where each stands, and the red of its colour that names it on the
// receiver. The test writes each step's number (an int) to the sender's standard input.
#pragma once

#include "Core/Geometry/Vector.h"

#include <cmath>
#include <vector>

namespace Testing
{
// Where visual i stands at a step.
inline Vector RemotePlace(int visual, int step)
{
    return Vector(static_cast<float>(visual) * 10.0f + static_cast<float>(step) * 0.25f,
                  std::sin(static_cast<float>(step + visual)), -0.125f * static_cast<float>(step));
}

inline float RemoteTag(int visual)
{
    return 0.1f * static_cast<float>(visual + 1);
}

// The visuals that live at a step: 0 and 1 from the start, 2 from step 3 on; 0 goes at step 4.
inline std::vector<int> RemoteLiveAt(int step)
{
    std::vector<int> live;
    for (int visual = 0; visual < 3; ++visual)
    {
        if ((visual < 2 || step >= 3) && (visual != 0 || step < 4))
            live.push_back(visual);
    }
    return live;
}
} // namespace Testing
