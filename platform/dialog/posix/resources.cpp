// The program's templates, strings and icons on POSIX.
#include "platform/dialog/posix/resources.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/window.h"

namespace {

// Starts at the last byte, the highest: 28 00 00 00 gives 40. The count may be 4 at most, as more
// would not fit the result.
unsigned ReadLittleEndian(const unsigned char* bytes, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// A device-independent bitmap as an icon holds it: the header with twice the height,
// the palette, the colour rows from the bottom, then the transparency mask.
bool ReadIconBitmap(const unsigned char* image, std::size_t size, IconImage& icon) {
    if (size < 40) return false;
    unsigned headerSize = ReadLittleEndian(image, 4);
    int width = static_cast<int>(ReadLittleEndian(image + 4, 4));
    // The stored height counts the colour rows and the mask rows: a 32 by 32 icon says 64.
    int height = static_cast<int>(ReadLittleEndian(image + 8, 4)) / 2;
    int bits = static_cast<int>(ReadLittleEndian(image + 14, 2));
    unsigned colorsUsed = ReadLittleEndian(image + 32, 4);
    if (headerSize < 40 || width <= 0 || height <= 0 || (bits != 4 && bits != 8 && bits != 32)) return false;
    // No colour count means a full palette: 16 entries for 4 bits, 256 for 8. Images of 32 bits
    // have none.
    std::size_t paletteSize = bits <= 8 ? (colorsUsed != 0 ? colorsUsed : 1u << bits) : 0;
    // Rows are padded to whole groups of 4 bytes. At 4 bits, 18 pixels are 72 bits, so 12 bytes;
    // their mask row takes 4.
    std::size_t colorStride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const unsigned char* palette = image + headerSize;
    const unsigned char* colors = palette + paletteSize * 4;
    const unsigned char* mask = colors + colorStride * height;
    // The mask must be there even for 32 bits, where its contents are not used.
    if (mask + maskStride * height > image + size) return false;

    icon.width = width;
    icon.height = height;
    icon.bitsPerPixel = bits;
    icon.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (int row = 0; row < height; ++row) {
        // Turns the picture over: row 0 of the result is the last one stored.
        const unsigned char* source = colors + colorStride * (height - 1 - row);
        const unsigned char* maskRow = mask + maskStride * (height - 1 - row);
        for (int column = 0; column < width; ++column) {
            unsigned char* pixel = &icon.rgba[(static_cast<std::size_t>(row) * width + column) * 4];
            const unsigned char* bgra;
            unsigned char alpha;
            // A 32-bit pixel carries its own alpha; the palette formats take theirs from the mask.
            if (bits == 32) {
                bgra = source + column * 4;
                alpha = bgra[3];
            } else {
                // Two 4-bit pixels share a byte, the left one in the high half: 0x3A gives index
                // 3, then 10.
                unsigned index = bits == 8 ? source[column] : (source[column / 2] >> (column % 2 ? 0 : 4)) & 0x0F;
                // A palette may be shorter than its indices allow; a pixel outside it makes the
                // whole image unreadable.
                if (index >= paletteSize) return false;
                bgra = palette + index * 4;
                // The leftmost pixel is the highest bit of the mask byte, and a set bit means
                // transparent.
                bool transparent = (maskRow[column / 8] >> (7 - column % 8)) & 1;
                alpha = transparent ? 0 : 255;
            }
            // Stored as blue, green, red; FLTK wants red first.
            pixel[0] = bgra[2];
            pixel[1] = bgra[1];
            pixel[2] = bgra[0];
            pixel[3] = alpha;
        }
    }
    return true;
}

}  // namespace

// Gives the first template with the id, or null. The pointer leads into the program's own table,
// so the caller must not free it.
const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : GetProgramResources().dialogs) {
        if (dialog.id == id) return &dialog;
    }
    return nullptr;
}

// One bad entry empties the whole result, so callers never get part of an icon.
std::vector<IconImage> ReadIconFile(const unsigned char* begin, const unsigned char* end) {
    std::vector<IconImage> images;
    std::size_t size = static_cast<std::size_t>(end - begin);
    // The header is a zero, the type, 1 for icons, and the number of images.
    if (size < 6 || ReadLittleEndian(begin, 2) != 0 || ReadLittleEndian(begin + 2, 2) != 1) return images;
    unsigned count = ReadLittleEndian(begin + 4, 2);
    // Each directory entry takes 16 bytes, so two images need at least 6 + 32 = 38.
    if (size < 6 + 16 * static_cast<std::size_t>(count)) return {};
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = begin + 6 + 16 * i;
        std::size_t length = ReadLittleEndian(entry + 8, 4);
        std::size_t offset = ReadLittleEndian(entry + 12, 4);
        // With the offset checked first, the subtraction cannot wrap, as offset + length could.
        if (offset > size || length > size - offset) return {};
        const unsigned char* image = begin + offset;
        IconImage icon;
        static const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // 26 bytes reach through the PNG header's bit depth and colour type, read below. PNG
        // stores its numbers highest byte first.
        if (length >= 26 && std::equal(kPngSignature, kPngSignature + 8, image)) {
            icon.png = true;
            icon.width = static_cast<int>((image[16] << 24) | (image[17] << 16) | (image[18] << 8) | image[19]);
            icon.height = static_cast<int>((image[20] << 24) | (image[21] << 16) | (image[22] << 8) | image[23]);
            // Depth 8 with colour type 6 is RGBA, hence 32 bits. The pixels are not decoded, and
            // rgba stays empty.
            icon.bitsPerPixel = image[24] == 8 && image[25] == 6 ? 32 : 0;
        } else if (!ReadIconBitmap(image, length, icon)) {
            return {};
        }
        images.push_back(std::move(icon));
    }
    return images;
}

// Picks the narrowest image at least `size` wide, else the widest. From 16, 32 and 48, a size of
// 24 gets 32 and a size of 64 gets 48. Null without images; the icon keeps ownership.
const Fl_RGB_Image* Icon::Image(int size) const {
    const Fl_RGB_Image* best = nullptr;
    for (const auto& image : images) {
        bool better = best == nullptr ||
                      (best->w() < size ? image->w() > best->w() : image->w() >= size && image->w() < best->w());
        if (better) best = image.get();
    }
    return best;
}

// The caller must not delete the result. A failed search is not remembered, so the next call
// repeats it.
HICON CWinApp::LoadIcon(UINT id) const {
    // Like the system's shared icons, each is made once and kept for the process.
    static std::map<UINT, std::unique_ptr<Icon>> loaded;
    auto found = loaded.find(id);
    if (found != loaded.end()) return found->second.get();
    for (const IconResource& resource : GetProgramResources().icons) {
        if (resource.id != id) continue;
        auto icon = std::make_unique<Icon>();
        for (const IconImage& image : ReadIconFile(resource.begin, resource.end)) {
            // PNG images drop out here because they have no decoded pixels.
            if (image.bitsPerPixel != 32 || image.rgba.empty()) continue;
            // The view only borrows the pixels, which go with this loop's list; copy() gives the
            // icon its own.
            Fl_RGB_Image view(image.rgba.data(), image.width, image.height, 4);
            icon->images.emplace_back(static_cast<Fl_RGB_Image*>(view.copy()));
        }
        if (icon->images.empty()) return nullptr;
        return (loaded[id] = std::move(icon)).get();
    }
    return nullptr;
}

BOOL AfxLoadString(UINT id, std::string& text) {
    for (const StringResource& resource : GetProgramResources().strings) {
        if (resource.id == id) {
            text = resource.text;
            return TRUE;
        }
    }
    // A caller that ignores the result finds an empty text, not its old one.
    text.clear();
    return FALSE;
}
