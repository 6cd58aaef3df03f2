// What the program does when its X display goes away (the server ended, the connection broke).
#pragma once

namespace Window
{
// From the start of the X11 video backend on, a lost display ends the program through its own
// end, with code 1 and a message that names the display. Xlib would otherwise end it through
// exit(), which runs every exit handler while the program's other threads still run: Mesa's joins
// its worker threads, and in the child that SDL forks for a message box, threads that exist only
// in the parent.
void EndOnDisplayLoss();
} // namespace Window
