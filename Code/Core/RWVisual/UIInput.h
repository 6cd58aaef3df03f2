// What the on-screen tree reads of the input devices: the cursor, the key-state table and the
// mouse motion of the last poll. The input layer installs its source; without one the cursor
// is what the main window last stored here and no key is down.
#pragma once

class UIInputSource
{
public:
    virtual ~UIInputSource() = default;
    virtual int GetCursorX() = 0;
    virtual int GetCursorY() = 0;
    // DirectInput key codes 0-255.
    virtual bool IsKeyDown(int key) = 0;
    virtual int GetMouseDeltaX() = 0;
    virtual int GetMouseDeltaY() = 0;
};

// Null restores the built-in source.
void SetUIInputSource(UIInputSource* source);
// Stores the cursor for the built-in source (window client pixels).
void SetUICursor(int x, int y);

int GetUICursorX();
int GetUICursorY();
bool IsUIKeyDown(int key);
int GetUIMouseDeltaX();
int GetUIMouseDeltaY();
