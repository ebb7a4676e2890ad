tolmo_bench(tracks DEPS tracks)
