tolmo_bench(waypoints DEPS tracks ui platform)
