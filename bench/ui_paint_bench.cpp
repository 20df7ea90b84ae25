// Painting a 1200 x 768 window of about 300 controls with the cairo engine: the whole window,
// and again after one control was invalidated (a light frame repaints one part of a page).
// "frame%" is the share of a 10 ms frame (the light thread's pace) one paint takes, in CPU
// time; the whole window is to stay under 20 and one control far below that.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>

#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/snapshot.h"

namespace {

using namespace tolv::ui;

constexpr int kRows = 25;
constexpr double kFrameSeconds = 0.010;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Measures the loop's CPU time and reports it per iteration as a percentage of the frame.
class FrameShare {
public:
    explicit FrameShare(benchmark::State& state) : m_state(state) {}
    void Start() { m_start = ThreadCpuSeconds(); }
    void Stop() {
        const double perIteration = (ThreadCpuSeconds() - m_start) / std::max<double>(1, m_state.iterations());
        m_state.counters["frame%"] = perIteration / kFrameSeconds * 100.0;
    }

private:
    benchmark::State& m_state;
    double m_start = 0;
};  // 12 controls per row, with the row layouts about 300

std::wstring PageSkin() {
    const std::wstring btn =
        L" normalimage=\"file='images/btn_normal.png' corner='6,6,6,6'\" hotimage=\"file='images/btn_hot.png' "
        L"corner='6,6,6,6'\" textcolor='#FFFFFFFF'";
    std::wstring xml = L"<VerticalLayout name='root' inset='8,8,8,8' childpadding='2' bkcolor='#FFF4F6F9'>";
    for (int i = 0; i < kRows; ++i) {
        const std::wstring n = std::to_wstring(i);
        xml += L"<HorizontalLayout height='28' childpadding='6'>"
               L"<Label width='110' text='Setting " + n + L" 设置' textcolor='#FF28303A'/>"
               L"<Button name='button_" + n + L"' width='90' text='Apply'" + btn + L"/>"
               L"<Option width='24' normalimage=\"file='images/radio_off.png' dest='0,6,16,22'\" "
               L"selectedimage=\"file='images/radio_on.png' dest='0,6,16,22'\" selected='" +
               (i % 2 ? L"true" : L"false") + L"'/>"
               L"<Label width='90' text='Подсветка' textcolor='#FF28303A'/>"
               L"<Slider width='120' value='" + std::to_wstring(i * 4) + L"' thumbsize='16,16' "
               L"bkimage=\"file='images/bar_track.png' corner='4,0,4,0' dest='0,10,120,18'\" "
               L"foreimage=\"file='images/bar_fill.png' dest='0,10,120,18'\" thumbimage=\"file='images/thumb_normal.png'\"/>"
               L"<Progress width='80' value='50' bkcolor='#FFDDE2E9' forecolor='#FF34B27D'/>"
               L"<Control width='24' bkimage=\"file='images/key.png'\"/>"
               L"<Control width='24' bkimage=\"file='images/led.png'\"/>"
               L"<Edit width='110' text='macro " + n + L"' bkcolor='#FFFFFFFF' bordercolor='#FFB8C0CC' bordersize='1'/>"
               L"<Label width='140' text='A longer description text " + n + L"' endellipsis='true' textcolor='#FF4A5360'/>"
               L"<Button width='60' text='OK' bkcolor='#FF34B27D' borderround='12,12' textcolor='#FFFFFFFF'/>"
               L"</HorizontalLayout>";
    }
    xml += L"</VerticalLayout>";
    return xml;
}

struct Page {
    CPaintManagerUI pm;
    int controls = 0;
    Page() {
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/tests/fixtures/ui/gallery/");
        pm.AddFont(0, L"DejaVu Sans", 13, false, false, false);
        pm.SetDefaultFont(L"DejaVu Sans", 13, false, false, false);
        CDialogBuilder builder;
        pm.AttachDialog(builder.Create(PageSkin(), nullptr, nullptr, &pm));
        controls = builder.GetControlCount();
        pm.SetClientSize({1200, 768});
    }
};

void BM_PaintWholeWindow(benchmark::State& state) {
    Page page;
    CWindowCanvas canvas(page.pm, 0xFFFFFFFF);
    canvas.PaintAll();  // images decoded, text laid out once
    FrameShare share(state);
    share.Start();
    for (auto _ : state) canvas.PaintAll();
    share.Stop();
    state.counters["controls"] = page.controls;
}
BENCHMARK(BM_PaintWholeWindow)->Unit(benchmark::kMillisecond);

void BM_PaintOneInvalidatedControl(benchmark::State& state) {
    Page page;
    CWindowCanvas canvas(page.pm, 0xFFFFFFFF);
    canvas.PaintAll();
    CControlUI* button = page.pm.FindControl(L"button_12");
    FrameShare share(state);
    share.Start();
    for (auto _ : state) {
        button->Invalidate();
        benchmark::DoNotOptimize(canvas.Update());
    }
    share.Stop();
    state.counters["controls"] = page.controls;
}
BENCHMARK(BM_PaintOneInvalidatedControl)->Unit(benchmark::kMicrosecond);

// A list of 2000 rows, 300 pixels high, scrolled to its middle: what is clipped away costs
// (nearly) nothing, so the whole window paints in about the time of the rows shown.
void BM_PaintScrolledList(benchmark::State& state) {
    CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/tests/fixtures/ui/gallery/");
    CPaintManagerUI pm;
    pm.AddFont(0, L"DejaVu Sans", 13, false, false, false);
    pm.SetDefaultFont(L"DejaVu Sans", 13, false, false, false);
    std::wstring xml = L"<VerticalLayout bkcolor='#FFF4F6F9' inset='20,20,20,20'><Label height='40' text='Profiles'/>"
                       L"<List name='list' height='300' vscrollbar='true' bkcolor='#FFFFFFFF'>";
    for (int i = 0; i < 2000; ++i) {
        xml += L"<ListContainerElement height='30'><Label text='Profile " + std::to_wstring(i) +
               L"' textcolor='#FF28303A'/><Button width='60' text='Apply' bkcolor='#FF34B27D' "
               L"borderround='12,12' textcolor='#FFFFFFFF'/></ListContainerElement>";
    }
    xml += L"</List><Control/></VerticalLayout>";
    CDialogBuilder builder;
    pm.AttachDialog(builder.Create(xml, nullptr, nullptr, &pm));
    pm.SetClientSize({1200, 768});
    pm.UpdateLayout();
    auto* list = static_cast<CContainerUI*>(pm.FindControl(L"list")->GetInterface(L"Container"));
    list->SetScrollPos({0, list->GetScrollRange().cy / 2});
    CWindowCanvas canvas(pm, 0xFFFFFFFF);
    canvas.PaintAll();
    FrameShare share(state);
    share.Start();
    for (auto _ : state) canvas.PaintAll();
    share.Stop();
    state.counters["controls"] = builder.GetControlCount();
}
BENCHMARK(BM_PaintScrolledList)->Unit(benchmark::kMillisecond);

}  // namespace
