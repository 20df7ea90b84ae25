/*
 * Loads two PNG files into cairo surfaces of one pixel format and walks them together, counting
 * the pixels whose worst channel is off by more than the tolerance. Load brings whatever cairo
 * read into ARGB32, so Pixel can fetch a pixel as one 32-bit word. ComparePngFiles returns early,
 * with match still false and a message, when a file cannot be read or the sizes differ; otherwise
 * the same walk also fills the difference image. It owns the surfaces and destroys them before it
 * returns.
 */
#include "platform/ui/image_compare.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tolv::ui {
namespace {

// A PNG as ARGB32, or null.
cairo_surface_t* Load(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    // cairo may hand back a PNG without alpha, or of another depth, in another format; the copy
    // guarantees the four bytes a pixel that Pixel counts on.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(png),
                                                      cairo_image_surface_get_height(png));
    cairo_t* cr = cairo_create(out);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    cairo_surface_flush(out);
    return out;
}

// Rows lie a stride apart, which may be more than width * 4. Nothing checks x and y, so the caller
// keeps them inside the surface.
uint32_t Pixel(cairo_surface_t* s, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s) +
                                              x * 4);
}

}  // namespace

TImageDiffResult ComparePngFiles(const std::filesystem::path& actual, const std::filesystem::path& expected,
                                 const TImageCompare& how, const std::filesystem::path& diffPath) {
    TImageDiffResult r;
    cairo_surface_t* a = Load(actual);
    cairo_surface_t* e = Load(expected);
    if (!a || !e) {
        r.message = std::string("cannot read ") + (!a ? actual.string() : expected.string()) + " as PNG";
        if (a) cairo_surface_destroy(a);
        if (e) cairo_surface_destroy(e);
        return r;
    }
    const int aw = cairo_image_surface_get_width(a), ah = cairo_image_surface_get_height(a);
    const int ew = cairo_image_surface_get_width(e), eh = cairo_image_surface_get_height(e);
    r.width = aw;
    r.height = ah;
    if (aw != ew || ah != eh) {
        r.message = "size " + std::to_string(aw) + "x" + std::to_string(ah) + ", expected " + std::to_string(ew) +
                    "x" + std::to_string(eh);
        cairo_surface_destroy(a);
        cairo_surface_destroy(e);
        return r;
    }
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, aw, ah);
    unsigned char* dd = cairo_image_surface_get_data(diff);
    const int ds = cairo_image_surface_get_stride(diff);
    for (int y = 0; y < ah; ++y) {
        auto* drow = reinterpret_cast<uint32_t*>(dd + static_cast<ptrdiff_t>(y) * ds);
        for (int x = 0; x < aw; ++x) {
            const uint32_t pa = Pixel(a, x, y), pe = Pixel(e, x, y);
            int delta = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // The worst channel decides, alpha included: 0xFF102030 against 0xFF10262C differs
                // by 0, 0, 6 and 4, so delta is 6 and a tolerance of 8 lets it pass.
                delta = std::max(delta, std::abs(static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pe >> shift) & 0xFF)));
            }
            r.maxDelta = std::max(r.maxDelta, delta);
            if (delta > how.tolerance) {
                ++r.diffPixels;
                drow[x] = 0xFFFF0000;
            } else {
                // The expected pixel, faded towards white so the red marks stand out.
                const uint32_t g = (((pe >> 16) & 0xFF) + ((pe >> 8) & 0xFF) + (pe & 0xFF)) / 3;
                // Squeezes the grey into the light end: 0 becomes 192, and 255 becomes 192 + 63 =
                // 255.
                const uint32_t v = 192 + g / 4;
                drow[x] = 0xFF000000 | v << 16 | v << 8 | v;
            }
        }
    }
    // The pixels were written behind cairo's back; it must be told before it writes the PNG.
    cairo_surface_mark_dirty(diff);
    r.match = r.diffPixels <= how.maxDiffPixels;
    if (!r.match) {
        r.message = std::to_string(r.diffPixels) + " pixels differ by more than " + std::to_string(how.tolerance) +
                    " (largest difference " + std::to_string(r.maxDelta) + ")";
        if (!diffPath.empty()) {
            // The message names the difference image only when it was really written.
            if (cairo_surface_write_to_png(diff, diffPath.c_str()) == CAIRO_STATUS_SUCCESS) {
                r.message += "; difference image: " + diffPath.string();
            }
        }
    }
    cairo_surface_destroy(diff);
    cairo_surface_destroy(a);
    cairo_surface_destroy(e);
    return r;
}

}  // namespace tolv::ui
