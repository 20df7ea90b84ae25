tolv_bench(bench_ui_paint SOURCES ui_paint_bench.cpp LIBS tolv_ui)
