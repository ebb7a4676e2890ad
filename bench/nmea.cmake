tolmo_bench(nmea DEPS platform foundation display gps)
target_compile_definitions(bench_nmea PRIVATE
  TOLMO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
  TOLMO_SHARED_TESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata")
