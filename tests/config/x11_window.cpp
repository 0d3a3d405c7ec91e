// Apart from the tests' other sources, since X11's headers name a type Window as the
// dialog layer's HWND does.
#include "tests/config/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Builds the client message over a connection of its own. True says that the display opened, not
// that the window has closed.
bool SendCloseRequest(const std::string& displayName, unsigned long window) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    // XCloseDisplay sends what is still queued, so no separate flush is needed.
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return true;
}

std::vector<long> MotifHints(const std::string& displayName, unsigned long window) {
    std::vector<long> hints;
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return hints;
    Atom name = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads at most 5 items of 32 bits, from the start of the property.
    if (XGetWindowProperty(display, window, name, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as longs even where a long has 64 bits, so count is in
        // longs, not bytes.
        if (format == 32) hints.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    XCloseDisplay(display);
    return hints;
}

// Gives no value when the display cannot be opened or no image comes back.
std::optional<unsigned long> PixelColour(const std::string& displayName, unsigned long window, int x, int y) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return std::nullopt;
    std::optional<unsigned long> colour;
    if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
        // Keeps the low 24 bits: 0xFF336699 becomes 0x336699.
        colour = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return colour;
}
