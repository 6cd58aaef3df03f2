// The mouse cursor's display counter: each request to show raises it by one, each request to
// hide lowers it, and the cursor is shown while it is 0 or more.
#pragma once

namespace Window
{
// Returns the counter after the change.
int ShowCursor(bool show);
} // namespace Window
