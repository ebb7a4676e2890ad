tolmo_bench(geodesy DEPS foundation)
