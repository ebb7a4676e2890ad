tolmo_bench(gpxread DEPS tracks)
