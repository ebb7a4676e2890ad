tolmo_bench(sun DEPS foundation)
