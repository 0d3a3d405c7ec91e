// LumbaConfig's resources on POSIX, from the same description that the Windows
// resource script compiles: the dialog templates, the string table and the icon file.
#include "config/resource.h"
#include "platform/dialog/posix/resources.h"

// In this first pass over the .def, dialogs and strings expand to nothing; only icons yield code,
// because their asm blocks and declarations stand at namespace scope, ahead of the function that
// uses the labels.
#define DIALOG_BEGIN(id, x, y, cx, cy, caption, style, exStyle, pointSize, typeface)
#define DIALOG_CONTROL(text, id, className, style, x, y, cx, cy)
#define ICON_CONTROL(iconId, id, style, x, y, cx, cy)
#define DIALOG_END
#define STRING_RESOURCE(id, text)
// The icon file's bytes, linked in as the resource compiler links them on Windows.
#define ICON_RESOURCE(id, file)                                                                      \
    asm(".pushsection .rodata\n.balign 8\nicon_" #id ":\n.incbin \"" LUMBA_CONFIG_DIR "/" file "\"\n" \
        "icon_" #id "_end:\n.popsection\n");                                                        \
    extern "C" __attribute__((visibility("hidden"))) const unsigned char icon_##id[], icon_##id##_end[];
#include "config/lumba_config_resources.def"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef ICON_CONTROL
#undef DIALOG_END
#undef STRING_RESOURCE
#undef ICON_RESOURCE

namespace {

ProgramResources MakeResources() {
    ProgramResources resources;
// The braces stay open here: each control in the .def adds one element, with its trailing comma,
// to the dialog's last member, and DIALOG_END closes the list, the dialog and the call.
#define DIALOG_BEGIN(id, x, y, cx, cy, caption, style, exStyle, pointSize, typeface)   \
    resources.dialogs.push_back({id, x, y, cx, cy, caption, static_cast<DWORD>(style), \
                                 static_cast<DWORD>(exStyle), pointSize, typeface, {
#define DIALOG_CONTROL(text, id, className, style, x, y, cx, cy) \
    {text, id, className, static_cast<DWORD>(style), x, y, cx, cy, 0},
// An icon becomes a Static control with empty text and its icon id in the last field, where
// ordinary controls have 0.
#define ICON_CONTROL(iconId, id, style, x, y, cx, cy) \
    {"", id, "Static", static_cast<DWORD>(style), x, y, cx, cy, iconId},
#define DIALOG_END }});
#define STRING_RESOURCE(id, text) resources.strings.push_back({id, text});
// The end label lies one past the last byte, so end minus start is the icon's length.
#define ICON_RESOURCE(id, file) resources.icons.push_back({id, icon_##id, icon_##id##_end});
#include "config/lumba_config_resources.def"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef ICON_CONTROL
#undef DIALOG_END
#undef STRING_RESOURCE
#undef ICON_RESOURCE
    return resources;
}

}  // namespace

const ProgramResources& GetProgramResources() {
    // Built on the first call; later calls return the same object.
    static const ProgramResources resources = MakeResources();
    return resources;
}
