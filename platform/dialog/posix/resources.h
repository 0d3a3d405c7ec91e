// The program's resources on POSIX: what a Windows program has linked in from its
// resource script, the program hands to the layer as tables built from the same
// template file (see GetProgramResources).
#pragma once

#include <string>
#include <vector>

#include "platform/dialog/window_api.h"

struct ControlTemplate {
    std::string text;
    int id;
    std::string className;  // "Button", "Edit" or "Static"
    DWORD style;
    int x, y, cx, cy;  // dialog units
    int iconId;        // a static icon's icon resource, else 0
};

struct DialogTemplate {
    int id;
    int x, y, cx, cy;  // dialog units
    std::string caption;
    DWORD style;
    DWORD exStyle;
    int pointSize;
    std::string typeface;
    std::vector<ControlTemplate> controls;  // in tab order
};

struct StringResource {
    UINT id;
    std::string text;
};

// An icon group in the layout of an .ico file.
struct IconResource {
    UINT id;
    const unsigned char* begin;
    const unsigned char* end;
};

struct ProgramResources {
    std::vector<DialogTemplate> dialogs;
    std::vector<StringResource> strings;
    std::vector<IconResource> icons;
};

// Defined by the program, as its resource script is on Windows.
const ProgramResources& GetProgramResources();

const DialogTemplate* FindDialogTemplate(int id);

// One image of an .ico file, as 8-bit RGBA rows from the top.
struct IconImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool png = false;
    std::vector<unsigned char> rgba;  // empty for PNG images and the palette formats
};

// The images of an .ico file in directory order; empty when the bytes are no icon.
std::vector<IconImage> ReadIconFile(const unsigned char* begin, const unsigned char* end);
