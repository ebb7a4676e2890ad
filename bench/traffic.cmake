tolmo_bench(traffic DEPS online)
