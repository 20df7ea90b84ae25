tolv_bench(bench_ui_layout SOURCES ui_layout_bench.cpp LIBS tolv_ui)
