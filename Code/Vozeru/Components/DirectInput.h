// Keyboard, mouse and joystick polling for the main loop. Until input is built there are no
// devices: polling reads nothing, and only the cursor position is kept.
#pragma once

void CreateDirectInput(void* instance);
void DestroyDirectInput();
void PollDirectInput();
void ClearDirectInputMouse();
// The cursor in client coordinates, for the user interface.
void SetCursorPosition(int x, int y);
void GetCursorPosition(int& x, int& y);
