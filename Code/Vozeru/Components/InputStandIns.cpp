/*
 * Supplies input functions that do nothing, apart from a cursor position kept in memory:
 * GetCursorPosition returns what SetCursorPosition last stored, or 0, 0 before that.
 */
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/DirectInput.h"

GCPtr<AgentInputManager> AgentInputManager::ourCurrent;

void AgentInputManager::Update() {}

std::string AgentInputManager::UpdateSerialCamera()
{
    return "";
}

namespace
{
int ourCursorX = 0;
int ourCursorY = 0;
} // namespace

void CreateDirectInput(void*) {}

void DestroyDirectInput() {}

void PollDirectInput() {}

void ClearDirectInputMouse() {}

void SetCursorPosition(int x, int y)
{
    ourCursorX = x;
    ourCursorY = y;
}

void GetCursorPosition(int& x, int& y)
{
    x = ourCursorX;
    y = ourCursorY;
}
