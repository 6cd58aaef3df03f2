/*
 * Passes the tree's questions about cursor, keys and mouse motion to the installed source, or to a
 * stored cursor when there is none. ourSource is never null, so the readers call it unchecked.
 */
#include "Core/RWVisual/UIInput.h"

namespace
{
class StoredCursor : public UIInputSource
{
public:
    int GetCursorX() override { return myX; }
    int GetCursorY() override { return myY; }
    bool IsKeyDown(int) override { return false; }
    int GetMouseDeltaX() override { return 0; }
    int GetMouseDeltaY() override { return 0; }

    int myX = 0;
    int myY = 0;
};

StoredCursor ourStored;
UIInputSource* ourSource = &ourStored;
} // namespace

void SetUIInputSource(UIInputSource* source)
{
    ourSource = source ? source : &ourStored;
}

// While another source is installed, the stored position waits unseen until the built-in one is
// restored.
void SetUICursor(int x, int y)
{
    ourStored.myX = x;
    ourStored.myY = y;
}

int GetUICursorX()
{
    return ourSource->GetCursorX();
}

int GetUICursorY()
{
    return ourSource->GetCursorY();
}

bool IsUIKeyDown(int key)
{
    // Keys outside 0-255 count as up and do not reach the source.
    return key >= 0 && key < 256 && ourSource->IsKeyDown(key);
}

int GetUIMouseDeltaX()
{
    return ourSource->GetMouseDeltaX();
}

int GetUIMouseDeltaY()
{
    return ourSource->GetMouseDeltaY();
}
