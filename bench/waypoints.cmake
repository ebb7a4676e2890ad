tolmo_bench(waypoints DEPS tracks)
