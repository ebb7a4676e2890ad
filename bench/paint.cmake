# The whole program paints here, in an offscreen window: it links the application and pumps
# Qt's event queue itself.
tolmo_bench(paint DEPS app LIBS Qt6::Core)

# The demo town, compiled by mkgmap at build time.
set(paint_img ${CMAKE_BINARY_DIR}/fixtures/demo/demo-town.img)
add_custom_command(OUTPUT ${paint_img}
  COMMAND ${CMAKE_SOURCE_DIR}/resources/demo/build-demo-map.sh ${CMAKE_BINARY_DIR}/fixtures/demo
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/demo/build-demo-map.sh ${CMAKE_SOURCE_DIR}/resources/demo/demo-town.osm
  COMMENT "Compiling the demo town with mkgmap")
add_custom_target(paint_map ALL DEPENDS ${paint_img})
add_dependencies(bench_paint paint_map)
