tolmo_bench(imgdecode DEPS vectormap)

# The map to decode: the synthetic city (about 38,000 ways), compiled by mkgmap at build time.
set(city_img ${CMAKE_BINARY_DIR}/fixtures/bench/synthetic-city.img)
add_custom_command(OUTPUT ${city_img}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/osm/build-synthetic-map.sh ${CMAKE_BINARY_DIR}/fixtures/bench
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/osm/build-synthetic-map.sh ${CMAKE_SOURCE_DIR}/tools/osm/make-synthetic-city.py
  COMMENT "Compiling the synthetic city with mkgmap")
add_custom_target(imgdecode_map ALL DEPENDS ${city_img})
add_dependencies(bench_imgdecode imgdecode_map)
