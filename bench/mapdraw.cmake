tolmo_bench(mapdraw DEPS vectormap)

# The synthetic city compiled by mkgmap; imgdecode.cmake (included before this file) builds it.
if(TARGET imgdecode_map)
  add_dependencies(bench_mapdraw imgdecode_map)
else()
  set(mapdraw_img ${CMAKE_BINARY_DIR}/fixtures/bench/synthetic-city.img)
  add_custom_command(OUTPUT ${mapdraw_img}
    COMMAND ${CMAKE_SOURCE_DIR}/tools/osm/build-synthetic-map.sh ${CMAKE_BINARY_DIR}/fixtures/bench
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/osm/build-synthetic-map.sh ${CMAKE_SOURCE_DIR}/tools/osm/make-synthetic-city.py
    COMMENT "Compiling the synthetic city with mkgmap")
  add_custom_target(mapdraw_map ALL DEPENDS ${mapdraw_img})
  add_dependencies(bench_mapdraw mapdraw_map)
endif()
# The first search also runs on the real map of the shared test data, when it is there.
target_compile_definitions(bench_mapdraw PRIVATE TOLMO_SHARED_TESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata")
