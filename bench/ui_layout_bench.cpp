// Layout and find-by-name over a skin of 2,000 controls (rows of labels, buttons and
// options in a scrolling list, as the device pages build them).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"

namespace {

using namespace tolv::ui;

constexpr int kRows = 500;  // 4 controls per row

// The loop stops at kRows - 1, so the rows are row_0 to row_498. Their 499 x 4 elements make
// 1,996, and the root, the list and the three of the bottom line bring the skin to 2,001.
std::wstring BigSkin() {
    std::wstring xml = L"<VerticalLayout name='root' inset='4,4,4,4'><VerticalLayout name='list' vscrollbar='true'>";
    for (int i = 0; i < kRows - 1; ++i) {
        const std::wstring n = std::to_wstring(i);
        xml += L"<HorizontalLayout name='row_" + n + L"' height='30' childpadding='2'><Label name='label_" + n +
               L"' width='120'/><Button name='button_" + n + L"' width='60'/><Option name='option_" + n +
               L"' group='g' width='20'/></HorizontalLayout>";
    }
    xml += L"</VerticalLayout><HorizontalLayout height='20'><Label/><Button/></HorizontalLayout></VerticalLayout>";
    return xml;
}

struct Tree {
    CPaintManagerUI pm;
    // No layout runs here. A benchmark that needs positions calls UpdateLayout itself before its
    // timed loop.
    Tree() {
        CDialogBuilder builder;
        pm.AttachDialog(builder.Create(BigSkin(), nullptr, nullptr, &pm));
        pm.SetClientSize({1200, 768});
    }
};

void BM_BuildSkin(benchmark::State& state) {
    // Built once outside the loop, so the timing covers parsing, building and tearing down but not
    // the string work.
    const std::wstring xml = BigSkin();
    for (auto _ : state) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(xml, nullptr, nullptr, &pm);
        pm.AttachDialog(root);
        benchmark::DoNotOptimize(root);
        state.counters["controls"] = builder.GetControlCount();
    }
}
BENCHMARK(BM_BuildSkin)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        tree.pm.NeedUpdate();
        tree.pm.UpdateLayout();
    }
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMicrosecond);

void BM_FindByName10000(benchmark::State& state) {
    Tree tree;
    tree.pm.UpdateLayout();
    std::vector<std::wstring> names;
    // 499 is prime and does not divide 7919, so the names visit all 499 buttons in a scattered
    // order before repeating: 0, 434, 369 and so on. They are made beforehand to keep formatting
    // out of the timing.
    for (int i = 0; i < 10000; ++i) names.push_back(L"button_" + std::to_wstring((i * 7919) % (kRows - 1)));
    for (auto _ : state) {
        for (const auto& n : names) benchmark::DoNotOptimize(tree.pm.FindControl(n));
    }
}
BENCHMARK(BM_FindByName10000)->Unit(benchmark::kMicrosecond);

void BM_FindInSubtree10000(benchmark::State& state) {
    Tree tree;
    CControlUI* list = tree.pm.FindControl(L"list");
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // Each pass does two lookups and builds both names inside the timed part. The modulus
            // 400 stays below the 499 rows, so the names exist.
            benchmark::DoNotOptimize(tree.pm.FindSubControlByName(tree.pm.FindControl(L"row_" + std::to_wstring(i % 400)),
                                                                  L"label_" + std::to_wstring(i % 400)));
        }
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_FindInSubtree10000)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
    Tree tree;
    tree.pm.UpdateLayout();
    int y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.pm.FindControl(POINT{150, y}));
        // 37 and 768 share no factor, so y takes all 768 heights before repeating; after 740 comes
        // 777 - 768 = 9.
        y = (y + 37) % 768;
    }
}
BENCHMARK(BM_HitTest);

}  // namespace
