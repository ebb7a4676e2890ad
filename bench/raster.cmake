tolmo_bench(raster DEPS raster online)
