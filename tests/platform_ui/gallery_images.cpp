// Draws the gallery skin's images in a flat style: rounded frames, marks, thumbs, bars and an
// LED glow. Run by hand when the look changes, then commit the PNGs it writes:
//   build/.../bin/tolv_gallery_images tests/fixtures/ui/gallery/images
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};
Rgb Hex(unsigned v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }
void Set(cairo_t* cr, unsigned v, double a = 1.0) {
    const Rgb c = Hex(v);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

void Round(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

bool Write(const std::string& dir, const char* name, int w, int h, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    const std::string path = dir + "/" + name;
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// A frame for nine-part scaling: fill and a one-pixel border.
std::function<void(cairo_t*)> Frame(unsigned fill, unsigned border, double radius, int w, int h) {
    return [=](cairo_t* cr) {
        Round(cr, 0.5, 0.5, w - 1, h - 1, radius);
        Set(cr, fill);
        cairo_fill_preserve(cr);
        Set(cr, border);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string d = argv[1];
    bool ok = true;
    // Buttons: 24 x 24, corners of 6 for nine-part scaling.
    ok &= Write(d, "btn_normal.png", 24, 24, Frame(0x3A7BD5, 0x2F64AD, 6, 24, 24));
    ok &= Write(d, "btn_hot.png", 24, 24, Frame(0x5A95E8, 0x3A7BD5, 6, 24, 24));
    ok &= Write(d, "btn_pushed.png", 24, 24, Frame(0x24589F, 0x1B4378, 6, 24, 24));
    ok &= Write(d, "btn_focused.png", 24, 24, [](cairo_t* cr) {
        Frame(0x3A7BD5, 0x2F64AD, 6, 24, 24)(cr);
        Round(cr, 2.5, 2.5, 19, 19, 4);
        Set(cr, 0xFFFFFF, 0.8);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    ok &= Write(d, "btn_disabled.png", 24, 24, Frame(0xC9CED6, 0xB4BAC4, 6, 24, 24));
    // Edits and combos: light fields.
    ok &= Write(d, "edit_normal.png", 12, 12, Frame(0xFFFFFF, 0xB8C0CC, 3, 12, 12));
    ok &= Write(d, "edit_hot.png", 12, 12, Frame(0xFFFFFF, 0x7FA6DB, 3, 12, 12));
    ok &= Write(d, "edit_focused.png", 12, 12, Frame(0xFFFFFF, 0x3A7BD5, 3, 12, 12));
    ok &= Write(d, "edit_disabled.png", 12, 12, Frame(0xEEF0F3, 0xD0D4DA, 3, 12, 12));
    auto combo = [](unsigned fill, unsigned border, unsigned arrow) {
        return [=](cairo_t* cr) {
            Frame(fill, border, 3, 40, 24)(cr);
            Set(cr, arrow);
            cairo_move_to(cr, 25, 10);
            cairo_line_to(cr, 33, 10);
            cairo_line_to(cr, 29, 15);
            cairo_close_path(cr);
            cairo_fill(cr);
        };
    };
    ok &= Write(d, "combo_normal.png", 40, 24, combo(0xFFFFFF, 0xB8C0CC, 0x5B6573));
    ok &= Write(d, "combo_hot.png", 40, 24, combo(0xFFFFFF, 0x7FA6DB, 0x3A7BD5));
    ok &= Write(d, "combo_pushed.png", 40, 24, combo(0xE3ECF8, 0x3A7BD5, 0x24589F));
    ok &= Write(d, "combo_focused.png", 40, 24, combo(0xFFFFFF, 0x3A7BD5, 0x3A7BD5));
    ok &= Write(d, "combo_disabled.png", 40, 24, combo(0xEEF0F3, 0xD0D4DA, 0xB4BAC4));
    // Check marks and radio marks, 16 x 16: a box of fill and border, ticked or not.
    auto box = [](unsigned fill, unsigned border, bool tick) {
        return [=](cairo_t* cr) {
            Round(cr, 0.5, 0.5, 15, 15, 3);
            Set(cr, fill);
            cairo_fill_preserve(cr);
            Set(cr, border);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (!tick) return;
            Set(cr, 0xFFFFFF);
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, 4, 8);
            cairo_line_to(cr, 7, 11);
            cairo_line_to(cr, 12, 5);
            cairo_stroke(cr);
        };
    };
    ok &= Write(d, "check_off.png", 16, 16, box(0xFFFFFF, 0x9AA3B0, false));
    ok &= Write(d, "check_on.png", 16, 16, box(0x3A7BD5, 0x3A7BD5, true));
    // Hot: the accent border on a light accent fill, as the hot edit and combo look.
    ok &= Write(d, "check_hot.png", 16, 16, box(0xE3ECF8, 0x3A7BD5, false));
    // Disabled and not checked: a greyed empty box, never a tick.
    ok &= Write(d, "check_disabled.png", 16, 16, box(0xEEF0F3, 0xC3C9D1, false));
    auto radio = [](bool on, unsigned accent, unsigned ring) {
        return [=](cairo_t* cr) {
            cairo_arc(cr, 8, 8, 7.5, 0, 2 * kPi);
            Set(cr, 0xFFFFFF);
            cairo_fill_preserve(cr);
            Set(cr, ring);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (!on) return;
            cairo_arc(cr, 8, 8, 4, 0, 2 * kPi);
            Set(cr, accent);
            cairo_fill(cr);
        };
    };
    ok &= Write(d, "radio_off.png", 16, 16, radio(false, 0x3A7BD5, 0x9AA3B0));
    ok &= Write(d, "radio_hot.png", 16, 16, radio(false, 0x3A7BD5, 0x3A7BD5));
    ok &= Write(d, "radio_on.png", 16, 16, radio(true, 0x3A7BD5, 0x3A7BD5));
    ok &= Write(d, "radio_on_hot.png", 16, 16, radio(true, 0x24589F, 0x24589F));
    ok &= Write(d, "radio_disabled.png", 16, 16, radio(true, 0xB4BAC4, 0xD0D4DA));
    // Bars: track and fill for progress and slider, with rounded ends.
    ok &= Write(d, "bar_track.png", 16, 8, Frame(0xDDE2E9, 0xDDE2E9, 3.5, 16, 8));
    ok &= Write(d, "bar_fill.png", 200, 8, [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 200, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.20, 0.75, 0.55);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.23, 0.48, 0.84);
        Round(cr, 0, 0, 200, 8, 4);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    });
    ok &= Write(d, "bar_fill_v.png", 8, 100, [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 100, 0, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.95, 0.62, 0.20);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.86, 0.24, 0.24);
        Round(cr, 0, 0, 8, 100, 4);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    });
    auto thumb = [](unsigned fill, unsigned ring) {
        return [=](cairo_t* cr) {
            cairo_arc(cr, 8, 8, 7, 0, 2 * kPi);
            Set(cr, fill);
            cairo_fill_preserve(cr);
            Set(cr, ring);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        };
    };
    ok &= Write(d, "thumb_normal.png", 16, 16, thumb(0xFFFFFF, 0x3A7BD5));
    ok &= Write(d, "thumb_hot.png", 16, 16, thumb(0xE3ECF8, 0x5A95E8));
    ok &= Write(d, "thumb_pushed.png", 16, 16, thumb(0x3A7BD5, 0x24589F));
    ok &= Write(d, "thumb_disabled.png", 16, 16, thumb(0xEEF0F3, 0xB4BAC4));
    // An LED glow: a soft grey, opaque in the middle, fading out. Not white, so that a white
    // tint shows as a change; the engine fills its shape with the tint colour.
    ok &= Write(d, "led.png", 24, 24, [](cairo_t* cr) {
        const Rgb c = Hex(0x9AA3B0);
        cairo_pattern_t* p = cairo_pattern_create_radial(12, 12, 2, 12, 12, 12);
        cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 1);
        cairo_pattern_add_color_stop_rgba(p, 0.5, c.r, c.g, c.b, 0.85);
        cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
    // A key cap under the LEDs, and a picture on a magenta key colour for the mask.
    ok &= Write(d, "key.png", 24, 24, Frame(0x2B2F36, 0x15171B, 5, 24, 24));
    ok &= Write(d, "masked.png", 24, 24, [](cairo_t* cr) {
        Set(cr, 0xFF00FF);
        cairo_paint(cr);
        // Hard edges: a blended edge pixel is neither the key colour nor the picture, and
        // would stay as a pink fringe once the key colour is masked out.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_arc(cr, 12, 12, 9, 0, 2 * kPi);
        Set(cr, 0xE8A317);
        cairo_fill(cr);
    });
    // A small checker for tiling.
    ok &= Write(d, "tile.png", 8, 8, [](cairo_t* cr) {
        Set(cr, 0xD5DBE3);
        cairo_paint(cr);
        Set(cr, 0x9FB0C7);
        cairo_rectangle(cr, 0, 0, 4, 4);
        cairo_rectangle(cr, 4, 4, 4, 4);
        cairo_fill(cr);
    });
    // The program's own controls: a picture larger than the select buttons that show it (a
    // sky, hills and a sun, with a grid so the window's place shows), a small hand picture, a
    // record dot, a pillar and the chart's shadow.
    ok &= Write(d, "hand_picture.png", 200, 100, [](cairo_t* cr) {
        cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 100);
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.55, 0.74, 0.95);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.90, 0.95, 1.0);
        cairo_set_source(cr, sky);
        cairo_paint(cr);
        cairo_pattern_destroy(sky);
        cairo_arc(cr, 160, 28, 14, 0, 2 * kPi);
        Set(cr, 0xF5C542);
        cairo_fill(cr);
        cairo_move_to(cr, 0, 80);
        cairo_curve_to(cr, 50, 45, 90, 95, 130, 60);
        cairo_curve_to(cr, 160, 40, 185, 70, 200, 62);
        cairo_line_to(cr, 200, 100);
        cairo_line_to(cr, 0, 100);
        cairo_close_path(cr);
        Set(cr, 0x34B27D);
        cairo_fill(cr);
        Set(cr, 0xFFFFFF, 0.45);
        cairo_set_line_width(cr, 1);
        for (int x = 25; x < 200; x += 25) {
            cairo_move_to(cr, x + 0.5, 0);
            cairo_line_to(cr, x + 0.5, 100);
        }
        for (int y = 25; y < 100; y += 25) {
            cairo_move_to(cr, 0, y + 0.5);
            cairo_line_to(cr, 200, y + 0.5);
        }
        cairo_stroke(cr);
    });
    ok &= Write(d, "hand_icon.png", 24, 24, [](cairo_t* cr) {
        Round(cr, 1, 1, 22, 22, 5);
        Set(cr, 0xFFFFFF);
        cairo_fill(cr);
        cairo_arc(cr, 12, 12, 6, 0, 2 * kPi);
        Set(cr, 0xE8A317);
        cairo_fill(cr);
    });
    ok &= Write(d, "record.png", 24, 24, [](cairo_t* cr) {
        cairo_arc(cr, 12, 12, 9, 0, 2 * kPi);
        Set(cr, 0xD64541);
        cairo_fill(cr);
    });
    ok &= Write(d, "pillar.png", 16, 64, [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 64);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.23, 0.48, 0.84);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.20, 0.75, 0.55);
        Round(cr, 0, 0, 16, 64, 3);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    });
    ok &= Write(d, "chart_shadow.png", 8, 8, [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 8);
        cairo_pattern_add_color_stop_rgba(p, 0, 0.16, 0.19, 0.23, 0.0);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.16, 0.19, 0.23, 0.35);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
    return ok ? 0 : 1;
}
