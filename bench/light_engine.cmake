tolv_bench(bench_light_engine SOURCES light_engine_bench.cpp LIBS corvun_lib)
