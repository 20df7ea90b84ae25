// Draws the skin's PNG images in one flat style. Run through scripts/draw-skin-images, which
// builds this file against cairo and writes the images under skin/; the PNGs are committed.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

struct Rgba {
    double r, g, b, a;
};

constexpr Rgba kFace{0.169, 0.180, 0.200, 1.0};      // key face
constexpr Rgba kFaceHot{0.212, 0.227, 0.251, 1.0};
constexpr Rgba kFacePushed{0.122, 0.133, 0.149, 1.0};
constexpr Rgba kFaceDisabled{0.169, 0.180, 0.200, 0.45};
constexpr Rgba kEdge{0.235, 0.251, 0.282, 1.0};
constexpr Rgba kEdgeHot{0.353, 0.376, 0.416, 1.0};
constexpr Rgba kAccent{0.0, 0.706, 1.0, 1.0};        // the key being edited
constexpr Rgba kChanged{1.0, 0.541, 0.0, 1.0};       // a key whose function was changed

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Set(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

bool Write(const std::filesystem::path& file, int w, int h, const std::function<void(cairo_t*)>& draw) {
    std::filesystem::create_directories(file.parent_path());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return ok;
}

// Key buttons are drawn at 48 x 48 and stretched with 8-pixel corners kept.
constexpr int kKey = 48;

std::function<void(cairo_t*)> KeyFace(Rgba face, Rgba edge) {
    return [face, edge](cairo_t* cr) {
        RoundedRect(cr, 1, 1, kKey - 2, kKey - 2, 6);
        Set(cr, face);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        Set(cr, edge);
        cairo_stroke(cr);
    };
}

// White glow, brightest in the middle: the render engine tints it with the LED's colour.
void KeyLight(cairo_t* cr) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(kKey / 2.0, kKey / 2.0, 2, kKey / 2.0, kKey / 2.0, kKey / 2.0);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 0.7, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0.1);
    RoundedRect(cr, 3, 3, kKey - 6, kKey - 6, 5);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

// The key being edited: an accent frame.
void KeyUnsetMark(cairo_t* cr) {
    RoundedRect(cr, 1.5, 1.5, kKey - 3, kKey - 3, 6);
    cairo_set_line_width(cr, 3);
    Set(cr, kAccent);
    cairo_stroke(cr);
}

// A key whose function was changed: a dot in the top-right corner.
void KeySetMark(cairo_t* cr) {
    cairo_arc(cr, kKey - 9, 9, 4, 0, 2 * M_PI);
    Set(cr, kChanged);
    cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SKIN_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path key = std::filesystem::path(argv[1]) / "device_key";
    bool ok = true;
    ok &= Write(key / "key_normal.png", kKey, kKey, KeyFace(kFace, kEdge));
    ok &= Write(key / "key_hot.png", kKey, kKey, KeyFace(kFaceHot, kEdgeHot));
    ok &= Write(key / "key_pushed.png", kKey, kKey, KeyFace(kFacePushed, kAccent));
    ok &= Write(key / "key_disabled.png", kKey, kKey, KeyFace(kFaceDisabled, kEdge));
    ok &= Write(key / "key_light.png", kKey, kKey, KeyLight);
    ok &= Write(key / "key_unset.png", kKey, kKey, KeyUnsetMark);
    ok &= Write(key / "key_set.png", kKey, kKey, KeySetMark);
    return ok ? 0 : 1;
}
