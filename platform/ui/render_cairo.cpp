/*
 * Draws the engine's calls with cairo onto an ARGB surface in memory and lays text out with Pango.
 * A draw method drops work that is fully transparent or lies outside the current clip, then sets
 * its own source colour or pattern and paints. BeginPaint and EndPaint bracket a repaint, and the
 * clips pushed between them form a stack kept in step with cairo's saved states. Decoded images,
 * images at their drawn size, rounded shapes and text are kept in caches, which outlive a Resize.
 * The shape and text caches hold coverage only, so one entry serves every colour.
 */
#include "platform/ui/render_cairo.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/ui_fonts.h"

namespace tolv::ui {
namespace {

constexpr size_t kMaxCachedImages = 256;
constexpr size_t kMaxCachedLayouts = 2048;
// Images drawn at a size, text and rounded shapes are kept as finished pixels, so a repaint
// is one blit each. Caps on the bytes kept and on a single entry (larger ones are drawn
// directly every time).
constexpr size_t kMaxScaledBytes = 64u << 20;
// At four bytes a pixel the largest kept image takes 16 MiB, a quarter of kMaxScaledBytes, so an
// entry that passes this test still fits after the cache has been emptied for it. Raise the two
// together.
constexpr long long kMaxScaledPixels = 2048LL * 2048;
constexpr size_t kMaxShapeBytes = 16u << 20;
constexpr size_t kMaxTextMaskBytes = 32u << 20;
// Limits rounded shapes and text masks alike. Both are A8, one byte a pixel, so the largest entry
// is about 1 MiB, well under either byte cap.
constexpr long long kMaxShapePixels = 1024LL * 1024;
// Tested against the file's size before the file is opened, so a larger one costs neither a read
// nor a decode.
constexpr std::uintmax_t kMaxImageFile = 64u << 20;
// Longer texts are cut: no control shows more, and layout time grows with the length.
constexpr size_t kMaxTextChars = 4096;
constexpr double kPi = 3.14159265358979323846;

double Channel(DWORD argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; }

// The ARGB word holds straight, not premultiplied, channels, which is what cairo_set_source_rgba
// expects; cairo multiplies by alpha itself. For 0x80FF0000 this sets red 1.0, green and blue 0
// and alpha 128/255, about 0.5.
void SetColor(cairo_t* cr, DWORD argb) {
    cairo_set_source_rgba(cr, Channel(argb, 16), Channel(argb, 8), Channel(argb, 0), Channel(argb, 24));
}

bool Visible(DWORD argb) { return (argb >> 24) != 0; }

void RectPath(cairo_t* cr, const RECT& rc) { cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height()); }

// A rounded rectangle with corner ellipses of rx x ry (cut to half the sides).
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    // Limiting the radii to half the sides keeps opposite corners from overlapping: a 10 wide box
    // asked for rx 8 gets 5, and its top becomes one continuous curve. A radius of zero or less
    // falls back to a plain rectangle, because scaling by zero would put the cairo context into an
    // error state.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    auto corner = [&](double cx, double cy, double from, double to) {
        // The arc is a unit circle stretched to rx by ry. The restore undoes the scale but keeps
        // the points already added to the path, so a later stroke has an even pen width.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    // Starts without a current point, so no stray line leads into the first arc. The corners run
    // clockwise from the top right, since y grows downward and -pi/2 points up. cairo_arc joins
    // each arc to the previous one with a straight line, which draws the sides.
    cairo_new_sub_path(cr);
    corner(x + w - rx, y + ry, -kPi / 2, 0);
    corner(x + w - rx, y + h - ry, 0, kPi / 2);
    corner(x + rx, y + h - ry, kPi / 2, kPi);
    corner(x + rx, y + ry, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The ellipse inscribed in the rectangle as the unit circle; the caller restores.
bool EllipseSpace(cairo_t* cr, double x, double y, double w, double h) {
    // A zero side would make the scale below impossible to invert, which cairo treats as a lasting
    // error on the context.
    if (w <= 0 || h <= 0) return false;
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    return true;
}

double Radians(float degrees) { return degrees * kPi / 180.0; }

// Keys of the pixel caches: a few integers (and a pointer) hashed together.
template <size_t N>
struct IntKey {
    std::array<long long, N> v{};
    bool operator==(const IntKey&) const = default;
};
struct IntKeyHash {
    template <size_t N>
    size_t operator()(const IntKey<N>& k) const {
        // Each number is mixed in before the multiplication, so order counts: a 10 by 20 shape and
        // a 20 by 10 shape hash differently. The final shift folds high bits into the low ones. A
        // collision costs only a comparison, as the map also compares the full keys.
        uint64_t h = 1469598103934665603ull;
        for (long long x : k.v) h = (h ^ static_cast<uint64_t>(x)) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// A text layout's key: the text, the family and the numbers that shape it (size, bold/italic/
// underline, style, width, height). Looked up through a view, so a hit copies nothing.
struct LayoutKeyView {
    std::wstring_view text;
    std::wstring_view family;
    std::array<int, 5> n{};
};
struct LayoutKey {
    std::wstring text;
    std::wstring family;
    std::array<int, 5> n{};
    explicit LayoutKey(const LayoutKeyView& v) : text(v.text), family(v.family), n(v.n) {}
    LayoutKeyView View() const { return {text, family, n}; }
};
// The map accepts a LayoutKeyView in find only because both the hash and the equality declare
// is_transparent. A stored key is hashed through its View, so it gets the same hash as the view
// used to look it up. If the two ever differed, lookups would miss entries that are present.
struct LayoutKeyHash {
    using is_transparent = void;
    size_t operator()(const LayoutKeyView& k) const {
        size_t h = std::hash<std::wstring_view>{}(k.text) * 31 + std::hash<std::wstring_view>{}(k.family);
        for (int v : k.n) h = (h ^ static_cast<size_t>(v)) * 1099511628211ull;
        return h;
    }
    size_t operator()(const LayoutKey& k) const { return (*this)(k.View()); }
};
struct LayoutKeyEqual {
    using is_transparent = void;
    static bool Same(const LayoutKeyView& a, const LayoutKeyView& b) {
        // The numbers are compared first because they are cheap and often differ, for example when
        // the same text is drawn in a box of another width.
        return a.n == b.n && a.text == b.text && a.family == b.family;
    }
    bool operator()(const LayoutKey& a, const LayoutKey& b) const { return Same(a.View(), b.View()); }
    bool operator()(const LayoutKeyView& a, const LayoutKey& b) const { return Same(a, b.View()); }
    bool operator()(const LayoutKey& a, const LayoutKeyView& b) const { return Same(a.View(), b); }
};

// Counts the stride, not the width, because cairo pads rows. The result is the memory really held,
// which is what the byte caps limit.
size_t SurfaceBytes(cairo_surface_t* s) {
    return static_cast<size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s);
}

// Finished pixels under a byte cap: when a new entry would pass it, all entries go.
template <class Key>
class PixelCache {
public:
    explicit PixelCache(size_t capBytes) : m_cap(capBytes) {}
    ~PixelCache() { Clear(); }
    PixelCache(const PixelCache&) = delete;
    PixelCache& operator=(const PixelCache&) = delete;

    // The entry of the key, drawn first by draw(cairo_t*) on a new surface of the format and size.
    template <class Draw>
    cairo_surface_t* Get(const Key& key, cairo_format_t format, int w, int h, Draw&& draw) {
        // The cache keeps ownership of the surface it returns. Use it at once and don't destroy
        // it: a later Get that passes the cap, or a Clear, frees it.
        if (auto it = m_map.find(key); it != m_map.end()) return it->second;
        cairo_surface_t* out = cairo_image_surface_create(format, w, h);
        cairo_t* c = cairo_create(out);
        draw(c);
        cairo_destroy(c);
        cairo_surface_flush(out);
        const size_t bytes = SurfaceBytes(out);
        // The new surface is not in the map yet, so Clear frees the older entries and leaves this
        // one alone. With a 64 MiB cap, 60 held and 16 new, the 60 go and the count restarts at
        // 16.
        if (m_bytes + bytes > m_cap) Clear();
        m_bytes += bytes;
        m_map.emplace(key, out);
        return out;
    }
    void Clear() {
        for (auto& [key, img] : m_map) cairo_surface_destroy(img);
        m_map.clear();
        m_bytes = 0;
    }

private:
    std::unordered_map<Key, cairo_surface_t*, IntKeyHash> m_map;
    size_t m_bytes = 0;
    size_t m_cap;
};

// Width and height from a PNG header, or false for anything that is not a PNG within the caps.
bool PngHeaderFits(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // 24 bytes are the least that hold the 8-byte signature, the chunk's length and type, and the
    // width and height. An error reading the size, such as for a file that does not exist, also
    // ends here.
    if (ec || size < 24 || size > kMaxImageFile) return false;
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(sig, sig + 8, h) || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
    // PNG stores numbers with the high byte first, whatever the machine's order: the bytes 00 00
    // 01 2C give 300. The width is at offset 16 and the height at 20.
    auto be32 = [&](int at) {
        return static_cast<uint32_t>(h[at]) << 24 | static_cast<uint32_t>(h[at + 1]) << 16 |
               static_cast<uint32_t>(h[at + 2]) << 8 | h[at + 3];
    };
    const uint32_t w = be32(16), hgt = be32(20);
    // Checking the sides here, before cairo decodes, keeps a small file that declares a huge
    // picture from causing a large allocation.
    return w > 0 && hgt > 0 && w <= CCairoRenderEngine::kMaxImageSide && hgt <= CCairoRenderEngine::kMaxImageSide;
}

// Pixels of the mask colour (opaque ones) become transparent.
void ApplyMask(cairo_surface_t* img, DWORD mask) {
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int w = cairo_image_surface_get_width(img);
    const int h = cairo_image_surface_get_height(img);
    const int stride = cairo_image_surface_get_stride(img);
    // ARGB32 pixels are premultiplied, and only at full alpha do the stored channels equal the
    // plain colour, so the key has alpha FF. A mask of 0xFF00FF matches 0xFFFF00FF exactly. The
    // alpha byte of the mask itself is ignored, and shades close to the colour stay.
    const uint32_t key = 0xFF000000u | (mask & 0x00FFFFFFu);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            if (row[x] == key) row[x] = 0;
        }
    }
    // The pixels were changed behind cairo's back. The flush before and this call after are what
    // cairo requires around direct access, so that it does not go on using stale copies.
    cairo_surface_mark_dirty(img);
}

struct Part {
    double x, y, w, h;
};

// One piece of an image: source part s drawn into dest part d, stretched or tiled.
void DrawPart(cairo_t* cr, cairo_surface_t* img, const Part& s, const Part& d, bool tileX, bool tileY, double alpha) {
    // Empty parts are normal here, for instance the edges of an image with no corners. Returning
    // early also avoids the divisions by d.w and d.h below.
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return;
    // The sub-surface limits sampling to this part. Extending or filtering the whole image instead
    // would tile the whole picture, and would let neighbouring parts bleed in at the seams.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(img, s.x, s.y, s.w, s.h);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
    cairo_matrix_t m;
    // A pattern matrix maps from the destination to the source, so the scale is source over
    // destination. With 10 source pixels over 40, a point 20 into d reads source position 20 *
    // 0.25 = 5. A tiled axis keeps scale 1 and repeats.
    cairo_matrix_init_scale(&m, tileX ? 1.0 : s.w / d.w, tileY ? 1.0 : s.h / d.h);
    cairo_matrix_translate(&m, -d.x, -d.y);
    cairo_pattern_set_matrix(pat, &m);
    // The extend mode covers both axes. When only one is tiled, the other is scaled so that the
    // source spans d exactly once, and the repeat adds nothing there. PAD carries the edge pixels
    // outward, so stretched parts don't fade at their borders.
    cairo_pattern_set_extend(pat, (tileX || tileY) ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
    cairo_save(cr);
    cairo_rectangle(cr, d.x, d.y, d.w, d.h);
    cairo_clip(cr);
    cairo_set_source(cr, pat);
    if (alpha >= 1.0) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(sub);
}

// The nine parts of a corner description: corners keep their size, edges stretch along
// their side, the centre stretches both ways (or is left out for a hole).
void DrawNine(cairo_t* cr, cairo_surface_t* img, const RECT& src, const RECT& dst, const RECT& corner, bool hole,
              bool tileX, bool tileY, double alpha) {
    const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    // Left and top take their share first, and right and bottom get what remains, so the parts
    // never overlap in the source. With no corners all four are 0 and only the centre part has a
    // size: a plain image is then simply stretched or tiled whole.
    const int l = std::clamp(corner.left, 0, sw), r = std::clamp(corner.right, 0, sw - l);
    const int t = std::clamp(corner.top, 0, sh), b = std::clamp(corner.bottom, 0, sh - t);
    // A destination too small for both corners squeezes the right and bottom ones. With corners of
    // 10 and 10 in a width of 15, dl is 10 and dr is 5; the centre gets no width and DrawPart
    // skips it.
    const int dl = std::min(l, dw), dr = std::min(r, dw - dl);
    const int dt = std::min(t, dh), db = std::min(b, dh - dt);
    const double sx[4] = {double(src.left), double(src.left + l), double(src.right - r), double(src.right)};
    const double sy[4] = {double(src.top), double(src.top + t), double(src.bottom - b), double(src.bottom)};
    const double dx[4] = {double(dst.left), double(dst.left + dl), double(dst.right - dr), double(dst.right)};
    const double dy[4] = {double(dst.top), double(dst.top + dt), double(dst.bottom - db), double(dst.bottom)};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (hole && row == 1 && col == 1) continue;
            const Part s{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            const Part d{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            // Tiling applies only along the middle column or row. Corners are never tiled, and an
            // edge repeats only along its own length.
            DrawPart(cr, img, s, d, tileX && col == 1, tileY && row == 1, alpha);
        }
    }
}

}  // namespace

// Holds the drawing surface with its clip state, which Resize replaces, and the caches, which it
// leaves alone because none of them depends on the window's size.
struct CCairoRenderEngine::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int paintDepth = 0;
    // Every clip in force, innermost last; each one a cairo_save. paintMarks holds the
    // depth at which each BeginPaint pushed its own.
    std::vector<RECT> clips;
    std::vector<size_t> paintMarks;
    PangoContext* pango = nullptr;
    unsigned fontGeneration = 0;
    struct Layout {
        PangoLayout* layout = nullptr;
        // The text's logical box in pixels, from which DrawText places it. A width of -1 means
        // that Pango has already aligned the lines within the given width.
        PangoRectangle logical{};
        // The text's coverage (A8), made at its first draw; ink is where it lies relative to
        // the layout's origin. A text with no ink has an empty mask rectangle.
        cairo_surface_t* mask = nullptr;
        PangoRectangle ink{};
        bool masked = false;
    };
    std::unordered_map<LayoutKey, Layout, LayoutKeyHash, LayoutKeyEqual> layouts;
    std::unordered_map<std::wstring, cairo_surface_t*> images;  // null: cannot be drawn
    // An image drawn at one size: the image (by its decoded surface), the source part, the
    // size and the corner, hole and tile settings.
    PixelCache<IntKey<12>> scaled{kMaxScaledBytes};
    // A rounded rectangle's coverage (A8): size, corners, line width (0 = filled).
    PixelCache<IntKey<5>> shapes{kMaxShapeBytes};
    size_t maskBytes = 0;  // the layouts' text pixels

    void Create(int w, int h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::clamp(w, 0, kMaxSurfaceSide),
                                             std::clamp(h, 0, kMaxSurfaceSide));
        cr = cairo_create(surface);
    }
    // Also forgets open paints and clips, since their saved states belonged to the destroyed
    // context. If Resize comes in the middle of a paint, the EndPaint that follows finds depth 0
    // and does nothing.
    void Destroy() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
        paintDepth = 0;
        clips.clear();
        paintMarks.clear();
    }
    // Nothing of rc (grown by grow on every side, for strokes) would show through the clip:
    // the drawing is skipped before any cairo work.
    bool ClippedAway(const RECT& rc, int grow = 0) const {
        const RECT clip = CurrentClip();
        // Right and bottom edges are exclusive, so a rectangle that ends at x 100 shows nothing in
        // a clip that starts at 100.
        return rc.right + grow <= clip.left || rc.left - grow >= clip.right || rc.bottom + grow <= clip.top ||
               rc.top - grow >= clip.bottom;
    }
    RECT CurrentClip() const {
        if (!clips.empty()) return clips.back();
        return {0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    }
    // The recorded rectangle and cairo's clip must change together: ClippedAway and GetClipRect
    // read only the record, while cairo limits the drawing. Pushing 50,50,150,150 inside a clip of
    // 0,0,100,100 records 50,50,100,100. Each push makes one cairo_save, which Pop undoes.
    void Push(const RECT& rc) {
        RECT clip;
        IntersectRect(clip, rc, CurrentClip());
        cairo_save(cr);
        RectPath(cr, clip);
        cairo_clip(cr);
        clips.push_back(clip);
    }
    void Pop() {
        cairo_restore(cr);
        clips.pop_back();
    }
    // Ends every Layout reference handed out by GetLayout. A caller may therefore keep such a
    // reference only until the next GetLayout call, which can clear the map.
    void ClearLayouts() {
        for (auto& [key, l] : layouts) {
            g_object_unref(l.layout);
            if (l.mask) cairo_surface_destroy(l.mask);
        }
        layouts.clear();
        maskBytes = 0;
    }
    // The order matters because the key of a scaled copy contains the address of its decoded
    // surface. If copies stayed, a new image allocated at a freed address could be drawn with the
    // old image's pixels.
    void ClearImages() {
        // Scaled copies are keyed by the decoded surfaces: they go first.
        scaled.Clear();
        for (auto& [key, img] : images) {
            if (img) cairo_surface_destroy(img);
        }
        images.clear();
    }
    ~Impl() {
        ClearLayouts();
        ClearImages();
        if (pango) g_object_unref(pango);
        Destroy();
    }

    PangoContext* Context() {
        // When the font set's generation changes, the context is rebuilt and every layout goes, as
        // layouts were shaped with the old fonts. GetLayout calls this before its lookup, so it
        // cannot return a stale layout.
        if (pango && fontGeneration == UiFontGeneration()) return pango;
        ClearLayouts();
        if (pango) g_object_unref(pango);
        pango = pango_font_map_create_context(UiFontMap());
        fontGeneration = UiFontGeneration();
        // Hinting changes with the machine's settings and FreeType's version; without it
        // the same fonts give the same pixels everywhere.
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(pango, opts);
        cairo_font_options_destroy(opts);
        pango_cairo_context_set_resolution(pango, 96);
        return pango;
    }

    Layout& GetLayout(const CDuiString& text, const TFontInfo& font, UINT style, int width, int height) {
        PangoContext* ctx = Context();
        const std::wstring_view shown = std::wstring_view(text).substr(0, kMaxTextChars);
        // The three font flags share one number: bold counts 1, italic 2 and underline 4, so bold
        // with underline is 5. The colour is left out, which lets a control change its text colour
        // without a new layout.
        const LayoutKeyView key{shown,
                                font.sFontName,
                                {font.iSize, int(font.bBold) | int(font.bItalic) << 1 | int(font.bUnderline) << 2,
                                 static_cast<int>(style), width, height}};
        if (auto it = layouts.find(key); it != layouts.end()) return it->second;
        // A full cache is emptied as a whole, with no record of use kept. This has to happen
        // before the new layout is added, or that one would go too.
        if (layouts.size() >= kMaxCachedLayouts) ClearLayouts();

        std::string utf8 = WideToUtf8(shown);
        const bool single = (style & DT_SINGLELINE) != 0;
        // In single paragraph mode Pango shows a line break as a visible mark, so breaks become
        // blanks first; a CR LF pair gives two. Working on bytes is correct because no byte of a
        // multi-byte UTF-8 character equals either one.
        if (single) std::replace_if(utf8.begin(), utf8.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        const std::string family = WideToUtf8(font.sFontName);
        PangoLayout* layout = pango_layout_new(ctx);
        PangoFontDescription* desc = pango_font_description_new();
        // The wanted family comes first and the fallbacks follow, so characters that it lacks are
        // taken from the later families.
        const std::string families = family.empty() ? FallbackFamilies() : family + "," + FallbackFamilies();
        pango_font_description_set_family(desc, families.c_str());
        // An absolute size is in device pixels, not points, so the context's resolution does not
        // scale it again. Size 12 is passed as 12 * 1024 Pango units. The clamp keeps zero and
        // negative sizes from reaching Pango.
        pango_font_description_set_absolute_size(desc, std::clamp(font.iSize, 1, 1000) * PANGO_SCALE);
        pango_font_description_set_weight(desc, font.bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(desc, font.bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        if (font.bUnderline) {
            PangoAttrList* attrs = pango_attr_list_new();
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
        }
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        const bool ellipsis = (style & DT_END_ELLIPSIS) != 0;
        const bool wrap = !single && (style & DT_WORDBREAK) != 0;
        bool widthSet = false;
        if (single) pango_layout_set_single_paragraph_mode(layout, TRUE);
        // Pango gets a width only if it must break or shorten the text. Otherwise the text keeps
        // its natural width, and DrawText aligns it and clips what sticks out.
        if (width > 0 && (wrap || ellipsis)) {
            pango_layout_set_width(layout, width * PANGO_SCALE);
            widthSet = true;
            if (wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (ellipsis) {
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                // With wrapping and an ellipsis together, the height limits the lines: those that
                // fit are shown and the last ends in the ellipsis. Without a height Pango would
                // shorten at the first line of each paragraph.
                if (wrap && height > 0) pango_layout_set_height(layout, height * PANGO_SCALE);
            }
            pango_layout_set_alignment(layout, (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                               : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                    : PANGO_ALIGN_LEFT);
        }
        Layout l;
        l.layout = layout;
        pango_layout_get_pixel_extents(layout, nullptr, &l.logical);
        // With a width set, Pango has already moved the lines for centre or right alignment.
        // DrawText sees -1 and adds no offset of its own, which would shift the text twice.
        if (widthSet) l.logical.width = -1;  // marks "aligned by the layout"
        return layouts.emplace(LayoutKey(key), l).first->second;
    }

    // The layout's coverage, drawn once; null when the text leaves no ink.
    cairo_surface_t* LayoutMask(Layout& l) {
        // masked records that the attempt was made, whatever its result, so a text that is blank
        // or too large is not measured again at each repaint. DrawText tells these two apart by
        // the ink size.
        if (l.masked) return l.mask;
        l.masked = true;
        pango_layout_get_pixel_extents(l.layout, &l.ink, nullptr);
        if (l.ink.width <= 0 || l.ink.height <= 0 ||
            static_cast<long long>(l.ink.width) * l.ink.height > kMaxShapePixels) {
            return nullptr;
        }
        cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, l.ink.width, l.ink.height);
        cairo_t* c = cairo_create(m);
        // Moves the ink's top-left corner to the mask's origin. If the ink begins 2 pixels right
        // of the layout's origin, the text is drawn at -2 here, and DrawText adds the 2 back when
        // it places the mask.
        cairo_move_to(c, -l.ink.x, -l.ink.y);
        pango_cairo_show_layout(c, l.layout);
        cairo_destroy(c);
        cairo_surface_flush(m);
        const size_t bytes = SurfaceBytes(m);
        if (maskBytes + bytes > kMaxTextMaskBytes) {
            // Over the cap: every other text's pixels go (their layouts stay) and are made again
            // when next drawn.
            for (auto& [key, other] : layouts) {
                if (other.mask) cairo_surface_destroy(other.mask);
                other.mask = nullptr;
                other.masked = false;
            }
            maskBytes = 0;
            // The loop above also visits l and resets its flag, so it is set again here. Its mask
            // is still null at that point, so the new surface m is not destroyed.
            l.masked = true;
        }
        maskBytes += bytes;
        l.mask = m;
        return m;
    }

    // The image's nine-part drawing at dst's size, kept; null when too large to keep.
    cairo_surface_t* Scaled(cairo_surface_t* img, const RECT& src, const RECT& dst, const TDrawInfo& image) {
        const int w = dst.Width(), h = dst.Height();
        if (static_cast<long long>(w) * h > kMaxScaledPixels) return nullptr;
        const RECT& c = image.rcCorner;
        // The fade and the tint are not in the key; DrawImage applies them when it paints. A glow
        // that changes its level on every frame therefore keeps using the same pixels.
        const IntKey<12> key{{reinterpret_cast<intptr_t>(img), src.left, src.top, src.right, src.bottom, w, h, c.left,
                              c.top, c.right, c.bottom,
                              static_cast<long long>(image.bHole) | image.bTiledX << 1 | image.bTiledY << 2}};
        return scaled.Get(key, CAIRO_FORMAT_ARGB32, w, h, [&](cairo_t* cr2) {
            DrawNine(cr2, img, src, {0, 0, w, h}, image.rcCorner, image.bHole, image.bTiledX, image.bTiledY, 1.0);
        });
    }

    // A rounded rectangle's coverage at the origin (fill, or a frame of lineSize), kept;
    // null when too large to keep.
    cairo_surface_t* RoundShape(int w, int h, SIZE round, int lineSize) {
        // The product is taken in 64 bits, as two large int sides could overflow. On null the
        // callers draw the same path directly, so geometry changed here must change there as well.
        if (static_cast<long long>(w) * h > kMaxShapePixels) return nullptr;
        return shapes.Get({{w, h, round.cx, round.cy, lineSize}}, CAIRO_FORMAT_A8, w, h, [&](cairo_t* c) {
            cairo_set_source_rgba(c, 0, 0, 0, 1);
            if (lineSize > 0) {
                // A stroke lies half on each side of its path, so the path is moved in by half the
                // line. With lineSize 3 it runs 1.5 inside, and the frame's outer edge falls
                // exactly on the rectangle. round gives the ellipse's full width and height, hence
                // the halves for the radii.
                const double half = lineSize / 2.0;
                RoundRectPath(c, half, half, w - lineSize, h - lineSize, round.cx / 2.0, round.cy / 2.0);
                cairo_set_line_width(c, lineSize);
                cairo_stroke(c);
            } else {
                RoundRectPath(c, 0, 0, w, h, round.cx / 2.0, round.cy / 2.0);
                cairo_fill(c);
            }
        });
    }

    // The map owns the returned surface, and it stays valid only until ClearImages, which a later
    // load can trigger. A failed load is remembered as null, so a missing file is not looked for
    // at each repaint; one that appears later is seen only after the cache is cleared.
    cairo_surface_t* LoadImage(const CDuiString& file, bool hasMask, DWORD mask) {
        // Keyed by the wide name: a hit costs no conversion.
        std::wstring key = file;
        // Masking changes the pixels, so each mask colour needs its own entry; mask 0xFF00FF
        // appends a separator and 16711935. The top byte is dropped because ApplyMask ignores it
        // too.
        if (hasMask) key += L'\x1F' + std::to_wstring(mask & 0xFFFFFF);
        if (auto it = images.find(key); it != images.end()) return it->second;
        if (images.size() >= kMaxCachedImages) ClearImages();
        cairo_surface_t* img = nullptr;
        const std::filesystem::path path = ToFsPath(file);
        if (PngHeaderFits(path)) {
            cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
            // cairo never returns null for a failed read but a surface in an error state. It must
            // be tested by its status and still be destroyed.
            if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS &&
                cairo_image_surface_get_width(png) <= kMaxImageSide && cairo_image_surface_get_height(png) <= kMaxImageSide) {
                if (cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32) {
                    // Ownership passes to img and from there to the map, so png is destroyed only
                    // on the other paths.
                    img = png;
                } else {
                    // Opaque or grey PNGs come in other formats; the mask and the tint want alpha.
                    img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(png),
                                                     cairo_image_surface_get_height(png));
                    cairo_t* c = cairo_create(img);
                    cairo_set_source_surface(c, png, 0, 0);
                    cairo_paint(c);
                    cairo_destroy(c);
                    cairo_surface_destroy(png);
                }
                // Comes after the conversion, because ApplyMask reads the pixels as 32-bit ARGB
                // words and writes alpha.
                if (hasMask) ApplyMask(img, mask);
            } else {
                cairo_surface_destroy(png);
            }
        }
        images.emplace(std::move(key), img);
        return img;
    }
};

CCairoRenderEngine::CCairoRenderEngine(int width, int height) : m_impl(std::make_unique<Impl>()) {
    m_impl->Create(width, height);
}

// Defined after Impl, because destroying the unique_ptr needs its complete type.
CCairoRenderEngine::~CCairoRenderEngine() = default;

int CCairoRenderEngine::Width() const { return cairo_image_surface_get_width(m_impl->surface); }
int CCairoRenderEngine::Height() const { return cairo_image_surface_get_height(m_impl->surface); }

void CCairoRenderEngine::Resize(int width, int height) {
    // Clamped before the comparison, as Create clamps too. Otherwise a request above the limit
    // would never equal the real size and would rebuild the surface on every call. A new surface
    // starts transparent, so everything must be painted again.
    width = std::clamp(width, 0, kMaxSurfaceSide);
    height = std::clamp(height, 0, kMaxSurfaceSide);
    if (width == Width() && height == Height()) return;
    m_impl->Destroy();
    m_impl->Create(width, height);
}

void CCairoRenderEngine::BeginPaint(const RECT& rc, DWORD background) {
    cairo_t* cr = m_impl->cr;
    ++m_impl->paintDepth;
    // Records the stack's height before this paint's own clip goes on. EndPaint unwinds to that
    // height, and PopClip stops one above it. A paint begun inside another gets its own mark.
    m_impl->paintMarks.push_back(m_impl->clips.size());
    m_impl->Push(rc);
    cairo_save(cr);
    // SOURCE replaces the old pixels instead of blending over them, so a background with alpha 0
    // really clears the area. The inner save limits this operator to the fill, while the clip
    // pushed before it stays for the painting that follows.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetColor(cr, background);
    cairo_paint(cr);
    cairo_restore(cr);
}

void CCairoRenderEngine::EndPaint() {
    if (m_impl->paintDepth == 0) return;
    --m_impl->paintDepth;
    // Clips a painter left pushed end with its paint.
    const size_t mark = m_impl->paintMarks.back();
    m_impl->paintMarks.pop_back();
    while (m_impl->clips.size() > mark) m_impl->Pop();
    cairo_surface_flush(m_impl->surface);
}

void CCairoRenderEngine::PushClip(const RECT& rc) { m_impl->Push(rc); }

void CCairoRenderEngine::PopClip() {
    // Never below the clip of the paint in progress.
    const size_t floor = m_impl->paintMarks.empty() ? 0 : m_impl->paintMarks.back() + 1;
    if (m_impl->clips.size() > floor) m_impl->Pop();
}

RECT CCairoRenderEngine::GetClipRect() const { return m_impl->CurrentClip(); }

// The pixels are premultiplied 32-bit words in the machine's byte order, with rows Stride() bytes
// apart. The pointer belongs to the surface, so a Resize to another size makes it invalid.
const unsigned char* CCairoRenderEngine::Pixels() const {
    cairo_surface_flush(m_impl->surface);
    return cairo_image_surface_get_data(m_impl->surface);
}

int CCairoRenderEngine::Stride() const { return cairo_image_surface_get_stride(m_impl->surface); }

DWORD CCairoRenderEngine::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    cairo_surface_flush(m_impl->surface);
    const unsigned char* data = cairo_image_surface_get_data(m_impl->surface);
    const int stride = cairo_image_surface_get_stride(m_impl->surface);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride + x * 4);
    const uint32_t a = p >> 24;
    if (a == 0) return 0;
    // Turns a premultiplied channel back into a straight one, rounded to nearest. With alpha 128
    // and a stored 64 this is (64 * 255 + 64) / 128 = 128. Alpha 0 has returned earlier, which
    // avoids a division by zero.
    auto un = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
    return a << 24 | un(16) << 16 | un(8) << 8 | un(0);
}

bool CCairoRenderEngine::WritePng(const std::filesystem::path& path) const {
    cairo_surface_flush(m_impl->surface);
    return cairo_surface_write_to_png(m_impl->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void CCairoRenderEngine::ClearImageCache() { m_impl->ClearImages(); }

void CCairoRenderEngine::DrawColor(const RECT& rc, DWORD argb) {
    if (!Visible(argb) || rc.IsEmpty() || m_impl->ClippedAway(rc)) return;
    cairo_t* cr = m_impl->cr;
    SetColor(cr, argb);
    RectPath(cr, rc);
    cairo_fill(cr);
}

void CCairoRenderEngine::DrawRect(const RECT& rc, int lineSize, DWORD argb) {
    if (!Visible(argb) || rc.IsEmpty() || lineSize <= 0 || m_impl->ClippedAway(rc)) return;
    cairo_t* cr = m_impl->cr;
    cairo_save(cr);
    SetColor(cr, argb);
    RectPath(cr, rc);
    // The frame lies wholly inside rc. Under the even-odd rule the area within both rectangles is
    // left out: 0,0,20,10 with a line of 3 leaves a hole of 3,3,17,7. If the line leaves no hole,
    // the whole rectangle is filled.
    const RECT inner{rc.left + lineSize, rc.top + lineSize, rc.right - lineSize, rc.bottom - lineSize};
    if (!inner.IsEmpty()) {
        RectPath(cr, inner);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

void CCairoRenderEngine::DrawRoundRect(const RECT& rc, int lineSize, SIZE round, DWORD argb) {
    if (round.cx <= 0 || round.cy <= 0) return DrawRect(rc, lineSize, argb);
    if (!Visible(argb) || rc.IsEmpty() || lineSize <= 0 || m_impl->ClippedAway(rc)) return;
    cairo_t* cr = m_impl->cr;
    SetColor(cr, argb);
    // The mask supplies the shape and the current source the colour, so frames of equal size in
    // different colours share one entry.
    if (cairo_surface_t* shape = m_impl->RoundShape(rc.Width(), rc.Height(), round, lineSize)) {
        cairo_mask_surface(cr, shape, rc.left, rc.top);
        return;
    }
    cairo_save(cr);
    const double half = lineSize / 2.0;
    RoundRectPath(cr, rc.left + half, rc.top + half, rc.Width() - lineSize, rc.Height() - lineSize, round.cx / 2.0,
                  round.cy / 2.0);
    cairo_set_line_width(cr, lineSize);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CCairoRenderEngine::FillRoundRect(const RECT& rc, SIZE round, DWORD argb) {
    if (round.cx <= 0 || round.cy <= 0) return DrawColor(rc, argb);
    if (!Visible(argb) || rc.IsEmpty() || m_impl->ClippedAway(rc)) return;
    cairo_t* cr = m_impl->cr;
    SetColor(cr, argb);
    if (cairo_surface_t* shape = m_impl->RoundShape(rc.Width(), rc.Height(), round, 0)) {
        cairo_mask_surface(cr, shape, rc.left, rc.top);
        return;
    }
    RoundRectPath(cr, rc.left, rc.top, rc.Width(), rc.Height(), round.cx / 2.0, round.cy / 2.0);
    cairo_fill(cr);
}

void CCairoRenderEngine::DrawGradient(const RECT& rc, DWORD argbFrom, DWORD argbTo, bool vertical) {
    if (rc.IsEmpty() || (!Visible(argbFrom) && !Visible(argbTo)) || m_impl->ClippedAway(rc)) return;
    cairo_t* cr = m_impl->cr;
    // The blend line needs only one axis, as a linear pattern is constant across it. From top 10
    // to bottom 30, the row at 20 is halfway between the two colours.
    cairo_pattern_t* pat = vertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                    : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
    cairo_pattern_add_color_stop_rgba(pat, 0, Channel(argbFrom, 16), Channel(argbFrom, 8), Channel(argbFrom, 0),
                                      Channel(argbFrom, 24));
    cairo_pattern_add_color_stop_rgba(pat, 1, Channel(argbTo, 16), Channel(argbTo, 8), Channel(argbTo, 0),
                                      Channel(argbTo, 24));
    cairo_set_source(cr, pat);
    RectPath(cr, rc);
    cairo_fill(cr);
    // The context holds its own reference to the pattern as its source, so releasing ours here
    // does not free it too early.
    cairo_pattern_destroy(pat);
}

void CCairoRenderEngine::FillEllipse(const RECT& rc, DWORD argb, bool antiAlias) {
    FillPie(rc, 0, 360, argb, antiAlias);
}

void CCairoRenderEngine::DrawEllipse(const RECT& rc, int lineSize, DWORD argb, bool antiAlias) {
    DrawArc(rc, 0, 360, lineSize, argb, antiAlias);
}

void CCairoRenderEngine::FillPie(const RECT& rc, float startAngle, float sweepAngle, DWORD argb, bool antiAlias) {
    // A zero sweep or a non-finite angle is dropped, since NaN or infinity would get into the
    // path. The clip test is widened by one pixel for edge pixels that rounding may touch.
    if (!Visible(argb) || rc.IsEmpty() || sweepAngle == 0 || !std::isfinite(startAngle) || !std::isfinite(sweepAngle) ||
        m_impl->ClippedAway(rc, 1)) {
        return;
    }
    cairo_t* cr = m_impl->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    SetColor(cr, argb);
    cairo_save(cr);
    EllipseSpace(cr, rc.left, rc.top, rc.Width(), rc.Height());
    // A full turn is drawn without going through the centre. For less than that, the path starts
    // at the centre and closes back to it, which makes the wedge.
    if (std::fabs(sweepAngle) >= 360.0f) {
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    } else {
        const double a0 = Radians(std::fmod(startAngle, 360.0f));
        cairo_move_to(cr, 0, 0);
        // The sign of the sweep picks the function, because cairo_arc only runs toward growing
        // angles. From 90 with a sweep of -30, cairo_arc_negative covers 90 to 60, while cairo_arc
        // would go the long way round, 330 degrees.
        if (sweepAngle > 0) cairo_arc(cr, 0, 0, 1, a0, a0 + Radians(sweepAngle));
        else cairo_arc_negative(cr, 0, 0, 1, a0, a0 + Radians(sweepAngle));
        cairo_close_path(cr);
    }
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void CCairoRenderEngine::DrawArc(const RECT& rc, float startAngle, float sweepAngle, int lineSize, DWORD argb,
                                 bool antiAlias) {
    if (!Visible(argb) || rc.IsEmpty() || lineSize <= 0 || sweepAngle == 0 || !std::isfinite(startAngle) ||
        !std::isfinite(sweepAngle) || m_impl->ClippedAway(rc, std::min(lineSize, 1000) / 2 + 1)) {
        return;
    }
    cairo_t* cr = m_impl->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    SetColor(cr, argb);
    cairo_save(cr);
    EllipseSpace(cr, rc.left, rc.top, rc.Width(), rc.Height());
    const double sweep = std::clamp<double>(sweepAngle, -360.0, 360.0);
    const double a0 = Radians(std::fmod(startAngle, 360.0f));
    // cairo_arc would join an existing current point to the arc's start with a line, so the path
    // must begin empty.
    cairo_new_path(cr);
    if (sweep > 0) cairo_arc(cr, 0, 0, 1, a0, a0 + sweep * kPi / 180.0);
    else cairo_arc_negative(cr, 0, 0, 1, a0, a0 + sweep * kPi / 180.0);
    cairo_restore(cr);  // stroke in device space, so the pen stays round
    cairo_set_line_width(cr, std::min(lineSize, 1000));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CCairoRenderEngine::DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfo& font,
                                  UINT style) {
    if (text.empty() || rc.IsEmpty() || !Visible(argb) || m_impl->ClippedAway(rc)) return;
    Impl::Layout& l = m_impl->GetLayout(text, font, style, rc.Width(), rc.Height());
    cairo_t* cr = m_impl->cr;
    double x = rc.left;
    if (l.logical.width >= 0) {
        // The space left over may be negative. A 60 wide text in 100 leaves 40 and is centred at
        // +20; a 120 wide one leaves -20, starts at -10 and is cut on both sides. Whole numbers
        // keep the mask on the pixel grid, so its edges stay sharp.
        const int free = rc.Width() - l.logical.width;
        x += ((style & DT_CENTER) ? free / 2 : (style & DT_RIGHT) ? free : 0) - l.logical.x;
    }
    const int freeY = rc.Height() - l.logical.height;
    const double y = rc.top + ((style & DT_VCENTER) ? freeY / 2 : (style & DT_BOTTOM) ? freeY : 0);
    cairo_surface_t* mask = m_impl->LayoutMask(l);
    if (!mask && l.ink.width > 0 && l.ink.height > 0) {
        // Too large to keep: laid out straight onto the window.
        cairo_save(cr);
        RectPath(cr, rc);
        cairo_clip(cr);
        SetColor(cr, argb);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l.layout);
        cairo_restore(cr);
        return;
    }
    if (!mask) return;
    SetColor(cr, argb);
    const double mx = x + l.ink.x, my = y + l.ink.y;
    if (mx >= rc.left && my >= rc.top && mx + l.ink.width <= rc.right && my + l.ink.height <= rc.bottom) {
        // Inside its rectangle (the usual case): no clip to set up.
        cairo_mask_surface(cr, mask, mx, my);
        return;
    }
    cairo_save(cr);
    RectPath(cr, rc);
    cairo_clip(cr);
    cairo_mask_surface(cr, mask, mx, my);
    cairo_restore(cr);
}

SIZE CCairoRenderEngine::MeasureText(const CDuiString& text, const TFontInfo& font, UINT style, int width) {
    if (text.empty()) return {};
    // The ellipsis bit is removed so that the full text is measured, not a shortened one. The size
    // is then asked of Pango again, because logical.width is -1 for a layout that was given a
    // width.
    const Impl::Layout& l = m_impl->GetLayout(text, font, style & ~DT_END_ELLIPSIS, width, 0);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l.layout, &w, &h);
    return {w, h};
}

bool CCairoRenderEngine::DrawImage(const RECT& rcItem, const RECT& rcPaint, const TDrawInfo& image,
                                   const TImageTint& tint) {
    const CDuiString& file = image.sFilePath.empty() ? image.sImageName : image.sFilePath;
    if (file.empty()) return false;
    cairo_surface_t* img = m_impl->LoadImage(file, image.bHasMask, image.dwMask);
    if (!img) return false;
    const int iw = cairo_image_surface_get_width(img);
    const int ih = cairo_image_surface_get_height(img);
    RECT src = image.rcSource;
    // An all-zero source means the whole image; any other is cut to the image. From a 40 wide
    // image, 30 to 50 becomes 30 to 40, and those 10 pixels are stretched over the full
    // destination. A source wholly outside the image counts as a failure.
    if (src == RECT{}) src = {0, 0, iw, ih};
    src = {std::max(0, src.left), std::max(0, src.top), std::min(iw, src.right), std::min(ih, src.bottom)};
    if (src.IsEmpty()) return false;
    const RECT dst = image.rcDest == RECT{} ? rcItem : image.rcDest;
    RECT meet, clip;
    // From here on the image exists, so the answer is true even if nothing shows; false is kept
    // for an image or source part that cannot be used. Meeting rcItem is only tested, while the
    // drawing itself is limited by rcPaint.
    if (dst.IsEmpty() || !IntersectRect(meet, dst, rcItem) || !IntersectRect(clip, dst, rcPaint)) return true;
    if (m_impl->ClippedAway(clip)) return true;  // found, but nothing of it would show
    const double alpha = std::clamp(image.uFade, 0, 255) / 255.0;
    if (alpha <= 0) return true;
    cairo_t* cr = m_impl->cr;
    cairo_save(cr);
    // The kept drawing is exactly dst's size: a clip is needed only when the paint cuts it.
    cairo_surface_t* ready = m_impl->Scaled(img, src, dst, image);
    if (!ready || !(clip == dst)) {
        RectPath(cr, clip);
        cairo_clip(cr);
    }
    if (ready) {
        if (tint.bFlag) {
            const int level = std::clamp(tint.iLevel, 0, 255);
            const DWORD c = tint.dwColor;
            // The tint word is not ordered like ARGB: 0x00332211 means red 11, blue 22 and green
            // 33. Its top byte is ignored. The opacity is fade times level, so with full fade a
            // level of 128 gives about half.
            cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                  alpha * level / 255.0);
            cairo_mask_surface(cr, ready, dst.left, dst.top);
        } else {
            cairo_set_source_surface(cr, ready, dst.left, dst.top);
            if (alpha >= 1.0) cairo_paint(cr);
            else cairo_paint_with_alpha(cr, alpha);
        }
        cairo_restore(cr);
        return true;
    }
    if (tint.bFlag) {
        const int level = std::clamp(tint.iLevel, 0, 255);
        // The parts are first collected in a group, at full opacity, so that their combined alpha
        // can act as a single mask. The colour, fade and level are then applied once, giving the
        // same result as the kept copy above.
        cairo_push_group(cr);
        DrawNine(cr, img, src, dst, image.rcCorner, image.bHole, image.bTiledX, image.bTiledY, 1.0);
        cairo_pattern_t* shape = cairo_pop_group(cr);
        const DWORD c = tint.dwColor;
        cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                              alpha * level / 255.0);
        cairo_mask(cr, shape);
        cairo_pattern_destroy(shape);
    } else {
        DrawNine(cr, img, src, dst, image.rcCorner, image.bHole, image.bTiledX, image.bTiledY, alpha);
    }
    cairo_restore(cr);
    return true;
}

}  // namespace tolv::ui
