/*
 * Reads two PNG images and hands them to the window layer, one as a window's icon and one as the
 * pointer of the window class. Either can fail without stopping the other.
 */
#include "Vozeru/WindowMaker/ProgramLook.h"

#include "Core/Foundation/Trace.h"
#include "Platform/Files/Files.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/Window/WindowLook.h"

#include <set>
#include <string>

namespace
{
bool ReadPicture(const char* path, Window::Picture& out)
{
    RenderKit::Image image;
    std::string error;
    if (!RenderKit::ReadPngImage(Files::NativePath(path), image, error))
    {
        // Keyed by path, so each image's failure is traced once however many windows are made.
        static std::set<std::string> ourTraced;
        if (ourTraced.insert(path).second)
            TraceRelease("Window image %s not loaded: %s\n", path, error.c_str());
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.rgba = std::move(image.pixels);
    return true;
}
} // namespace

void ShowProgramLook(Window::Handle window)
{
    Window::Picture icon;
    if (ReadPicture(kProgramIconImage, icon))
        Window::SetIcon(window, icon);
    // The class's pointer is made once, with the first window; the cross's centre is its hot spot.
    static bool ourCursorSet = false;
    // Until a pointer has been set, each new window tries again. A picture 64 pixels wide puts the
    // hot spot at 32.
    Window::Picture cursor;
    if (!ourCursorSet && ReadPicture(kProgramCursorImage, cursor))
        ourCursorSet = Window::SetClassCursor(cursor, cursor.width / 2, cursor.height / 2);
}
