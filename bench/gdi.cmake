tolmo_bench(gdi DEPS platform)
