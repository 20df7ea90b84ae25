// The program's own controls of the device pages in their states, painted and compared with
// the gallery's expected image (TOLV_UPDATE_EXPECTED=1 writes it anew; check it by eye).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "panels/chart_controls.h"
#include "panels/image_buttons.h"
#include "panels/panel_controls.h"
#include "platform/base/text.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"

using namespace tolv;
using namespace tolv::ui;

namespace {

namespace fs = std::filesystem;

// The test builds a window from a gallery skin, brings its controls into fixed states with made-up
// events and fixed data, saves a picture and compares it with a stored one. Order matters: layout
// comes before the states, because the event points are taken from the controls' positions, and
// the states come before the snapshot. No real pointer or timer takes part, so the states do not
// depend on timing.
const fs::path kGallery = fs::path(TOLV_SOURCE_DIR) / "tests/fixtures/ui/gallery";

class ControlsGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPanelControls();
        // The skin is opened by its bare file name, so the resource path has to be set before the
        // window is made.
        CPaintManagerUI::SetResourcePath(kGallery.wstring() + L"/");
        window_ = std::make_unique<UiTestWindow>(L"program_controls.xml");
        ASSERT_TRUE(window_->Open(620, 480));
        Pm().UpdateLayout();
        dir_ = fs::temp_directory_path() /
               ("tolv_controls_gallery_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        window_.reset();
        if (!HasFailure()) fs::remove_all(dir_);
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    template <class T>
    T* Find(const wchar_t* name) {
        // The check does not stop the test: it puts the missing name in the log and passes the
        // null on.
        T* c = dynamic_cast<T*>(Pm().FindControl(name));
        EXPECT_NE(c, nullptr) << WideToUtf8(name);
        return c;
    }
    // The event goes straight to the control, past the window's search for the control under the
    // pointer, so several controls can be hot or pushed at once.
    void Send(CControlUI* c, int type, POINT pt, WParam wParam = 0) {
        TEventUI ev;
        ev.Type = type;
        ev.pSender = c;
        ev.ptMouse = pt;
        ev.wParam = wParam;
        c->Event(ev);
    }
    static POINT Centre(CControlUI* c) {
        return {(c->GetPos().left + c->GetPos().right) / 2, (c->GetPos().top + c->GetPos().bottom) / 2};
    }

    // As a user would leave them: a button under the pointer and one held down, one window
    // dragged left and up, one pulse half way, level bars fed, charts with items.
    void SetStates() {
        CControlUI* hot = Find<CControlUI>(L"hand_hot");
        Send(hot, UIEVENT_MOUSEENTER, Centre(hot));
        CControlUI* pushed = Find<CControlUI>(L"hand_pushed");
        // No button-up follows, so the button is still down when the picture is taken.
        Send(pushed, UIEVENT_BUTTONDOWN, Centre(pushed));
        auto* dragged = Find<CHandImgSelectButtonUI>(L"select_dragged");
        // The source window moves against the pointer: dragging 60 left and 30 up puts its corner
        // at (60, 30).
        const POINT from = Centre(dragged);
        Send(dragged, UIEVENT_BUTTONDOWN, from);
        Send(dragged, UIEVENT_MOUSEMOVE, {from.x - 60, from.y - 30});
        Send(dragged, UIEVENT_BUTTONUP, {from.x - 60, from.y - 30});
        ASSERT_EQ(dragged->GetSourceWindow(), (RECT{60, 30, 160, 90}));
        auto* faded = Find<CRedioMacroButtonUI>(L"record_faded");
        // Nine ticks sent by hand bring the pulse to a known level, which the next line checks
        // before it gets into the picture.
        for (int i = 0; i < 9; ++i) Send(faded, UIEVENT_TIMER, {}, CRedioMacroButtonUI::kPulseTimer);
        ASSERT_EQ(faded->GetFadeLevel(), 80);
        auto* wave = Find<CAudioRecordUI>(L"bars_wave");
        for (int i = 0; i < CAudioRecordUI::kSampleCount; ++i) {
            // The sine keeps the samples between 296 and 7896, within the full scale of 8192, with
            // a wave about every 57 bars.
            wave->SetSample(i, static_cast<int>(4096 + 3800 * std::sin(i / 9.0)));
        }
        for (const wchar_t* name : {L"chart_pie", L"chart_pie_bare"}) {
            auto* chart = Find<CChartViewUI>(name);
            chart->SetTextColor(0x28303A);
            // The values sum to 96, not 100, so the slices are shares of the sum: 42 gives 157.5
            // degrees. The names bring Cyrillic and Chinese text into the picture.
            chart->AddItem(L"Wired", 42);
            chart->AddItem(L"2.4 GHz", 27);
            chart->AddItem(L"Приёмник", 18);
            chart->AddItem(L"无线", 9);
        }
        auto* histogram = Find<CChartViewUI>(L"chart_histogram");
        histogram->SetTextColor(0x28303A);
        // Pillars scale by the largest value, so 42 is full height and 9 is about a fifth of it.
        histogram->AddItem(L"Mon", 42);
        histogram->AddItem(L"Вт", 27);
        histogram->AddItem(L"三", 18);
        histogram->AddItem(L"Thu", 9);
    }

    fs::path dir_;
    std::unique_ptr<UiTestWindow> window_;
};

TEST_F(ControlsGalleryTest, ProgramControlsMatchTheirExpectedImage) {
    SetStates();
    const fs::path actual = dir_ / "program_controls.png";
    ASSERT_TRUE(Snapshot(*window_, actual, 0xFFFFFFFF));
    const fs::path expected = kGallery / "program_controls_expected.png";
    // With the variable set, the stored image is replaced before the comparison, which then
    // compares the new picture with its own copy.
    if (std::getenv("TOLV_UPDATE_EXPECTED")) fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    // Text, the pie and the chart's shadows are anti-aliased: a small tolerance.
    const TImageDiffResult r = ComparePngFiles(actual, expected, {12, 40}, dir_ / "program_controls_diff.png");
    // A mismatch makes TearDown keep the folder, so the path in the message still leads to the new
    // image.
    EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
}

}  // namespace
