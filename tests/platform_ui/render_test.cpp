// The cairo render engine drawn into and read back pixel by pixel, the recording of the
// shapes, painting only what was invalidated, PNG snapshots and their comparison, private
// fonts, and the gallery skin compared with its expected image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/base/text.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/list.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/render_cairo.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui_fonts.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {
namespace {

namespace fs = std::filesystem;

// Draws through two engines and checks the outcome: CCairoRenderEngine, whose pixels are read back
// as ARGB, and CRecordingRenderEngine, which lists the calls it got. The first half calls the
// engines directly, while the window tests open the gallery skin, put its controls into their
// states by sending events, and paint through CWindowCanvas or Snapshot. The window fixture sets
// the static resource path before a skin is loaded, since image names in skins are relative to it.
// Files written by a test go to a folder of its own, which it removes at the end.
const fs::path kGallery = fs::path(TOLV_SOURCE_DIR) / "tests/fixtures/ui/gallery";

// Process id and test name make the folder unique, and a second call in the same test gives the
// same one. It needs a running test, because current_test_info is null outside one. The caller
// removes the folder.
fs::path TempDir() {
    fs::path dir = fs::temp_directory_path() /
                   ("tolv_render_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

// Describes a gallery image with no part, mask or fade set; tests change single fields of the
// result.
TDrawInfo Image(const char* file) {
    TDrawInfo info;
    info.sImageName = Utf8ToWide(file);
    info.sFilePath = (kGallery / "images" / file).wstring();
    return info;
}

// DWORD is unsigned, so the shift brings in zeros and the result is 0 to 255.
DWORD Alpha(DWORD p) { return p >> 24; }

// ---- primitives ----

TEST(CairoEngine, ColoursRectanglesAndFrames) {
    CCairoRenderEngine e(40, 40);
    e.DrawColor({0, 0, 20, 20}, 0xFFFF0000);
    e.DrawColor({20, 0, 40, 20}, 0x00FF0000);  // alpha 0 draws nothing
    // Half-transparent blue: alpha 0x80 on an empty picture stays 0x80 when read back.
    e.DrawColor({0, 20, 20, 40}, 0x80000000 | 0x0000FF);
    // The line of 3 lies inside the rectangle and covers columns 20 to 22 on the left, so 21 is on
    // it and 30 is in the hole.
    e.DrawRect({20, 20, 40, 40}, 3, 0xFF00FF00);
    EXPECT_EQ(e.PixelAt(5, 5), 0xFFFF0000u);
    EXPECT_EQ(e.PixelAt(25, 5), 0u);
    EXPECT_EQ(Alpha(e.PixelAt(5, 25)), 0x80u);
    EXPECT_EQ(e.PixelAt(21, 30), 0xFF00FF00u);  // inside the frame's line
    EXPECT_EQ(e.PixelAt(30, 30), 0u);           // the frame's hole
    // Reading outside the picture answers 0 and touches no memory beyond it.
    EXPECT_EQ(e.PixelAt(-1, 0), 0u);
}

TEST(CairoEngine, PiesArcsAndEllipsesFollowGdiPlusAngles) {
    // A quarter pie from 90 degrees: the bottom-left quarter, clockwise from the bottom.
    CCairoRenderEngine e(100, 100);
    // Angles start at the right and grow clockwise, as y points down: 90 is the bottom and 180 the
    // left. Start 90 with a sweep of 90 therefore fills the quarter between them.
    e.FillPie({0, 0, 100, 100}, 90, 90, 0xFF0000FF, false);
    EXPECT_EQ(e.PixelAt(30, 70), 0xFF0000FFu);  // bottom left
    EXPECT_EQ(e.PixelAt(70, 70), 0u);           // bottom right
    EXPECT_EQ(e.PixelAt(30, 30), 0u);           // top left
    // Without anti-aliasing every pixel is all or nothing; with it, edges are blended.
    struct Case {
        bool aa;
        bool expectBlended;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        CCairoRenderEngine s(60, 60);
        s.FillEllipse({5, 5, 55, 55}, 0xFF000000, c.aa);
        // One partly transparent pixel is enough. A circle's edge crosses pixels, so smoothing
        // must leave some, and drawing without it must leave none.
        bool blended = false;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                const DWORD a = Alpha(s.PixelAt(x, y));
                if (a != 0 && a != 255) blended = true;
            }
        }
        EXPECT_EQ(blended, c.expectBlended) << "antiAlias " << c.aa;
    }
    CCairoRenderEngine r(60, 60);
    r.DrawEllipse({10, 10, 50, 50}, 4, 0xFF00FF00, true);
    EXPECT_EQ(r.PixelAt(30, 11), 0xFF00FF00u);  // on the ring
    EXPECT_EQ(r.PixelAt(30, 30), 0u);           // inside stays empty
    // From the right at 0 to the bottom at 90, over the green ring. Column 30 spans 30 to 31, just
    // right of the centre line, so it still belongs to the arc's end.
    r.DrawArc({10, 10, 50, 50}, 0, 90, 4, 0xFFFF0000, true);
    EXPECT_EQ(r.PixelAt(30, 48), 0xFFFF0000u);  // the arc ends at the bottom
    EXPECT_EQ(r.PixelAt(30, 11), 0xFF00FF00u);  // the top is not on it
}

TEST(CairoEngine, RoundedRectanglesAndGradients) {
    CCairoRenderEngine e(40, 40);
    e.FillRoundRect({0, 0, 40, 40}, {20, 20}, 0xFF000000);
    EXPECT_EQ(e.PixelAt(0, 0), 0u);  // the corner is cut
    EXPECT_EQ(e.PixelAt(20, 20), 0xFF000000u);
    CCairoRenderEngine g(100, 10);
    // With false the colours run from left to right. At column 2 about 2.5 of 100 parts are done,
    // roughly 6 of 255, and at column 97 roughly 249, which the two bounds allow for.
    g.DrawGradient({0, 0, 100, 10}, 0xFF000000, 0xFFFFFFFF, false);
    EXPECT_LT(g.PixelAt(2, 5) & 0xFF, 0x10u);
    EXPECT_GT(g.PixelAt(97, 5) & 0xFF, 0xF0u);
}

TEST(CairoEngine, ClipsNestAndEndWithThePaint) {
    CCairoRenderEngine e(40, 40);
    EXPECT_EQ(e.GetClipRect(), (RECT{0, 0, 40, 40}));
    // The paint's rectangle is the outermost clip; later pushes can narrow it but not reach past
    // it.
    e.BeginPaint({0, 0, 30, 30}, 0);
    e.PushClip({10, 10, 40, 40});
    EXPECT_EQ(e.GetClipRect(), (RECT{10, 10, 30, 30}));  // within the paint's own clip
    // Cuts the clip in force to x 20 to 25 and y 10 to 30, so the red fill below reaches (22,15)
    // but not (15,15).
    e.PushClip({20, 0, 25, 40});
    e.DrawColor({0, 0, 40, 40}, 0xFFFF0000);
    e.PopClip();
    e.DrawColor({0, 0, 40, 5}, 0xFF00FF00);  // above the outer clip: nothing
    e.PushClip({0, 0, 12, 12});                // left pushed: the paint's end takes it
    // Restores the full clip even though two pushes are still open. Otherwise the next paint would
    // start with a leftover clip.
    e.EndPaint();
    EXPECT_EQ(e.PixelAt(22, 15), 0xFFFF0000u);
    EXPECT_EQ(e.PixelAt(15, 15), 0u);
    EXPECT_EQ(e.PixelAt(22, 2), 0u);
    EXPECT_EQ(e.GetClipRect(), (RECT{0, 0, 40, 40}));
    e.PopClip();  // no push left: nothing happens
    // Shows that the extra pop did no harm to the clip: the fill still reaches the last corner.
    e.DrawColor({0, 0, 40, 40}, 0xFF0000FF);
    EXPECT_EQ(e.PixelAt(39, 39), 0xFF0000FFu);
    // The recording engine gives each call the clip in force.
    CRecordingRenderEngine r;
    {
        // The guards push on construction and pop in reverse order at the end of the block, so the
        // call after the block is recorded without a clip.
        CClipGuard outer(r, {0, 0, 50, 50});
        CClipGuard inner(r, {40, 40, 90, 90});
        r.DrawColor({0, 0, 1, 1}, 1);
    }
    r.DrawColor({0, 0, 1, 1}, 2);
    ASSERT_EQ(r.Calls().size(), 2u);
    EXPECT_EQ(r.Calls()[0].rcClip, (RECT{40, 40, 50, 50}));
    EXPECT_EQ(r.Calls()[1].rcClip, CRecordingRenderEngine::kNoClip);
}

// ---- images ----

TEST(CairoEngine, ImageDescriptions) {
    struct Case {
        const char* name;
        TDrawInfo info;
        POINT at;
        DWORD expected;  // exact ARGB, or with only the alpha checked when alphaOnly
        bool alphaOnly;
    };
    TDrawInfo masked = Image("masked.png");
    masked.bHasMask = true;
    // The key is compared as full ARGB, opaque magenta here.
    masked.dwMask = 0xFFFF00FF;
    TDrawInfo faded = Image("key.png");
    // 128 of 255 is about half, hence the expected alpha of 0x80.
    faded.uFade = 128;
    TDrawInfo source = Image("tile.png");
    // A part of the picture, four by four pixels from column 4, stretched over the whole target.
    source.rcSource = {4, 0, 8, 4};  // the light quarter only
    TDrawInfo hole = Image("edit_focused.png");
    hole.rcCorner = {3, 3, 3, 3};
    // Draws the frame parts and leaves out the middle one; the entry without this flag shows the
    // same image with its centre filled.
    hole.bHole = true;
    TDrawInfo nine = Image("edit_focused.png");
    // Three pixels on each side keep their size while the rest is stretched. Scaled as one piece,
    // the border would become as thick as the stretching makes it.
    nine.rcCorner = {3, 3, 3, 3};
    TDrawInfo dest = Image("key.png");
    dest.rcDest = {10, 10, 20, 20};
    const Case cases[] = {
        {"unmasked keeps the key colour", Image("masked.png"), {1, 1}, 0xFFFF00FF, false},
        {"mask colour is transparent", masked, {1, 1}, 0, false},
        {"masked picture stays", masked, {50, 50}, 0xFFE8A317, false},
        {"fade halves the opacity", faded, {50, 50}, 0x80000000, true},
        {"source part stretched", source, {50, 50}, 0xFFD5DBE3, false},
        {"hole leaves the centre", hole, {50, 50}, 0, false},
        {"nine parts fill the centre", nine, {50, 50}, 0xFFFFFFFF, false},
        {"nine parts keep a thin border", nine, {50, 0}, 0xFF3A7BD5, true},
        {"dest places the image", dest, {5, 5}, 0, false},
        {"dest inside", dest, {15, 15}, 0xFF2B2F36, false},
    };
    for (const Case& c : cases) {
        // A new, fully transparent engine for each case, so 0 means that nothing was drawn at that
        // point.
        CCairoRenderEngine e(100, 100);
        EXPECT_TRUE(e.DrawImage({0, 0, 100, 100}, {0, 0, 100, 100}, c.info, {})) << c.name;
        const DWORD p = e.PixelAt(c.at.x, c.at.y);
        // Blending and scaling round, so alpha may be off by 2 where the exact colour is not the
        // point.
        if (c.alphaOnly) EXPECT_NEAR(Alpha(p), Alpha(c.expected), 2) << c.name;
        else EXPECT_EQ(p, c.expected) << c.name;
    }
}

TEST(CairoEngine, TintFillsTheImageShapeWithTheLedColour) {
    // The colour word is red | blue << 8 | green << 16; the level scales the opacity.
    struct Case {
        // Green and blue are swapped against the usual COLORREF order: 0xFF0000 gives green and
        // 0x00FF00 gives blue.
        DWORD word;
        // 0 to 255. Level 0 with the flag set draws nothing at all, which is not the same as
        // drawing the image untinted.
        int level;
        // Switches the tint on; without it word and level are ignored and the image is drawn as it
        // is.
        bool flag;
        DWORD expected;
    } cases[] = {
        {0x0000FF, 255, true, 0xFFFF0000},  // red
        {0xFF0000, 255, true, 0xFF00FF00},  // green
        {0x00FF00, 255, true, 0xFF0000FF},  // blue
        {0x0000FF, 0, true, 0},             // level 0: nothing
        {0x0000FF, 255, false, 0xFF9AA3B0}, // no flag: the grey image itself
        {0xFFFFFF, 255, true, 0xFFFFFFFF},  // white: tinted, unlike the image
    };
    for (const Case& c : cases) {
        CCairoRenderEngine e(24, 24);
        e.DrawImage({0, 0, 24, 24}, {0, 0, 24, 24}, Image("led.png"), {c.word, c.level, c.flag});
        // The stream stays in hexadecimal until told otherwise, so it is set back before the level
        // is printed.
        EXPECT_EQ(e.PixelAt(12, 12), c.expected) << std::hex << c.word << " level " << std::dec << c.level;
    }
    CCairoRenderEngine half(24, 24);
    half.DrawImage({0, 0, 24, 24}, {0, 0, 24, 24}, Image("led.png"), {0x0000FF, 128, true});
    // The image is opaque at its centre, so the level alone sets the alpha there.
    EXPECT_NEAR(Alpha(half.PixelAt(12, 12)), 128, 2);
}

// The gallery's images show the state they stand for.
TEST(CairoEngine, GalleryImagesShowTheirState) {
    // Gives back a new engine holding the drawn image. The file names are filled in here, so
    // callers pass just the mask or other options.
    auto draw = [](const char* file, TDrawInfo info, int side) {
        auto e = std::make_unique<CCairoRenderEngine>(side, side);
        info.sImageName = Utf8ToWide(file);
        info.sFilePath = (kGallery / "images" / file).wstring();
        e->DrawImage({0, 0, side, side}, {0, 0, side, side}, info, {});
        return e;
    };
    // The tick is white on the box; only the checked box has it.
    for (const auto& [file, ticked] : {std::pair{"check_on.png", true}, {"check_off.png", false},
                                       {"check_hot.png", false}, {"check_disabled.png", false}}) {
        // (7,10) lies on the tick and (8,3) beside it. An empty box has one colour at both points,
        // so comparing them works for each state's own fill colour.
        EXPECT_EQ(draw(file, {}, 16)->PixelAt(7, 10), ticked ? 0xFFFFFFFFu : draw(file, {}, 16)->PixelAt(8, 3)) << file;
    }
    // The hot box must differ from the normal one both at its edge and in its middle.
    EXPECT_NE(draw("check_hot.png", {}, 16)->PixelAt(0, 8), draw("check_off.png", {}, 16)->PixelAt(0, 8));
    EXPECT_NE(draw("check_hot.png", {}, 16)->PixelAt(8, 8), draw("check_off.png", {}, 16)->PixelAt(8, 8));
    // Masked and scaled, up or down: no pixel keeps a trace of the magenta key.
    TDrawInfo masked;
    masked.bHasMask = true;
    masked.dwMask = 0xFFFF00FF;
    // Shrinking and enlarging mix neighbouring pixels. If the key were removed after scaling,
    // mixed pixels would no longer equal it and a pink rim would stay.
    for (const int side : {16, 24, 40}) {
        const auto e = draw("masked.png", masked, side);
        int pink = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const DWORD p = e->PixelAt(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Pink means red and blue both more than 40 above green, which catches key colour
                // mixed with others. The picture's 0xE8A317 is not counted, as its blue of 23 is
                // below its green of 163.
                pink += Alpha(p) > 0 && b > g + 40 && r > g + 40;
            }
        }
        EXPECT_EQ(pink, 0) << side;
    }
}

TEST(CairoEngine, BadImagesDrawNothing) {
    const fs::path dir = TempDir();
    {
        std::ofstream(dir / "text.png") << "not a png at all, but long enough to be read";
        // A valid signature and header, then nothing.
        std::ifstream good(kGallery / "images/key.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(good)), {});
        // A PNG has 8 bytes of signature and 25 of header chunk, 33 together, so byte 40 falls
        // inside the start of the next chunk.
        std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, 40);
        // A header that claims 100000 x 100000 pixels.
        std::string huge = bytes.substr(0, 33);
        const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
        // Width and height are stored at offsets 16 and 20, after the signature and the chunk's
        // length and type, with the highest byte first.
        for (int i = 0; i < 4; ++i) huge[16 + i] = huge[20 + i] = static_cast<char>(side[i]);
        // The rest of the file stays unchanged, so the size claimed by the header is far beyond
        // the data that follows.
        std::ofstream(dir / "huge.png", std::ios::binary) << huge << bytes.substr(33);
    }
    const char* files[] = {"missing.png", "text.png", "cut.png", "huge.png"};
    for (const char* f : files) {
        CCairoRenderEngine e(20, 20);
        TDrawInfo info;
        info.sImageName = Utf8ToWide(f);
        info.sFilePath = (dir / f).wstring();
        // A file that cannot be used is reported by the return value and leaves the target
        // untouched.
        EXPECT_FALSE(e.DrawImage({0, 0, 20, 20}, {0, 0, 20, 20}, info, {})) << f;
        EXPECT_EQ(e.PixelAt(10, 10), 0u) << f;
    }
    fs::remove_all(dir);
}

// ---- text ----

bool Inked(const CCairoRenderEngine& e, const RECT& rc) {
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            if (Alpha(e.PixelAt(x, y)) > 0) return true;
        }
    }
    return false;
}

TEST(CairoEngine, TextInEveryLanguageStaysInItsRectangle) {
    const TFontInfo font{L"DejaVu Sans", 14, false, false, false};
    const wchar_t* texts[] = {L"Lighting", L"灯光效果", L"Подсветка", L"A text much too long for the box"};
    for (const wchar_t* text : texts) {
        CCairoRenderEngine e(200, 40);
        // 100 pixels wide: the short texts fit and the last one does not, so it must be shortened
        // to stay inside.
        const RECT rc{10, 5, 110, 30};
        e.DrawText(rc, text, 0xFF000000, font, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        EXPECT_TRUE(Inked(e, rc)) << WideToUtf8(text);
        // Looks to the right of the rectangle, where a text that is too long would run out, and
        // the next check looks below it.
        EXPECT_FALSE(Inked(e, {110, 0, 200, 40})) << WideToUtf8(text);
        EXPECT_FALSE(Inked(e, {0, 30, 200, 40})) << WideToUtf8(text);
    }
    // Chinese comes from the Chinese font: as wide as it is high, unlike a fallback box row.
    CCairoRenderEngine e(10, 10);
    const SIZE cn = e.MeasureText(L"灯光灯光", font, DT_SINGLELINE, 0);
    // Four square characters at size 14 are 56 wide; 6 pixels of slack allow for the font's own
    // spacing.
    EXPECT_NEAR(cn.cx, 4 * 14, 6);
    // Word break makes lines; centring moves the ink.
    const SIZE one = e.MeasureText(L"one two three four", font, DT_WORDBREAK, 0);
    const SIZE wrapped = e.MeasureText(L"one two three four", font, DT_WORDBREAK, 60);
    // More than twice the height of one line means that the text took at least a third line at
    // width 60.
    EXPECT_GT(wrapped.cy, 2 * one.cy);
    CCairoRenderEngine c(200, 20);
    c.DrawText({0, 0, 200, 20}, L"mid", 0xFF000000, font, DT_SINGLELINE | DT_CENTER);
    // The short word sits around column 100, so the left 80 columns must stay empty.
    EXPECT_FALSE(Inked(c, {0, 0, 80, 20}));
    EXPECT_TRUE(Inked(c, {80, 0, 120, 20}));
}

// Images at a size, texts and rounded shapes are kept as finished pixels: a second draw gives
// the first draw's pixels, the colour is not kept with them, and a cleared image cache lets a
// changed file show.
TEST(CairoEngine, KeptPixelsFollowColourAndFile) {
    const TFontInfo font{L"DejaVu Sans", 14, false, false, false};
    TDrawInfo nine = Image("edit_focused.png");
    nine.rcCorner = {3, 3, 3, 3};
    // Stacks an image in nine parts, a text, a filled and an outlined rounded shape in four bands
    // of 30 pixels, one band for each kind of kept pixels.
    auto draw = [&](CCairoRenderEngine& e, DWORD colour) {
        e.DrawImage({0, 0, 60, 30}, {0, 0, 60, 30}, nine, {});
        e.DrawText({0, 30, 60, 60}, L"Свет 灯", colour, font, DT_SINGLELINE | DT_VCENTER);
        e.FillRoundRect({0, 60, 60, 90}, {12, 12}, colour);
        e.DrawRoundRect({0, 90, 60, 120}, 2, {12, 12}, colour);
    };
    CCairoRenderEngine fresh(60, 120), kept(60, 120);
    draw(fresh, 0xFFFF0000);
    draw(kept, 0xFF0000FF);  // fills the caches in another colour
    // The paint has to wipe the blue drawing first. Smoothed edges are partly transparent, and red
    // over blue would mix there and differ from the fresh engine.
    kept.BeginPaint({0, 0, 60, 120}, 0);
    draw(kept, 0xFFFF0000);
    kept.EndPaint();
    for (int y = 0; y < 120; ++y) {
        // Stops at the first difference, since one wrong shape would otherwise report hundreds of
        // pixels.
        for (int x = 0; x < 60; ++x) ASSERT_EQ(kept.PixelAt(x, y), fresh.PixelAt(x, y)) << x << "," << y;
    }
    // Two empty pictures would also be equal, so this makes sure that the text was drawn.
    EXPECT_TRUE(Inked(kept, {0, 30, 60, 60}));

    const fs::path dir = TempDir();
    fs::copy_file(kGallery / "images/key.png", dir / "swap.png");
    TDrawInfo swap;
    swap.sImageName = L"swap.png";
    swap.sFilePath = (dir / "swap.png").wstring();
    CCairoRenderEngine e(30, 30);
    e.DrawImage({0, 0, 30, 30}, {0, 0, 30, 30}, swap, {});
    const DWORD before = e.PixelAt(15, 15);
    // The path stays the same and only the contents change, so an engine that goes by the path
    // must be told to forget the image.
    fs::copy_file(kGallery / "images/led.png", dir / "swap.png", fs::copy_options::overwrite_existing);
    e.ClearImageCache();
    // Begins again on an empty area, so the pixel read below comes from the second image alone.
    e.BeginPaint({0, 0, 30, 30}, 0);
    e.DrawImage({0, 0, 30, 30}, {0, 0, 30, 30}, swap, {});
    e.EndPaint();
    EXPECT_NE(e.PixelAt(15, 15), before);
    // The exact colour shows that the new file was read, not merely that something changed.
    EXPECT_EQ(e.PixelAt(15, 15), 0xFF9AA3B0u);  // the grey LED
    fs::remove_all(dir);
}

TEST(PrivateFonts, LoadsTheFolderAndSkipsDamagedFiles) {
    const fs::path dir = TempDir();
    // Needs the DejaVu fonts installed at this place on the machine that runs the tests.
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "DejaVuSans.ttf");
    std::ofstream(dir / "broken.ttf") << "not a font";
    std::ofstream(dir / "notes.txt") << "ignored";
    // One font loads. The damaged file is passed over without making the whole folder fail, and
    // the text file is not tried as a font.
    EXPECT_EQ(LoadPrivateFonts(dir), 1);
    EXPECT_EQ(PrivateFontFamilies(), std::vector<std::string>{"DejaVu Sans"});
    // The loaded fonts belong to the process and not to an engine, so they are released here and
    // must be gone from the list.
    ReleasePrivateFonts();
    EXPECT_TRUE(PrivateFontFamilies().empty());
    // The next engine loads the program's "Font" folder again, with the Chinese face.
    CCairoRenderEngine e(10, 10);
    // Measuring makes the engine need a font, which triggers the loading; the measured size itself
    // does not matter.
    e.MeasureText(L"x", {}, 0, 0);
    const auto families = PrivateFontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "WenQuanYi Micro Hei"), families.end());
    fs::remove_all(dir);
}

// ---- the recording engine ----

TEST(RecordingEngine, RecordsTheShapes) {
    // Every call uses its own colour number, so a call recorded in the wrong place or with the
    // wrong colour shows up. Number 4 is the gradient's second colour and is checked on its own.
    CRecordingRenderEngine r;
    r.DrawRoundRect({0, 0, 10, 10}, 2, {4, 4}, 1);
    r.FillRoundRect({0, 0, 10, 10}, {4, 4}, 2);
    r.DrawGradient({0, 0, 10, 10}, 3, 4, true);
    r.FillEllipse({0, 0, 10, 10}, 5, true);
    r.DrawEllipse({0, 0, 10, 10}, 1, 6, false);
    r.FillPie({0, 0, 10, 10}, 90, 252, 7, false);
    r.DrawArc({0, 0, 10, 10}, 0, 45, 3, 8, true);
    using K = CRecordingRenderEngine::Kind;
    const K kinds[] = {K::RoundRect, K::FillRoundRect, K::Gradient, K::FillEllipse, K::Ellipse, K::Pie, K::Arc};
    const DWORD colors[] = {1, 2, 3, 5, 6, 7, 8};
    // Stops on a wrong count, because the loop and the checks below index into the list.
    ASSERT_EQ(r.Calls().size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(r.Calls()[i].kind, kinds[i]);
        EXPECT_EQ(r.Calls()[i].color, colors[i]);
    }
    EXPECT_EQ(r.Calls()[0].round, (SIZE{4, 4}));
    EXPECT_EQ(r.Calls()[2].color2, 4u);
    EXPECT_FLOAT_EQ(r.Calls()[5].startAngle, 90);
    EXPECT_FLOAT_EQ(r.Calls()[5].sweepAngle, 252);
    EXPECT_FALSE(r.Calls()[5].antiAlias);
    EXPECT_EQ(r.Calls()[6].lineSize, 3);
}

// ---- windows: invalidation, snapshots, the gallery ----

// Shapes as the program's own controls draw them with GDI+: a ring, a pie chart, an arc.
class CShapesUI : public CControlUI {
public:
    // Takes the place of the background painting, so the shapes lie beneath whatever the control
    // draws later. They are placed from the control's corner and need about 250 by 72 pixels.
    void PaintBkColor(IRenderEngine& r) override {
        const RECT& rc = m_rcItem;
        const RECT ring{rc.left, rc.top, rc.left + 70, rc.top + 70};
        r.FillPie(ring, 0, 360, 0xFFDDE2E9, false);
        // 252 of 360 degrees is 70 percent, starting at the bottom, over the full grey circle
        // drawn before.
        r.FillPie(ring, 90, 252, 0xFF3A7BD5, false);
        // A white disc 10 pixels smaller on each side covers the middle and leaves a ring. It must
        // come after both pies.
        r.FillEllipse({ring.left + 10, ring.top + 10, ring.right - 10, ring.bottom - 10}, 0xFFFFFFFF, false);
        const RECT pie{rc.left + 80, rc.top, rc.left + 150, rc.top + 70};
        // A translucent dark disc 2 pixels larger than the pie, drawn first so that just its rim
        // shows.
        r.FillEllipse({pie.left - 2, pie.top - 2, pie.right + 2, pie.bottom + 2}, 0x641E1E1E, true);
        // The three slices start where the one before ends: 0 to 120, 120 to 210, 210 to 360, a
        // full circle without a gap.
        r.FillPie(pie, 0, 120, 0xFF3F96F5, true);
        r.FillPie(pie, 120, 90, 0xFFFFAF15, true);
        r.FillPie(pie, 210, 150, 0xFF6AF4C0, true);
        const RECT arc{rc.left + 160, rc.top + 5, rc.left + 220, rc.top + 65};
        r.DrawEllipse(arc, 2, 0xFFB8C0CC, true);
        // -90 is the top; a sweep of 200 ends at 110, a little past the bottom.
        r.DrawArc(arc, -90, 200, 6, 0xFFE8A317, true);
        r.DrawGradient({rc.left + 225, rc.top, rc.left + 245, rc.top + 70}, 0xFF3A7BD5, 0xFF34B27D, true);
    }
};

// LED glows over key caps: the tinted image drawing.
class CLedsUI : public CControlUI {
public:
    void PaintBkColor(IRenderEngine& r) override {
        // Words are red in the low byte, then blue, then green. The set covers pure colours,
        // white, a lower level, a mixed colour and, last, no tint at all.
        const TImageTint tints[] = {{0x0000FF, 255, true}, {0xFF0000, 255, true}, {0x00FF00, 255, true},
                                    {0xFFFFFF, 255, true}, {0x0000FF, 110, true}, {0x00A5FF, 200, true},
                                    {0, 0, false}};
        for (int i = 0; i < static_cast<int>(std::size(tints)); ++i) {
            // One cell every 32 pixels with an image of 24 in it, so the seven cells end at 6 * 32
            // + 24 = 216.
            const CDuiString dest = StrFormat(L"dest='%d,4,%d,28'", i * 32, i * 32 + 24);
            DrawImage(r, L"file='images/key.png'", dest);
            // Drawn over the key cap at the same place, so the glow blends with the cap and must
            // come second.
            DrawImage(r, L"file='images/led.png'", dest, tints[i]);
        }
    }
};

class WindowPaintTest : public ::testing::Test {
protected:
    // Runs before each test, as other tests may have left the static path elsewhere.
    void SetUp() override { CPaintManagerUI::SetResourcePath(kGallery.wstring()); }
    // The gallery with its states set as a user would leave them.
    void OpenGallery() {
        window_ = std::make_unique<UiTestWindow>(L"gallery.xml");
        // Set before Open, which builds the skin and asks for the classes it does not know. Null
        // means that this callback has no such class either.
        window_->onCreateControl = [](const wchar_t* cls) -> CControlUI* {
            if (std::wstring_view(cls) == L"Shapes") return new CShapesUI;
            if (std::wstring_view(cls) == L"Leds") return new CLedsUI;
            return nullptr;
        };
        ASSERT_TRUE(window_->Open(720, 470));
        // Send aims at the middle of a control, so positions must be final before the first event.
        Pm().UpdateLayout();
        for (const wchar_t* n : {L"btn_hot", L"btn_color_hot", L"opt_hot", L"opt_selected_hot", L"chk_hot",
                                 L"edit_hot", L"slider_hot", L"combo_hot", L"item_hot", L"item_row"}) {
            Send(n, UIEVENT_MOUSEENTER);
        }
        // No release follows, so these controls stay pressed for the picture.
        for (const wchar_t* n : {L"btn_pushed", L"slider_pushed", L"combo_pushed"}) Send(n, UIEVENT_BUTTONDOWN);
        for (const wchar_t* n : {L"btn_focused", L"edit_empty", L"edit_focused", L"combo_focused"}) {
            Send(n, UIEVENT_SETFOCUS);
        }
        auto* list = dynamic_cast<CListUI*>(Pm().FindControl(L"list"));
        // A failed check in a helper leaves just the helper; the test that called it goes on.
        ASSERT_NE(list, nullptr);
        list->SelectItem(2, false, false);
        dynamic_cast<CComboUI*>(Pm().FindControl(L"combo_normal"))->SelectItem(1, false, false);
        for (const wchar_t* n : {L"combo_hot", L"combo_pushed", L"combo_focused", L"combo_disabled"}) {
            dynamic_cast<CComboUI*>(Pm().FindControl(n))->SelectItem(0, false, false);
        }
    }
    // Hands the event straight to the control and not through the manager's hit testing. That
    // allows many controls to look hot or focused at once, which a single real pointer could not
    // do.
    void Send(const wchar_t* name, int type) {
        CControlUI* c = Pm().FindControl(name);
        ASSERT_NE(c, nullptr) << WideToUtf8(name);
        TEventUI ev;
        ev.Type = type;
        ev.pSender = c;
        // A press beside the thumb could move the slider, so the event goes to the thumb's centre,
        // where the value stays.
        if (auto* slider = dynamic_cast<CSliderUI*>(c)) {
            const RECT t = slider->GetThumbRect();
            ev.ptMouse = {(t.left + t.right) / 2, (t.top + t.bottom) / 2};
        } else {
            ev.ptMouse = {(c->GetPos().left + c->GetPos().right) / 2, (c->GetPos().top + c->GetPos().bottom) / 2};
        }
        c->Event(ev);
    }
    // Usable after OpenGallery, as there is no window before it.
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    std::unique_ptr<UiTestWindow> window_;
};

TEST_F(WindowPaintTest, GalleryMatchesItsExpectedImage) {
    OpenGallery();
    const fs::path dir = TempDir();
    const fs::path actual = dir / "gallery.png";
    ASSERT_TRUE(Snapshot(*window_, actual, 0xFFFFFFFF));
    const fs::path expected = kGallery / "gallery_expected.png";
    // With this variable set, the new picture replaces the expected one before the comparison,
    // which then matches. The result has to be looked at by a person.
    if (std::getenv("TOLV_UPDATE_EXPECTED")) fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    // Text and curves are anti-aliased: a small tolerance, and a few pixels of slack.
    const TImageDiffResult r = ComparePngFiles(actual, expected, {12, 40}, dir / "gallery_diff.png");
    EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
    // After a mismatch the folder is kept, so that the new picture and the difference image can be
    // opened.
    if (r.match) fs::remove_all(dir);
}

TEST_F(WindowPaintTest, OnlyTheInvalidatedControlIsPainted) {
    OpenGallery();
    CWindowCanvas canvas(Pm(), 0xFFFFFFFF);
    // Nothing has been painted yet, so the first update covers the whole window and returns that
    // area.
    EXPECT_EQ(canvas.Update(), (RECT{0, 0, 720, 470}));
    EXPECT_TRUE(canvas.Update().IsEmpty());  // nothing changed
    // A mark outside the control shows whether anything else is painted again.
    canvas.Engine().DrawColor({0, 0, 4, 4}, 0xFFFF0000);
    auto* button = dynamic_cast<CButtonUI*>(Pm().FindControl(L"btn_color"));
    ASSERT_NE(button, nullptr);
    const RECT pos = button->GetPos();
    // 3 pixels below the top edge, read before the change so that the new colour can be told from
    // the old one.
    const DWORD before = canvas.Engine().PixelAt(pos.left + 40, pos.top + 3);
    button->SetBkColor(0xFFE8A317);
    // The update covers exactly the button, no more and no less, after a change of colour alone.
    EXPECT_EQ(canvas.Update(), pos);
    EXPECT_EQ(canvas.Engine().PixelAt(0, 0), 0xFFFF0000u);
    EXPECT_NE(canvas.Engine().PixelAt(pos.left + 40, pos.top + 3), before);
    EXPECT_EQ(canvas.Engine().PixelAt(pos.left + 40, pos.top + 3), 0xFFE8A317u);
    // A layout change paints everything.
    button->SetFixedWidth(60);
    EXPECT_EQ(canvas.Update(), (RECT{0, 0, 720, 470}));
    EXPECT_NE(canvas.Engine().PixelAt(0, 0), 0xFFFF0000u);
}

// The open list is painted over what lies below it, and painted away when it closes.
TEST_F(WindowPaintTest, OpenComboListIsPaintedOverTheWindow) {
    OpenGallery();
    CWindowCanvas canvas(Pm(), 0xFFFFFFFF);
    canvas.Update();
    auto* combo = dynamic_cast<CComboUI*>(Pm().FindControl(L"combo_normal"));
    ASSERT_NE(combo, nullptr);
    UiTestDriver& d = window_->Driver();
    const RECT& pos = combo->GetPos();
    const RECT area{pos.left, pos.bottom, pos.right, pos.bottom + 60};  // where the list opens
    // Copies the pixels below the combo, so that the states before, during and after the open list
    // can be compared as a whole.
    auto pixels = [&] {
        std::vector<DWORD> v;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) v.push_back(canvas.Engine().PixelAt(x, y));
        }
        return v;
    };
    const std::vector<DWORD> under = pixels();
    ASSERT_TRUE(d.Click(L"combo_normal"));
    ASSERT_TRUE(combo->IsDropped());
    // Read while the list is open; the updated area must contain all of it but may be larger, as
    // the combo itself changes as well.
    const RECT drop = combo->GetDropRect();
    const RECT painted = canvas.Update();
    EXPECT_TRUE(painted.left <= drop.left && painted.top <= drop.top && painted.right >= drop.right &&
                painted.bottom >= drop.bottom);
    // Saves the picture for viewing when the variable names a folder; the checks do not depend on
    // it.
    if (const char* keep = std::getenv("TOLV_KEEP_SNAPSHOTS")) canvas.WritePng(fs::path(keep) / "combo_open.png");
    // The box (the combo's white, framed) and the rows' text: the selected row shaded, the
    // other one with dark ink.
    const RECT row0 = combo->GetItemAt(0)->GetPos(), row1 = combo->GetItemAt(1)->GetPos();
    // Close to the right edge, where the rows have no text, so the row's background is read.
    EXPECT_EQ(canvas.Engine().PixelAt(drop.right - 3, row0.top + 2), 0xFFFFFFFFu);
    // OpenGallery selected entry 1 of this combo, which is why the second row is the shaded one.
    EXPECT_NE(canvas.Engine().PixelAt(drop.right - 3, row1.top + 2), 0xFFFFFFFFu);  // selected: shaded
    bool ink = false;
    for (int x = row0.left; x < row0.right && !ink; ++x) {
        // Low blue means a dark pixel. The row's white has blue 0xFF, so dark pixels here come
        // from the text.
        for (int y = row0.top; y < row0.bottom; ++y) ink |= (canvas.Engine().PixelAt(x, y) & 0xFF) < 0x80;
    }
    EXPECT_TRUE(ink);
    EXPECT_NE(pixels(), under);
    // Closed again: what was below shows.
    combo->CloseDropDown();
    canvas.Update();
    // Equal to the pixels taken before the click, so closing leaves no trace of the list.
    EXPECT_EQ(pixels(), under);
}

// A header above a list scrolled by 15 px: the list's rows, its scroll bar and its border.
TEST_F(WindowPaintTest, ContainersClipTheirChildren) {
    std::wstring xml = L"<Window size='120,120'><VerticalLayout bkcolor='#FFFFFFFF'>"
                       L"<Control name='header' height='20' bkcolor='#FF00FF00'/>"
                       L"<VerticalLayout name='list' height='60' vscrollbar='true' inset='1,1,1,1' bordersize='1' "
                       L"bordercolor='#FF000000' vscrollbarstyle='width=&quot;6&quot; thumbcolor=&quot;#FFFF0000&quot;'>";
    // Ten rows make 200 pixels in a list 60 high, so rows stick out at both ends once it is
    // scrolled.
    for (int i = 0; i < 10; ++i) xml += L"<Control height='20' bkcolor='#FF0000FF'/>";
    xml += L"</VerticalLayout><Control name='footer' bkcolor='#FF00FF00'/></VerticalLayout></Window>";
    UiTestWindow window(xml);
    ASSERT_TRUE(window.Open(120, 120));
    CPaintManagerUI& pm = window.GetPaintManager();
    auto* list = static_cast<CContainerUI*>(pm.FindControl(L"list"));
    // The scroll range comes from the layout, so it has to run before the position is set.
    pm.UpdateLayout();
    // 15 is no multiple of 20, so a row is cut at the top. The first row starts at 21 - 15 = 6,
    // which is inside the header, and the fourth covers 66 to 86 and would run over the footer at
    // 80.
    list->SetScrollPos({0, 15});
    CWindowCanvas canvas(pm, 0xFFFFFFFF);
    canvas.PaintAll();
    const CCairoRenderEngine& e = canvas.Engine();
    const RECT rc = list->GetPos();
    ASSERT_EQ(rc, (RECT{0, 20, 120, 80}));
    EXPECT_EQ(e.PixelAt(50, 19), 0xFF00FF00u);  // the header, not the first row
    EXPECT_EQ(e.PixelAt(50, 80), 0xFF00FF00u);  // the footer, not a row below the list
    EXPECT_EQ(e.PixelAt(50, 20), 0xFF000000u);  // the border, not a row over it
    // One pixel below the border the first row shows, so the clip begins right after the line and
    // not later.
    EXPECT_EQ(e.PixelAt(50, 21), 0xFF0000FFu);
    // The scroll bar sits inside the border: the border's column and row stay black.
    const RECT bar = list->GetVerticalScrollBar()->GetPos();
    // The right edge is 120 - 1 for the border, the left one 6 less, and the height runs from 20 +
    // 1 to 80 - 1.
    EXPECT_EQ(bar, (RECT{113, 21, 119, 79}));
    for (const int y : {21, 50, 78}) EXPECT_EQ(e.PixelAt(119, y), 0xFF000000u) << y;
    bool thumbShown = false;
    // Column 116 is the middle of the bar. The thumb's place depends on the scroll position, so
    // the whole height is searched.
    for (int y = bar.top; y < bar.bottom; ++y) thumbShown |= e.PixelAt(116, y) == 0xFFFF0000u;
    EXPECT_TRUE(thumbShown);
}

TEST_F(WindowPaintTest, CheckedMenuItemsShowTheirMark) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    pm.AttachDialog(builder.Create(L"<Menu><MenuElement name='on' text='On' checked='true'/>"
                                   L"<MenuElement name='off' text='Off'/></Menu>",
                                   nullptr, nullptr, &pm));
    pm.SetClientSize({120, 60});
    CRecordingRenderEngine r;
    pm.Paint(r);
    const RECT on = pm.FindControl(L"on")->GetPos();
    int marks = 0;
    for (const auto& call : r.Calls()) {
        // Item texts are recorded as text calls too, so the mark is picked out by its own string.
        if (call.kind != CRecordingRenderEngine::Kind::Text || call.text != CMenuElementUI::kCheckMark) continue;
        ++marks;
        EXPECT_GE(call.rc.top, on.top);
        EXPECT_LE(call.rc.bottom, on.bottom);
    }
    // Exactly one, so the unchecked item draws none, and the bounds above tie the one found to the
    // checked item's row.
    EXPECT_EQ(marks, 1);
    // Drawn: ink at the checked item's left, none at the other's.
    CCairoRenderEngine e(120, 60);
    // The first paint used up what was invalid, so without this the second engine would get
    // nothing.
    pm.Invalidate();
    pm.Paint(e);
    // The first 28 columns hold the mark and none of the item's text, so ink there can come from
    // the mark alone.
    EXPECT_TRUE(Inked(e, {0, on.top, 28, on.bottom}));
    const RECT off = pm.FindControl(L"off")->GetPos();
    EXPECT_FALSE(Inked(e, {0, off.top, 28, off.bottom}));
    static_cast<CMenuElementUI*>(pm.FindControl(L"on"))->SetChecked(false);
    // A new engine starts transparent, so ink of the earlier paint cannot be mistaken for a mark.
    CCairoRenderEngine cleared(120, 60);
    pm.Paint(cleared);
    EXPECT_FALSE(Inked(cleared, {0, on.top, 28, on.bottom}));
}

TEST(SliderThumb, StaysWholeInsideTheControlAtEveryValue) {
    for (const bool horizontal : {true, false}) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        const std::wstring xml = std::wstring(L"<HorizontalLayout><Slider name='s' thumbsize='16,12' min='0' "
                                              L"max='100' width='") +
                                 (horizontal ? L"104' height='28' hor='true'" : L"28' height='104' hor='false'") +
                                 L"/></HorizontalLayout>";
        pm.AttachDialog(builder.Create(xml, nullptr, nullptr, &pm));
        pm.SetClientSize({200, 200});
        pm.UpdateLayout();
        auto* slider = static_cast<CSliderUI*>(pm.FindControl(L"s"));
        const RECT item = slider->GetPos();
        RECT last{};
        // Lying down, the thumb of 16 has 104 - 16 = 88 pixels to travel, and upright, the thumb
        // of 12 has 92. Both are fewer than the 100 steps, so some neighbouring values share a
        // place.
        for (int v = 0; v <= 100; ++v) {
            slider->SetValue(v);
            const RECT t = slider->GetThumbRect();
            // The thumb is 16 wide and 12 high in both directions; it is not turned for the
            // upright slider.
            EXPECT_EQ(t.Width(), 16) << v;
            EXPECT_EQ(t.Height(), 12) << v;
            EXPECT_TRUE(t.left >= item.left && t.right <= item.right && t.top >= item.top && t.bottom <= item.bottom)
                << (horizontal ? "horizontal " : "vertical ") << v;
            if (v > 0) {
                // Equal places are allowed because a step is less than a pixel. An upright slider
                // grows upwards, so its top may not increase.
                EXPECT_TRUE(horizontal ? t.left >= last.left : t.top <= last.top) << v;
            }
            last = t;
            // A press at the thumb's centre keeps the value.
            if (v % 25 == 0) {
                TEventUI down;
                down.Type = UIEVENT_BUTTONDOWN;
                down.ptMouse = {(t.left + t.right) / 2, (t.top + t.bottom) / 2};
                slider->Event(down);
                EXPECT_EQ(slider->GetValue(), v) << v;
                down.Type = UIEVENT_BUTTONUP;
                // Ends the drag, so that the values set next are not changed by a slider that is
                // still held.
                slider->Event(down);
            }
        }
        // The ends: flush with the control's edges.
        slider->SetValue(0);
        // Value 0 is at the left or at the bottom, and 100 is at the opposite end.
        EXPECT_EQ(horizontal ? slider->GetThumbRect().left : slider->GetThumbRect().bottom,
                  horizontal ? item.left : item.bottom);
        slider->SetValue(100);
        EXPECT_EQ(horizontal ? slider->GetThumbRect().right : slider->GetThumbRect().top,
                  horizontal ? item.right : item.top);
    }
}

TEST_F(WindowPaintTest, SnapshotsAndTheirComparison) {
    OpenGallery();
    const fs::path dir = TempDir();
    ASSERT_TRUE(Snapshot(Pm(), dir / "a.png"));
    // Nothing changed in between, yet the second picture must be complete too: a snapshot paints
    // the whole window, not just what is invalid.
    ASSERT_TRUE(Snapshot(Pm(), dir / "b.png"));
    EXPECT_TRUE(ComparePngFiles(dir / "a.png", dir / "b.png", {0, 0}, dir / "d.png").match);
    // The difference image is written for a mismatch; equal pictures leave no file.
    EXPECT_FALSE(fs::exists(dir / "d.png"));
    // One control changed: found, counted and marked in the difference image.
    Pm().FindControl(L"btn_color")->SetBkColor(0xFF000000);
    ASSERT_TRUE(Snapshot(Pm(), dir / "c.png"));
    // Allows small differences in a pixel but not a single pixel beyond them.
    const TImageDiffResult r = ComparePngFiles(dir / "c.png", dir / "a.png", {12, 0}, dir / "d.png");
    EXPECT_FALSE(r.match);
    EXPECT_GT(r.diffPixels, 100);
    EXPECT_TRUE(fs::exists(dir / "d.png"));
    // A picture that cannot be read counts as a mismatch, so a lost expected image cannot pass.
    EXPECT_FALSE(ComparePngFiles(dir / "missing.png", dir / "a.png", {}, {}).match);
    // A window without area has no picture.
    CPaintManagerUI empty;
    // A manager without a tree or a client size gives false.
    EXPECT_FALSE(Snapshot(empty, dir / "e.png"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tolv::ui
