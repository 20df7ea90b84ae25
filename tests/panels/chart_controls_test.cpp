// The ring progress, the audio bars, the chart and the window host: what they hand to the
// recording render engine (sweeps, bar rectangles, slices, legend rows, pillars, the shadow
// image), the chart's attributes, and a hosted window kept in step with its control.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panels/chart_controls.h"
#include "panels/panel_controls.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/render_cairo.h"
#include "platform/ui/test_driver.h"

using namespace tolv;
using namespace tolv::ui;

namespace {

namespace fs = std::filesystem;
using Kind = CRecordingRenderEngine::Kind;
using Call = CRecordingRenderEngine::Call;

// The tests paint panel controls into an engine that records drawing calls instead of making
// pixels, then compare the recorded rectangles, angles, colours and image names with worked-out
// numbers. The fixture writes two small images, opens a window from skin markup and lays it out;
// after that a test finds a control by name, sets its values and paints it alone. This helper
// picks the calls of one kind and keeps their paint order, so index 0 is what was drawn first and
// lies underneath. The last test records nothing: it compares a second window's screen rectangle
// with the control that hosts it.
std::vector<Call> Of(const std::vector<Call>& calls, Kind kind) {
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.kind == kind) out.push_back(c);
    }
    return out;
}

// Owns the window and a temporary resource folder. A test calls Open before Find, and the pointers
// from Find are good until TearDown resets the window.
class ChartControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes before any skin is built, so that tags such as CircleProgress and the
        // factory names resolve to the panel classes.
        RegisterPanelControls();
        // The process id and the test's name keep runs side by side, and tests in one run, out of
        // each other's folders.
        dir_ = fs::temp_directory_path() /
               ("tolv_charts_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Real files are needed because the histogram loads its images by name. Both are the same
        // opaque 20 x 40 block; the tests tell them apart by name alone.
        for (const char* name : {"pillar.png", "shadow.png"}) {
            CCairoRenderEngine e(20, 40);
            e.DrawColor({0, 0, 20, 40}, 0xFF34B27D);
            // A fatal failure in SetUp keeps the test body from running, so no test goes on
            // without its images.
            ASSERT_TRUE(e.WritePng(dir_ / name));
        }
        // The path is set on the class, not on one window, so it has to point at this test's
        // folder before Open.
        CPaintManagerUI::SetResourcePath(dir_.wstring() + L"/");
    }
    // The window goes before the files it was using. A failed test leaves its folder behind.
    void TearDown() override {
        window_.reset();
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // Every control floats at its pos in a 400 x 300 window.
    void Open(const std::wstring& body) {
        window_ = std::make_unique<UiTestWindow>(L"<Window size=\"400,300\"><Container>" + body + L"</Container></Window>");
        ASSERT_TRUE(window_->Open(400, 300));
        // Tests call DoPaint on the control itself, so its rectangle has to be worked out here
        // first.
        Pm().UpdateLayout();
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    // A control of another class comes back as null, so a non-null result also proves that the tag
    // built a T. The window keeps ownership.
    template <class T>
    T* Find(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }
    // A new engine for each paint keeps the calls of earlier paints out of the result. The calls
    // are returned by value because the engine ends with this function. The default rectangle is
    // the whole window.
    static std::vector<Call> Paint(CControlUI* c, RECT paint = {0, 0, 400, 300}) {
        CRecordingRenderEngine engine;
        c->DoPaint(engine, paint);
        return engine.Calls();
    }

    fs::path dir_;
    std::unique_ptr<UiTestWindow> window_;
};

TEST_F(ChartControlsTest, SkinTagsAndFactoryNames) {
    // The skin tags have neither the leading C nor the UI ending of the class names, which the
    // factory loop below uses instead.
    Open(L"<CircleProgress name=\"ring\"/><AudioRecord name=\"bars\"/><ChartView name=\"chart\"/><Wnd name=\"host\"/>");
    EXPECT_EQ(Find<CCircleProgressUI>(L"ring")->GetClass(), L"CircleProgress");
    EXPECT_NE(Find<CCircleProgressUI>(L"ring")->GetInterface(L"Progress"), nullptr);
    EXPECT_EQ(Find<CAudioRecordUI>(L"bars")->GetClass(), L"AudioRecord");
    // The chart reports the plain control's class name, as the next check shows, so GetClass
    // cannot tell it from its base; the cast inside Find can.
    ASSERT_NE(Find<CChartViewUI>(L"chart"), nullptr);
    EXPECT_EQ(Find<CChartViewUI>(L"chart")->GetClass(), CControlUI().GetClass());
    EXPECT_EQ(Find<CWndUI>(L"host")->GetClass(), L"Wnd");
    for (const wchar_t* cls : {L"CCircleProgressUI", L"CAudioRecordUI", L"CChartViewUI", L"CWndUI"}) {
        // The unique_ptr deletes the created control, which was never added to a window.
        const std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(cls));
        EXPECT_NE(made, nullptr) << WideToUtf8(cls);
    }
}

// The sweep is value x 360 / (max - min), cut to whole degrees and held within 0 to 360. The
// minimum narrows the range but is not taken off the value: 70 in 20..120 gives 70 x 360 / 100 =
// 252, not 180.
TEST_F(ChartControlsTest, RingSweeps) {
    Open(L"<CircleProgress name=\"ring\" float=\"true\" pos=\"10,20,110,120\" bkcolor=\"#FFDDE2E9\" "
         L"forecolor=\"#FF3A7BD5\"/>");
    auto* ring = Find<CCircleProgressUI>(L"ring");
    // More rows traced: 1 in 0..7 is 360 / 7 = 51.4, so 51; 60 in 50..60 is 60 x 360 / 10 = 2160,
    // held at 360; 5..5 has no width to divide by and gives 0.
    const struct {
        const char* name;
        int min, max, value;
        int sweep;
    } rows[] = {
        {"a quarter", 0, 100, 25, 90},
        {"full", 0, 100, 100, 360},
        {"the value is not less the minimum", 20, 120, 70, 252},
        {"nothing", 0, 100, 0, 0},
        {"truncated to whole degrees", 0, 7, 1, 51},
        {"an empty range sweeps nothing", 5, 5, 5, 0},
        {"a negative value sweeps nothing", -100, 0, -50, 0},
        {"beyond a turn stays one turn", 50, 60, 60, 360},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The range is opened wide first, so that the limits of the previous row cannot get in the
        // way of the new ones, as when 5..5 is followed by -100..0. The value is set again once
        // the row's own limits stand.
        ring->SetMinValue(-1000);
        ring->SetMaxValue(1000);
        ring->SetValue(row.value);
        ring->SetMinValue(row.min);
        ring->SetMaxValue(row.max);
        ring->SetValue(row.value);
        EXPECT_EQ(ring->GetSweep(), row.sweep);
        const std::vector<Call> calls = Paint(ring);
        const std::vector<Call> pies = Of(calls, Kind::Pie);
        // The background pie is drawn even at sweep 0; the progress pie is added for a positive
        // sweep. The assertion also guards the indexing below.
        ASSERT_EQ(pies.size(), row.sweep > 0 ? 2u : 1u);
        // The background: the whole ellipse, hard edges.
        EXPECT_EQ(pies[0].rc, (RECT{10, 20, 110, 120}));
        EXPECT_EQ(pies[0].startAngle, 0);
        EXPECT_EQ(pies[0].sweepAngle, 360);
        EXPECT_EQ(pies[0].color, 0xFFDDE2E9u);
        EXPECT_FALSE(pies[0].antiAlias);
        if (row.sweep > 0) {
            EXPECT_EQ(pies[1].startAngle, 90);  // from the bottom, clockwise
            EXPECT_EQ(pies[1].sweepAngle, row.sweep);
            EXPECT_EQ(pies[1].color, 0xFF3A7BD5u);
            EXPECT_FALSE(pies[1].antiAlias);
        }
        // A white disc covers the middle and turns the pies into a ring. It lies 10 pixels inside
        // the control on each side, so the visible band is 10 pixels wide.
        const std::vector<Call> discs = Of(calls, Kind::FillEllipse);
        ASSERT_EQ(discs.size(), 1u);
        EXPECT_EQ(discs[0].rc, (RECT{20, 30, 100, 110}));
        EXPECT_EQ(discs[0].color, 0xFFFFFFFFu);
        // The bkcolor attribute colours the first pie; it is not also painted as a rectangle
        // behind the ring.
        EXPECT_TRUE(Of(calls, Kind::Color).empty());
    }
}

// A bar takes 2 pixels, one drawn and one left as a gap, and the count stops at 500: 600 pixels
// give 300 bars, while 1200 would give 600 and get 500. A strip 1 pixel wide still gets one bar.
TEST_F(ChartControlsTest, BarCountsAndHeights) {
    Open(L"<AudioRecord name=\"w600\" float=\"true\" pos=\"0,0,600,100\"/>"
         L"<AudioRecord name=\"w100\" float=\"true\" pos=\"0,100,100,200\"/>"
         L"<AudioRecord name=\"w1200\" float=\"true\" pos=\"0,0,1200,100\"/>"
         L"<AudioRecord name=\"w1\" float=\"true\" pos=\"0,0,1,100\"/>");
    const struct {
        const wchar_t* name;
        size_t bars;
    } rows[] = {{L"w600", 300}, {L"w100", 50}, {L"w1200", 500}, {L"w1", 1}};
    for (const auto& row : rows) {
        // The paint rectangle is wider than the window, so the 1200 pixel strip is not clipped and
        // its bars can be counted.
        const std::vector<Call> fills = Of(Paint(Find<CControlUI>(row.name), {0, 0, 2000, 300}), Kind::Color);
        ASSERT_EQ(fills.size(), row.bars + 1) << WideToUtf8(row.name);
        EXPECT_EQ(fills[0].color, 0xFFFFFFFFu);  // the white ground first
        // Bar i starts at 2 x i, so the last of 300 bars starts at 598 and the last of 500 at 998.
        EXPECT_EQ(fills.back().rc.left, 2 * static_cast<int>(row.bars - 1));
    }
    EXPECT_EQ(CAudioRecordUI::BarCount(0), 0);

    auto* bars = Find<CAudioRecordUI>(L"w100");
    // A new strip is not silent: these three samples fit a ramp that starts again at 256.
    EXPECT_EQ(bars->GetSample(0), 0);
    EXPECT_EQ(bars->GetSample(255), 255);
    EXPECT_EQ(bars->GetSample(256), 0);
    bars->SetSample(1, 8192);    // full scale: all but the last row
    bars->SetSample(2, 4096);    // half
    bars->SetSample(3, 100000);  // beyond the scale: drawn as full
    bars->SetSample(4, -50);     // below it: nothing
    bars->SetSample(500, 8192);  // no such sample
    const std::vector<Call> fills = Of(Paint(bars), Kind::Color);
    // Fifty bars and the ground. Setting sample 500 added none.
    ASSERT_EQ(fills.size(), 51u);
    EXPECT_EQ(fills[0].rc, (RECT{0, 100, 100, 200}));
    // A sample without height is still recorded, as an empty rectangle, so sample i is found at
    // fills[i + 1].
    EXPECT_TRUE(fills[1].rc.IsEmpty());  // sample 0 of a new strip
    EXPECT_EQ(fills[1].color, 0xFF000000u);
    // The strip runs from y 100 to 200. A bar's top is 200 - sample x 100 / 8192 and its bottom is
    // 199, one row above the edge: 8192 gives top 100, 4096 gives top 150.
    EXPECT_EQ(fills[2].rc, (RECT{2, 100, 3, 199}));
    EXPECT_EQ(fills[3].rc, (RECT{4, 150, 5, 199}));
    EXPECT_EQ(fills[4].rc, (RECT{6, 100, 7, 199}));
    EXPECT_TRUE(fills[5].rc.IsEmpty());
    // Here 10 x 100 / 8192 truncates to 0, which puts the top at 200, below the bottom at 199.
    EXPECT_EQ(fills[11].rc, (RECT{20, 200, 21, 199}));  // sample 10 of 8192 in 100 rows: none
}

TEST_F(ChartControlsTest, ChartAttributes) {
    // This chart belongs to no window; its attributes can be set and read back without one.
    CChartViewUI chart;
    EXPECT_EQ(chart.GetView(), CChartViewUI::kPie);
    EXPECT_TRUE(chart.IsShowText());
    EXPECT_FALSE(chart.IsShowHtml());
    EXPECT_EQ(chart.GetFont(), -1);
    // The rows run in order on one chart, so the last three columns hold the state built up so
    // far, not the effect of one row. An unknown view value leaves the view as it was, while a
    // showtext or showhtml value other than the exact "true" switches the flag off.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        int view;
        bool text;
        bool html;
    } rows[] = {
        {L"view", L"histpgram", 1, true, false},
        {L"view", L"Pie", 1, true, false},  // names and values compare exactly
        {L"View", L"pie", 1, true, false},
        {L"view", L"pie", 0, true, false},
        {L"view", L"bars", 0, true, false},
        {L"showtext", L"TRUE", 0, false, false},
        {L"showtext", L"true", 0, true, false},
        {L"showtext", L"1", 0, false, false},
        {L"showhtml", L"true", 0, false, true},
        {L"showhtml", L"True", 0, false, false},
    };
    for (const auto& row : rows) {
        chart.SetAttribute(row.name, row.value);
        EXPECT_EQ(chart.GetView(), row.view) << WideToUtf8(row.name) << "=" << WideToUtf8(row.value);
        EXPECT_EQ(chart.IsShowText(), row.text) << WideToUtf8(row.name) << "=" << WideToUtf8(row.value);
        EXPECT_EQ(chart.IsShowHtml(), row.html) << WideToUtf8(row.name) << "=" << WideToUtf8(row.value);
    }
    chart.SetAttribute(L"shadowimage", L"shadow.png");
    chart.SetAttribute(L"shadowimageheight", L"12");
    chart.SetAttribute(L"pillarimage", L"pillar.png");
    chart.SetAttribute(L"pillarimagewidth", L"20");
    chart.SetAttribute(L"font", L"3");
    chart.SetAttribute(L"bkcolor", L"#FF112233");  // the control's own
    EXPECT_EQ(chart.GetShadowImage(), L"shadow.png");
    EXPECT_EQ(chart.GetShadowImageHeight(), 12);
    EXPECT_EQ(chart.GetPillarImage(), L"pillar.png");
    EXPECT_EQ(chart.GetPillarImageWidth(), 20);
    EXPECT_EQ(chart.GetFont(), 3);
    EXPECT_EQ(chart.GetBkColor(), 0xFF112233u);
    // Attribute names compare with regard to case, so this one does not match shadowimage and the
    // earlier image stays.
    chart.SetAttribute(L"ShadowImage", L"other.png");
    EXPECT_EQ(chart.GetShadowImage(), L"shadow.png");
}

TEST_F(ChartControlsTest, PieSlicesAndLegend) {
    Open(L"<ChartView name=\"pie\" float=\"true\" pos=\"0,0,300,200\"/>");
    auto* pie = Find<CChartViewUI>(L"pie");
    EXPECT_TRUE(Of(Paint(pie), Kind::Pie).empty());  // no items: nothing
    // Not a single call of any kind, so no shadow and no legend either.
    EXPECT_TRUE(Paint(pie).empty());
    // The values sum to 4, so the shares are 90, 90 and 180 degrees.
    pie->AddItem(L"Wired", 1);
    pie->AddItem(L"Receiver", 1);
    pie->AddItem(L"Bluetooth", 2);
    // The colour has no alpha here; the legend text below is expected fully opaque, as 0xFF123456.
    pie->SetTextColor(0x00123456);
    const std::vector<Call> calls = Paint(pie);
    // a = b = 190: a 190 pixel pie at (5, 5), its legend on the right.
    const std::vector<Call> shadows = Of(calls, Kind::FillEllipse);
    // Two discs lie under the pie at (5, 5, 195, 195): the fainter one reaches 4 pixels beyond it,
    // the stronger one 1 pixel.
    ASSERT_EQ(shadows.size(), 2u);
    EXPECT_EQ(shadows[0].rc, (RECT{1, 1, 199, 199}));
    EXPECT_EQ(shadows[0].color, 0x1E1E1E1Eu);
    EXPECT_EQ(shadows[1].rc, (RECT{4, 4, 196, 196}));
    EXPECT_EQ(shadows[1].color, 0x64646464u);
    const std::vector<Call> slices = Of(calls, Kind::Pie);
    ASSERT_EQ(slices.size(), 3u);
    // Each slice starts where the one before it ended, so a start is the sum of the earlier
    // sweeps.
    const float starts[] = {0, 90, 180}, sweeps[] = {90, 90, 180};
    const DWORD colors[] = {0xFF3F96F5, 0xFFFF5A01, 0xFF6AF4C0};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(slices[j].rc, (RECT{5, 5, 195, 195}));
        EXPECT_FLOAT_EQ(slices[j].startAngle, starts[j]);
        EXPECT_FLOAT_EQ(slices[j].sweepAngle, sweeps[j]);
        EXPECT_EQ(slices[j].color, colors[j]);
        EXPECT_TRUE(slices[j].antiAlias);
    }
    // The slice colours repeat after 18: index 17 has its own, index 18 is back at the first.
    EXPECT_EQ(CChartViewUI::SliceColor(18), CChartViewUI::SliceColor(0));
    EXPECT_EQ(CChartViewUI::SliceColor(17), 0xFF882612u);
    // Rows from (190 - 3 x 22) / 2 = 62, 22 apart; the square, then the text 23 pixels in.
    const std::vector<Call> squares = Of(calls, Kind::Color);
    const std::vector<Call> texts = Of(calls, Kind::Text);
    ASSERT_EQ(squares.size(), 3u);
    ASSERT_EQ(texts.size(), 3u);
    for (int j = 0; j < 3; ++j) {
        // The squares are 18 pixels on a side and start 10 pixels right of the pie's edge at 195.
        // The text rectangle shares the square's top and bottom.
        EXPECT_EQ(squares[j].rc, (RECT{205, 62 + 22 * j, 223, 80 + 22 * j}));
        EXPECT_EQ(squares[j].color, colors[j]);
        EXPECT_EQ(texts[j].rc, (RECT{228, 62 + 22 * j, 323, 80 + 22 * j}));
        EXPECT_EQ(texts[j].color, 0xFF123456u);
    }
    EXPECT_EQ(texts[2].text, L"Bluetooth");

    // Without text: no legend, and the pie takes the width.
    pie->SetAttribute(L"showtext", L"false");
    const std::vector<Call> bare = Paint(pie);
    EXPECT_TRUE(Of(bare, Kind::Text).empty());
    // The pie stays 190 pixels wide but is centred in the chart: (300 - 190) / 2 = 55.
    EXPECT_EQ(Of(bare, Kind::Pie)[0].rc, (RECT{55, 5, 245, 195}));
    // Values that sum to nothing have no shares.
    pie->RemoveAllItems();
    pie->AddItem(L"none", 0);
    EXPECT_TRUE(Of(Paint(pie), Kind::Pie).empty());
}

TEST_F(ChartControlsTest, HistogramPillarsAndShadow) {
    Open(L"<ChartView name=\"h\" float=\"true\" pos=\"0,0,300,200\" view=\"histpgram\" shadowimage=\"shadow.png\" "
         L"shadowimageheight=\"10\" pillarimage=\"pillar.png\" pillarimagewidth=\"20\"/>");
    auto* h = Find<CChartViewUI>(L"h");
    // The shadow even without items, above the text row.
    std::vector<Call> images = Of(Paint(h), Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.sImageName, L"shadow.png");
    // The text row takes the lowest 25 of the 200 pixels, so the plot ends at 175. The shadow
    // spans the chart's width and stands on that line, 10 pixels high.
    EXPECT_EQ(images[0].image.rcDest, (RECT{0, 165, 300, 175}));

    h->AddItem(L"Mon", 50);
    h->AddItem(L"Tue", 100);
    h->AddItem(L"Wed", 0);
    const std::vector<Call> calls = Paint(h);
    images = Of(calls, Kind::Image);
    // Spacing (300 / 20) x 2 = 30; plot 175 high; a pillar of no height draws nothing.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[1].image.sImageName, L"pillar.png");
    // The largest value, 100, fills the plot. 50 gives 87.5 pixels, cut to 87, so the top is 175 -
    // 87 = 88. Pillars start at 30 and then step by width plus spacing: 20 + 30 = 50.
    EXPECT_EQ(images[1].image.rcDest, (RECT{30, 88, 50, 175}));
    EXPECT_EQ(images[2].image.rcDest, (RECT{80, 0, 100, 175}));
    const std::vector<Call> texts = Of(calls, Kind::Text);
    // Wed has no pillar but keeps its place and its text.
    ASSERT_EQ(texts.size(), 3u);
    // A text rectangle is its pillar widened by the spacing of 30 on both sides, so 30..50 becomes
    // 0..80 and neighbouring rectangles overlap.
    EXPECT_EQ(texts[0].rc, (RECT{0, 175, 80, 200}));
    EXPECT_EQ(texts[1].rc, (RECT{50, 175, 130, 200}));
    EXPECT_EQ(texts[2].rc, (RECT{100, 175, 180, 200}));
    EXPECT_EQ(texts[0].color, 0xFF000000u);  // colour 0 is black text

    // Without text the pillars reach the bottom.
    h->SetAttribute(L"showtext", L"false");
    images = Of(Paint(h), Kind::Image);
    ASSERT_EQ(images.size(), 3u);
    // With the text row gone the base line moves from 175 to 200, and the shadow moves down with
    // it.
    EXPECT_EQ(images[0].image.rcDest, (RECT{0, 190, 300, 200}));
    EXPECT_EQ(images[2].image.rcDest, (RECT{80, 0, 100, 200}));
}

TEST_F(ChartControlsTest, HistogramGuards) {
    // The three charts share one place in the window; this does no harm because each is painted on
    // its own.
    Open(L"<ChartView name=\"zero\" float=\"true\" pos=\"0,0,300,200\" view=\"histpgram\" pillarimage=\"pillar.png\"/>"
         L"<ChartView name=\"flat\" float=\"true\" pos=\"0,0,300,200\" view=\"histpgram\" pillarimage=\"pillar.png\" "
         L"pillarimagewidth=\"20\"/>"
         L"<ChartView name=\"lost\" float=\"true\" pos=\"0,0,300,200\" view=\"histpgram\" shadowimage=\"gone.png\" "
         L"pillarimage=\"gone.png\" pillarimagewidth=\"20\"/>");
    // No pillar width: nothing to space the pillars by.
    auto* zero = Find<CChartViewUI>(L"zero");
    zero->AddItem(L"a", 5);
    EXPECT_TRUE(Of(Paint(zero), Kind::Image).empty());
    // Every value at or below 0: no largest to scale by, no pillar drawn, texts still shown.
    auto* flat = Find<CChartViewUI>(L"flat");
    flat->AddItem(L"a", 0);
    flat->AddItem(L"b", -3);
    const std::vector<Call> calls = Paint(flat);
    EXPECT_TRUE(Of(calls, Kind::Image).empty());
    EXPECT_EQ(Of(calls, Kind::Text).size(), 2u);
    // Images that cannot be loaded are emptied, so they are not tried again.
    auto* lost = Find<CChartViewUI>(L"lost");
    lost->AddItem(L"a", 5);
    // The paint is what tries to load the images, so the names are checked after it.
    EXPECT_TRUE(Of(Paint(lost), Kind::Image).empty());
    EXPECT_TRUE(lost->GetShadowImage().empty());
    EXPECT_TRUE(lost->GetPillarImage().empty());
    // Painting outside the chart draws nothing at all.
    EXPECT_TRUE(Paint(flat, {300, 0, 400, 300}).empty());
}

TEST_F(ChartControlsTest, HostedWindowFollowsTheControl) {
    Open(L"<Wnd name=\"host\" float=\"true\" pos=\"10,20,110,80\"/>");
    auto* host = Find<CWndUI>(L"host");
    EXPECT_EQ(host->GetHostedWindow(), kNullHwnd);
    host->SetPos({10, 20, 110, 80});  // nothing attached: a plain control
    // The hosted window is a local, so it closes at the end of the test body, before TearDown
    // closes the page's window.
    UiTestWindow hosted(L"<Window size=\"10,10\"><Control/></Window>");
    ASSERT_TRUE(hosted.Open(10, 10));
    // The page's window moves to (200, 100), so that screen and window coordinates differ and a
    // mix-up would show.
    window_->MoveWindow({200, 100, 600, 400});
    host->Attach(hosted.GetHWND(), false);
    // Attaching places the window at once: the control's (10, 20) plus the page's (200, 100) gives
    // (210, 120).
    EXPECT_EQ(hosted.GetWindowRect(), (RECT{210, 120, 310, 180}));  // on the screen
    EXPECT_TRUE(hosted.IsWindowVisible());
    host->SetPos({30, 40, 80, 60});
    // Moving the control moves and resizes the hosted window: 200 + 30 = 230, 100 + 40 = 140, now
    // 50 x 20.
    EXPECT_EQ(hosted.GetWindowRect(), (RECT{230, 140, 280, 160}));
    host->SetVisible(false);
    EXPECT_FALSE(hosted.IsWindowVisible());
    host->SetVisible(true);
    EXPECT_TRUE(hosted.IsWindowVisible());
    // A child of the page's window is placed in that window's coordinates.
    host->Attach(hosted.GetHWND(), true);
    // The same control rectangle as before, now without the page's (200, 100) added.
    EXPECT_EQ(hosted.GetWindowRect(), (RECT{30, 40, 80, 60}));
    // The control's second visibility switch must hide the hosted window just as SetVisible does.
    host->SetInternVisible(false);
    EXPECT_FALSE(hosted.IsWindowVisible());
}

}  // namespace
