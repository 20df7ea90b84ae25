tolv_bench(bench_hidraw SOURCES hidraw_bench.cpp LIBS tolv_hid)
