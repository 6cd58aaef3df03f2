#include "Vozeru/Components/Sound.h"

// Both hooks have nothing to do: the devices are opened by the sound component when it is used.
void InitialiseSound(Window::Handle) {}

void ShutdownSound() {}
