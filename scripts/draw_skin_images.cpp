// Draws the skin's PNG images in one flat style. Run through scripts/draw-skin-images, which
// builds this file against cairo and writes the images under skin/; the PNGs are committed.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Components run from 0 to 1, as cairo takes them, with the alpha not multiplied in. Background
// and SevenColour read only r, g and b and put in alphas of their own.
struct Rgba {
    double r, g, b, a;
};

constexpr Rgba kFace{0.169, 0.180, 0.200, 1.0};      // key face
constexpr Rgba kFaceHot{0.212, 0.227, 0.251, 1.0};
constexpr Rgba kFacePushed{0.122, 0.133, 0.149, 1.0};
// The same colour as kFace at alpha 0.45, so whatever lies under the key shows through the face
// while an edge in kEdge stays opaque.
constexpr Rgba kFaceDisabled{0.169, 0.180, 0.200, 0.45};
constexpr Rgba kEdge{0.235, 0.251, 0.282, 1.0};
constexpr Rgba kEdgeHot{0.353, 0.376, 0.416, 1.0};
constexpr Rgba kAccent{0.0, 0.706, 1.0, 1.0};        // the key being edited
constexpr Rgba kChanged{1.0, 0.541, 0.0, 1.0};       // a key whose function was changed

// Adds the outline to the current path and leaves filling or stroking to the caller, so several
// can be gathered for one fill, as HeadsetGlyph does. The arcs run clockwise from the top right,
// and cairo joins each to the one before with a straight line, which gives the sides. Starting a
// new sub-path keeps a line from being drawn to the first arc from wherever the path last ended.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Sets the source for both fills and strokes; it stays in force until the next call, and some
// shapes below rely on that.
void Set(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Creates the folders, lets draw paint on a transparent w x h surface and saves that as PNG. False
// means that the PNG could not be saved, after a message on stderr; a folder that cannot be
// created throws from create_directories instead.
bool Write(const std::filesystem::path& file, int w, int h, const std::function<void(cairo_t*)>& draw) {
    std::filesystem::create_directories(file.parent_path());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    // The context holds its own reference to the surface, so releasing it first leaves the surface
    // valid for saving and for the last release below.
    cairo_destroy(cr);
    // A surface that could not be created reaches this point too: cairo hands back an error object
    // on which drawing does nothing, and saving it returns its error status.
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return ok;
}

// Key buttons are drawn at 48 x 48 and stretched with 8-pixel corners kept.
constexpr int kKey = 48;

// The colours are captured by value because the returned function runs after this call has ended.
std::function<void(cairo_t*)> KeyFace(Rgba face, Rgba edge) {
    return [face, edge](cairo_t* cr) {
        // The path is inset by 1 because the 2-pixel edge is centred on it: the path runs from 1
        // to 47 and the stroke from 0 to 48, so nothing is clipped. The outer corner radius is 6 +
        // 1 = 7, which fits in the 8-pixel corners.
        RoundedRect(cr, 1, 1, kKey - 2, kKey - 2, 6);
        Set(cr, face);
        // Keeps the path for the stroke, which then covers the outer pixel of the face.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        Set(cr, edge);
        cairo_stroke(cr);
    };
}

// White glow, brightest in the middle: the render engine tints it with the LED's colour.
void KeyLight(cairo_t* cr) {
    // The stops are spread between radius 2 and radius 24, so the one at 0.7 lies at 2 + 0.7 * 22
    // = 17.4 pixels. The corners of the shape lie beyond 24, where cairo goes on with the last
    // stop's alpha of 0.1.
    cairo_pattern_t* glow = cairo_pattern_create_radial(kKey / 2.0, kKey / 2.0, 2, kKey / 2.0, kKey / 2.0, kKey / 2.0);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 0.7, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0.1);
    RoundedRect(cr, 3, 3, kKey - 6, kKey - 6, 5);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    // The context keeps its own reference to a pattern set as source, so only the reference made
    // here is dropped.
    cairo_pattern_destroy(glow);
}

// The key being edited: an accent frame.
void KeyUnsetMark(cairo_t* cr) {
    // Half of the 3-pixel line falls on each side of the path, so an inset of 1.5 puts the frame's
    // outer edge exactly on the picture's border.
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


// ---- battery indicator: 34 x 16, a battery filled to the band's top, a bolt while charging ----

constexpr int kBatteryW = 34;
constexpr int kBatteryH = 16;

// Draws the outline and the pole, then the level and, when charging, the bolt on top. The
// percentage sets both the length of the level and its colour.
std::function<void(cairo_t*)> Battery(int percent, bool charging) {
    return [percent, charging](cairo_t* cr) {
        RoundedRect(cr, 1, 1, kBatteryW - 6, kBatteryH - 2, 3);
        cairo_set_line_width(cr, 1.5);
        Set(cr, kEdgeHot);
        cairo_stroke(cr);
        // The pole takes the colour still set from the outline. It starts at 29.5, just inside the
        // outline's outer edge at 29.75, so no gap shows between them.
        cairo_rectangle(cr, kBatteryW - 4.5, 5, 3, kBatteryH - 10);
        cairo_fill(cr);
        // Both limits are inclusive: 20 is still red, 30 and 40 are orange, and 50 and above are
        // green.
        const Rgba level = percent <= 20 ? Rgba{0.902, 0.251, 0.251, 1} : percent <= 40 ? kChanged : Rgba{0.298, 0.788, 0.416, 1};
        // The length of a full level, 23 pixels: it runs from 3.5 to 26.5 and leaves 1.75 pixels
        // to the outline's inner edge at either end.
        const double inner = kBatteryW - 11.0;
        // 50 percent gives 11.5 pixels. At 5 percent the length would be 1.15, so the minimum of 2
        // keeps a visible sliver.
        RoundedRect(cr, 3.5, 3.5, std::max(2.0, inner * percent / 100.0), kBatteryH - 7, 1.5);
        Set(cr, level);
        cairo_fill(cr);
        if (!charging) return;
        cairo_move_to(cr, 16, 1.5);
        cairo_line_to(cr, 10, 9);
        cairo_line_to(cr, 14.5, 9);
        cairo_line_to(cr, 12.5, 14.5);
        cairo_line_to(cr, 19, 7);
        cairo_line_to(cr, 14.5, 7);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill_preserve(cr);
        // A thin dark rim sets the white bolt off from the level, whatever colour that has.
        cairo_set_line_width(cr, 0.8);
        Set(cr, kFacePushed);
        cairo_stroke(cr);
    };
}

// ---- device-bar icons: 56 x 56, one glyph per device kind ----

constexpr int kIcon = 56;

// Like the other glyphs, it uses the line width and colour that DeviceIcon has set. The unit
// circle is scaled into an ellipse 22 wide and 34 high, from y 11 to 45.
void MouseGlyph(cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, kIcon / 2.0, kIcon / 2.0);
    cairo_scale(cr, 11, 17);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The scaling is undone before the stroke, because cairo shapes the pen by the transformation
    // in force when it strokes; otherwise the line would be thicker vertically than across. The
    // path itself is not part of the saved state and survives.
    cairo_restore(cr);
    cairo_stroke(cr);
    // The line between the buttons starts at the top of the ellipse, 28 - 17 = 11.
    cairo_move_to(cr, kIcon / 2.0, 11);
    cairo_line_to(cr, kIcon / 2.0, 22);
    cairo_stroke(cr);
}

void KeyboardGlyph(cairo_t* cr) {
    RoundedRect(cr, 8, 17, 40, 22, 3);
    cairo_stroke(cr);
    for (int row = 0; row < 3; ++row) {
        // The keys gather in one path and are filled together below. They span x 12 to 45 and y 21
        // to 33.5, inside the frame drawn above.
        for (int col = 0; col < 6; ++col) cairo_rectangle(cr, 12 + col * 6, 21 + row * 5, 3, 2.5);
    }
    cairo_fill(cr);
}

// A hard pad has nearly square corners and a solid outline; a soft one has round corners and a
// dashed outline.
void PadGlyph(cairo_t* cr, bool soft) {
    RoundedRect(cr, 7, 14, 42, 28, soft ? 8 : 2);
    if (soft) {
        const double dash[] = {4, 3};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
    // The dash pattern would otherwise stay on the context, and the ring of DeviceIcon's link
    // mark, stroked later, would come out dashed.
    cairo_set_dash(cr, nullptr, 0, 0);
}

void HeadsetGlyph(cairo_t* cr) {
    // With y growing downwards, the angles from pi to 2 pi pass over the top. The band ends at
    // (12, 30) and (44, 30), inside the two ear cups drawn next.
    cairo_arc(cr, kIcon / 2.0, 30, 16, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    RoundedRect(cr, 9, 28, 8, 14, 3);
    RoundedRect(cr, 39, 28, 8, 14, 3);
    cairo_fill(cr);
}

void HubGlyph(cairo_t* cr) {
    RoundedRect(cr, 10, 20, 36, 16, 4);
    cairo_stroke(cr);
    // The four ports start at x 14, 22, 30 and 38, so the last ends at 42, inside the case that
    // ends at 46.
    for (int port = 0; port < 4; ++port) cairo_rectangle(cr, 14 + port * 8, 26, 4, 4);
    cairo_fill(cr);
}

void UnknownGlyph(cairo_t* cr) {
    // The hook starts at the left, goes over the top and on to 54 degrees below the right-hand
    // side; the line that follows leads from there back to the middle as the stem.
    cairo_arc(cr, kIcon / 2.0, 22, 7, M_PI, 2.3 * M_PI);
    cairo_line_to(cr, kIcon / 2.0, 33);
    cairo_stroke(cr);
    cairo_arc(cr, kIcon / 2.0, 39, 2, 0, 2 * M_PI);
    cairo_fill(cr);
}

// Normal: the glyph on a plain disc; selected: on the accent disc; the synchronised variants
// carry a small link mark.
std::function<void(cairo_t*)> DeviceIcon(const std::function<void(cairo_t*)>& glyph, bool selected, bool synchro) {
    // The glyph is copied into the returned function, so the caller's object need not outlive this
    // call.
    return [glyph, selected, synchro](cairo_t* cr) {
        cairo_arc(cr, kIcon / 2.0, kIcon / 2.0, kIcon / 2.0 - 2, 0, 2 * M_PI);
        Set(cr, selected ? kAccent : kFace);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        Set(cr, selected ? kAccent : kEdge);
        cairo_stroke(cr);
        // Every glyph gets a 2.5-pixel pen and white, slightly faded unless selected. The path is
        // empty here because the stroke above consumed it; a path left over would be drawn into
        // the glyph.
        cairo_set_line_width(cr, 2.5);
        cairo_set_source_rgba(cr, 1, 1, 1, selected ? 1.0 : 0.8);
        glyph(cr);
        if (!synchro) return;
        // The mark is drawn after the glyph so that it lies on top. Its disc, centred at (45, 11),
        // overlaps the rim of the icon's own disc.
        cairo_arc(cr, kIcon - 11, 11, 7, 0, 2 * M_PI);
        Set(cr, kChanged);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_set_line_width(cr, 1.5);
        // The ring runs from 0.3 pi to 1.9 pi and so leaves a gap of 72 degrees on the right.
        cairo_arc(cr, kIcon - 11, 11, 3.5, 0.3 * M_PI, 1.9 * M_PI);
        cairo_stroke(cr);
    };
}


// ---- about pictures: 240 x 240, one mouse seen from above per model family ----

constexpr int kAbout = 240;

// The sizes are shares of 120 pixels: a width of 0.42 gives a half-width of 50.4. The body's
// centre lies 6 pixels below the middle, so a length above about 0.93 would push the outline past
// the bottom edge.
struct AboutModel {
    const char* file;
    double width;   // half-width of the body, of the picture's half-size
    double length;  // half-length of the body
    Rgba light;     // the model's light strip
};

std::function<void(cairo_t*)> AboutPicture(const AboutModel& m) {
    // The model is copied, so the function does not depend on the table entry it was made from.
    return [m](cairo_t* cr) {
        const double c = kAbout / 2.0;
        cairo_save(cr);
        cairo_translate(cr, c, c + 6);
        cairo_scale(cr, m.width * c, m.length * c);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // Restored before stroking, so that the outline is 3 pixels wide all round in spite of the
        // unequal scaling.
        cairo_restore(cr);
        Set(cr, kFace);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 3);
        Set(cr, kEdgeHot);
        cairo_stroke(cr);
        // The two buttons' parting and the wheel.
        const double top = c + 6 - m.length * c;
        // Starts just inside the body's top edge: for a length of 0.78 the top is 126 - 93.6 =
        // 32.4 and the line runs from 36.4 to 110.
        cairo_move_to(cr, c, top + 4);
        cairo_line_to(cr, c, c - 10);
        cairo_set_line_width(cr, 2);
        Set(cr, kEdgeHot);
        cairo_stroke(cr);
        // Drawn after the parting line so that the wheel covers the part behind it.
        RoundedRect(cr, c - 6, top + 26, 12, 28, 6);
        Set(cr, kEdge);
        cairo_fill(cr);
        // The light strip along the back.
        cairo_save(cr);
        cairo_translate(cr, c, c + 6);
        cairo_scale(cr, m.width * c * 0.55, m.length * c * 0.4);
        // The lower part of a smaller ellipse, in units of its own radii. Its lowest point is (0.9
        // + 1) * 0.4 = 0.76 of the body's half-length below the centre, so the strip keeps inside
        // the body for every model.
        cairo_arc(cr, 0, 0.9, 1, M_PI * 0.15, M_PI * 0.85);
        cairo_restore(cr);
        cairo_set_line_width(cr, 4);
        Set(cr, m.light);
        cairo_stroke(cr);
    };
}

// The action rows' press and release marks: an arrow down onto a bar for a press, up from it
// for a release, in the row's text colour (white, or the selected lilac).
constexpr int kActionIcon = 16;
constexpr Rgba kActionNormal{1.0, 1.0, 1.0, 1.0};
// Byte values divided by 255 to bring them into the range of Rgba.
constexpr Rgba kActionSelected{0x9C / 255.0, 0x89 / 255.0, 0xDA / 255.0, 1.0};

// Both directions share the bar and the shaft; only the arrow head tells them apart.
std::function<void(cairo_t*)> ActionMark(bool down, Rgba colour) {
    return [down, colour](cairo_t* cr) {
        Set(cr, colour);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The bar the key meets, at the bottom.
        cairo_move_to(cr, 3, 14);
        cairo_line_to(cr, 13, 14);
        cairo_stroke(cr);
        // The shaft covers y 2 to 11 either way; only the drawing direction is swapped.
        cairo_move_to(cr, 8, down ? 2 : 11);
        cairo_line_to(cr, 8, down ? 11 : 2);
        cairo_stroke(cr);
        // The head is 4 pixels high, from 7 down to 11 or from 6 up to 2. The lower end stops at
        // 11 because the rounded line reaches 1 pixel further, to 12, and the bar begins at 13.
        const double tip = down ? 11 : 2, back = down ? 7 : 6;
        cairo_move_to(cr, 4.5, back);
        cairo_line_to(cr, 8, tip);
        cairo_line_to(cr, 11.5, back);
        cairo_stroke(cr);
    };
}

// ---- sliders: the DPI stage sliders' bar (stretched, 4-pixel corners kept) and thumbs ----

constexpr int kBarW = 64, kBarH = 8, kThumb = 16;

void SliderBar(cairo_t* cr) {
    // A radius of half the height makes the ends full semicircles, 4 pixels deep, which is just
    // what the kept corners hold when the bar is stretched.
    RoundedRect(cr, 0, 0, kBarW, kBarH, kBarH / 2.0);
    Set(cr, kAccent);
    cairo_fill(cr);
}

std::function<void(cairo_t*)> SliderThumb(bool active) {
    return [active](cairo_t* cr) {
        // Radius 6.5 plus half of the 3-pixel ring reaches 8, the picture's edge; a white core of
        // radius 5 remains.
        cairo_arc(cr, kThumb / 2.0, kThumb / 2.0, kThumb / 2.0 - 1.5, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 3);
        Set(cr, active ? kAccent : kEdgeHot);
        cairo_stroke(cr);
    };
}

// A gun of the shoot editor in side view, pointing right: stock, body, grip, magazine and a
// barrel; the four guns differ in their proportions.
struct GunShape {
    const char* file;
    double barrel;    // barrel length, share of the width
    double magazine;  // magazine height, share of the height
    double stock;     // stock length, share of the width
    Rgba accent;
};
constexpr int kGunW = 240, kGunH = 80;

// Places all parts relative to the body, back to front, so that later ones cover the joints of
// earlier ones.
std::function<void(cairo_t*)> GunPicture(const GunShape& g) {
    return [g](cairo_t* cr) {
        const double w = kGunW, h = kGunH;
        // The body gets what stock and barrel leave, less 6 pixels, so the muzzle ends at 234 for
        // every shape. With stock 0.24 and barrel 0.22 the body starts at 57.6 and is 123.6 long.
        // Stock and barrel together must stay below 0.975, or no body is left.
        const double bodyX = w * g.stock, bodyW = w * (1.0 - g.stock - g.barrel) - 6, bodyY = h * 0.30;
        Set(cr, kFaceHot);
        // The stock starts at 4 but is bodyX wide, so it reaches 4 pixels under the body, which
        // hides the joint.
        RoundedRect(cr, 4, bodyY + 2, bodyX, h * 0.22, 4);  // stock
        cairo_fill(cr);
        Set(cr, kEdgeHot);
        RoundedRect(cr, bodyX, bodyY, bodyW, h * 0.22, 3);  // body
        cairo_fill(cr);
        cairo_rectangle(cr, bodyX + bodyW, bodyY + h * 0.06, w * g.barrel, h * 0.07);  // barrel
        cairo_fill(cr);
        Set(cr, kFaceHot);
        cairo_move_to(cr, bodyX + bodyW * 0.18, bodyY + h * 0.22);  // grip
        cairo_line_to(cr, bodyX + bodyW * 0.30, bodyY + h * 0.22);
        // The lower edge lies further left than the upper one, which slants the grip backwards.
        cairo_line_to(cr, bodyX + bodyW * 0.24, bodyY + h * 0.58);
        cairo_line_to(cr, bodyX + bodyW * 0.10, bodyY + h * 0.58);
        cairo_close_path(cr);
        cairo_fill(cr);
        Set(cr, g.accent);
        // Starts 1.6 pixels above the body's lower edge so that the two overlap. It begins at half
        // the picture's height, so a magazine share above 0.5 would be cut off.
        RoundedRect(cr, bodyX + bodyW * 0.52, bodyY + h * 0.20, bodyW * 0.16, h * g.magazine, 2);  // magazine
        cairo_fill(cr);
        // Still in the accent colour; it floats 1.6 pixels above the body.
        cairo_rectangle(cr, bodyX + bodyW * 0.35, bodyY - h * 0.08, bodyW * 0.30, h * 0.06);  // sight rail
        cairo_fill(cr);
    };
}

// ---- backgrounds of the main window (the skin picker's choices), 600 x 384, stretched ----
constexpr int kBackW = 600;
constexpr int kBackH = 384;

// The alphas of all three colours are ignored: the gradient is opaque and the bands have fixed
// opacities.
std::function<void(cairo_t*)> Background(Rgba from, Rgba to, Rgba band) {
    return [from, to, band](cairo_t* cr) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, kBackW, kBackH);
        cairo_pattern_add_color_stop_rgba(g, 0, from.r, from.g, from.b, 1);
        cairo_pattern_add_color_stop_rgba(g, 1, to.r, to.g, to.b, 1);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        // Two soft diagonal bands across the lower right.
        for (int i = 0; i < 2; ++i) {
            // The bands start at x 270 and 402 on the lower edge, are 120 wide and lean 200 to the
            // right on their way up. The second passes the right edge and is cut off there; it is
            // also fainter, 0.06 against 0.10.
            const double x = kBackW * (0.45 + 0.22 * i);
            cairo_move_to(cr, x, kBackH);
            cairo_line_to(cr, x + 120, kBackH);
            cairo_line_to(cr, x + 320, 0);
            cairo_line_to(cr, x + 200, 0);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, band.r, band.g, band.b, 0.10 - 0.04 * i);
            cairo_fill(cr);
        }
    };
}

// The seven-colour swatch of the colour palette's preview: the colour wheel across.
void SevenColour(cairo_t* cr) {
    // The width of 120 and the height of 72 below are written out again in main's call to Write
    // and must change together with it.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 120, 0);
    const Rgba stops[] = {{1, 0, 0, 1}, {1, 0.5, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1},
                          {0, 1, 1, 1}, {0, 0, 1, 1}, {0.55, 0, 1, 1}};
    // Seven stops need six intervals, so i / 6.0 puts the first at 0 and the last at 1.
    for (int i = 0; i < 7; ++i) cairo_pattern_add_color_stop_rgba(g, i / 6.0, stops[i].r, stops[i].g, stops[i].b, 1);
    RoundedRect(cr, 0, 0, 120, 72, 6);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

}  // namespace

// Draws every image below the folder given as the only argument. Returns 2 for wrong usage, 1 if
// an image could not be saved, otherwise 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SKIN_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path key = std::filesystem::path(argv[1]) / "device_key";
    bool ok = true;
    // The &= does not short-circuit: after a failure the remaining images are still drawn, and
    // each failure gets its own message.
    ok &= Write(key / "key_normal.png", kKey, kKey, KeyFace(kFace, kEdge));
    ok &= Write(key / "key_hot.png", kKey, kKey, KeyFace(kFaceHot, kEdgeHot));
    ok &= Write(key / "key_pushed.png", kKey, kKey, KeyFace(kFacePushed, kAccent));
    ok &= Write(key / "key_disabled.png", kKey, kKey, KeyFace(kFaceDisabled, kEdge));
    ok &= Write(key / "key_light.png", kKey, kKey, KeyLight);
    ok &= Write(key / "key_unset.png", kKey, kKey, KeyUnsetMark);
    ok &= Write(key / "key_set.png", kKey, kKey, KeySetMark);

    const std::filesystem::path macro = std::filesystem::path(argv[1]) / "macro";
    ok &= Write(macro / "macro_action_down_ico_normal.png", kActionIcon, kActionIcon, ActionMark(true, kActionNormal));
    ok &= Write(macro / "macro_action_up_ico_normal.png", kActionIcon, kActionIcon, ActionMark(false, kActionNormal));
    ok &= Write(macro / "macro_action_down_ico_select.png", kActionIcon, kActionIcon, ActionMark(true, kActionSelected));
    ok &= Write(macro / "macro_action_up_ico_select.png", kActionIcon, kActionIcon, ActionMark(false, kActionSelected));

    const std::filesystem::path power = std::filesystem::path(argv[1]) / "power";
    // The name is the part of the file name that gives the band, and top is the percentage drawn:
    // "21_30" is drawn at 30 and so comes out orange.
    struct Band {
        const char* name;
        int top;
    };
    for (const Band& band : {Band{"1_5", 5}, Band{"6_10", 10}, Band{"11_20", 20}, Band{"21_30", 30}, Band{"31_40", 40},
                             Band{"41_50", 50}, Band{"51_60", 60}, Band{"61_70", 70}, Band{"71_80", 80},
                             Band{"81_90", 90}, Band{"100", 100}}) {
        const std::string stem = std::string("device_") + band.name;
        ok &= Write(power / (stem + "_power.png"), kBatteryW, kBatteryH, Battery(band.top, false));
        ok &= Write(power / (stem + "_powering.png"), kBatteryW, kBatteryH, Battery(band.top, true));
    }

    const std::filesystem::path icons = std::filesystem::path(argv[1]) / "common" / "device_ico";
    // The glyph is a std::function so that plain functions and the lambdas that fix PadGlyph's
    // second argument fit one table.
    struct Kind {
        const char* base;
        std::function<void(cairo_t*)> glyph;
    };
    const Kind kinds[] = {
        {"unknow", UnknownGlyph},
        {"kb", KeyboardGlyph},
        {"ms", MouseGlyph},
        {"hard_mp", [](cairo_t* cr) { PadGlyph(cr, false); }},
        {"soft_mp", [](cairo_t* cr) { PadGlyph(cr, true); }},
        {"hd", HeadsetGlyph},
        {"hub", HubGlyph},
    };
    for (const Kind& kind : kinds) {
        const std::string base = kind.base;
        // Four files per kind, one for each mix of selected and synchronised; "kb" begins with
        // kb_device_normal.png.
        ok &= Write(icons / (base + "_device_normal.png"), kIcon, kIcon, DeviceIcon(kind.glyph, false, false));
        ok &= Write(icons / (base + "_device_selected.png"), kIcon, kIcon, DeviceIcon(kind.glyph, true, false));
        ok &= Write(icons / (base + "_device_synchro_normal.png"), kIcon, kIcon, DeviceIcon(kind.glyph, false, true));
        ok &= Write(icons / (base + "_device_synchro_selected.png"), kIcon, kIcon, DeviceIcon(kind.glyph, true, true));
    }
    const std::filesystem::path about = std::filesystem::path(argv[1]) / "About";
    const AboutModel models[] = {
        {"about_mouse.png", 0.42, 0.78, kAccent},
        {"MoleRF.png", 0.46, 0.70, {0.2, 0.85, 0.45, 1.0}},
        {"Badger_mouse.png", 0.52, 0.80, kChanged},
        {"Finch_mousea.png", 0.40, 0.82, kAccent},
        {"Kite_mousea.png", 0.38, 0.86, {0.75, 0.35, 1.0, 1.0}},
        {"Vole.png", 0.36, 0.62, {0.2, 0.85, 0.45, 1.0}},
        {"Pipit_mousea.png", 0.34, 0.74, {1.0, 0.3, 0.4, 1.0}},
        {"Heron_mouse.png", 0.44, 0.88, {1.0, 0.85, 0.2, 1.0}},
        {"Egret_mouse.png", 0.48, 0.84, {0.95, 0.95, 0.95, 1.0}},
        {"Lark_mouse.png", 0.41, 0.76, {1.0, 0.55, 0.75, 1.0}},
        {"Otter.png", 0.50, 0.72, {0.25, 0.6, 1.0, 1.0}},
        {"Crane_mousea.png", 0.45, 0.90, kChanged},
        {"Egret_mousea.png", 0.48, 0.84, kAccent},
        {"Heron_mousea.png", 0.44, 0.88, {0.2, 0.85, 0.45, 1.0}},
    };
    for (const AboutModel& m : models) ok &= Write(about / m.file, kAbout, kAbout, AboutPicture(m));
    const std::filesystem::path control = std::filesystem::path(argv[1]) / "Control";
    ok &= Write(control / "SliderBar_BK1.png", kBarW, kBarH, SliderBar);
    ok &= Write(control / "SliderBar1_Thumb.png", kThumb, kThumb, SliderThumb(true));
    ok &= Write(control / "SliderBar2_Thumb.png", kThumb, kThumb, SliderThumb(false));
    const std::filesystem::path shoot = std::filesystem::path(argv[1]) / "shoot";
    // The numbers are barrel, magazine and stock, in that order. The last gun has the shortest
    // body: 240 * (1 - 0.26 - 0.36) - 6 = 85.2 pixels.
    const GunShape guns[] = {
        {"gun_0.png", 0.22, 0.34, 0.24, kAccent},
        {"gun_1.png", 0.30, 0.26, 0.20, kChanged},
        {"gun_2.png", 0.14, 0.40, 0.18, {0.2, 0.85, 0.45, 1.0}},
        {"gun_3.png", 0.36, 0.22, 0.26, {0.75, 0.35, 1.0, 1.0}},
    };
    for (const GunShape& g : guns) ok &= Write(shoot / g.file, kGunW, kGunH, GunPicture(g));
    const std::filesystem::path common = std::filesystem::path(argv[1]) / "common";
    ok &= Write(common / "background.png", kBackW, kBackH,
                Background({0.063, 0.075, 0.090, 1}, {0.086, 0.102, 0.122, 1}, kAccent));
    ok &= Write(common / "base1.png", 120, 72, SevenColour);
    const std::filesystem::path backs = std::filesystem::path(argv[1]) / "skin";
    ok &= Write(backs / "skin_bg_1.png", kBackW, kBackH, Background({0.05, 0.10, 0.20, 1}, {0.02, 0.04, 0.09, 1}, kAccent));
    ok &= Write(backs / "skin_bg_2.png", kBackW, kBackH, Background({0.20, 0.06, 0.08, 1}, {0.07, 0.02, 0.04, 1}, kChanged));
    ok &= Write(backs / "skin_bg_3.png", kBackW, kBackH,
                Background({0.05, 0.17, 0.10, 1}, {0.02, 0.06, 0.04, 1}, {0.2, 0.85, 0.45, 1.0}));
    ok &= Write(backs / "skin_bg_4.png", kBackW, kBackH,
                Background({0.14, 0.07, 0.22, 1}, {0.05, 0.02, 0.09, 1}, {0.75, 0.35, 1.0, 1.0}));
    return ok ? 0 : 1;
}
