# Pictures: the embedded console skin, backdrop, logo and window icon, and the
# optional Config pictures (backskin1.png to backskin8.png, backdrop.png), all
# drawn at build time by draw_art with the project's own renderer.
file(GLOB art_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/draw_art.cpp ${CMAKE_CURRENT_SOURCE_DIR}/art_*.cpp)
add_executable(draw_art ${art_sources})
target_link_libraries(draw_art PRIVATE vexa_platform)

# The lettering of the name plates and the logo (fonts-dejavu-core).
vexa_find_font(VEXA_TITLE_FONT_FILE DejaVuSans-Bold.ttf fonts-dejavu-core
  "TrueType font of the name plates and the logo")

set(art_embedded console_skin.png backdrop.png logo.png icon.png)
set(art_outputs)
foreach(name ${art_embedded})
  list(APPEND art_outputs ${content_dir}/${name})
  list(APPEND embedded_args "::${name}=${content_dir}/${name}")
endforeach()
foreach(k RANGE 1 8)
  list(APPEND art_outputs ${VEXA_CONFIG_DIR}/backskin${k}.png)
endforeach()
list(APPEND art_outputs ${VEXA_CONFIG_DIR}/backdrop.png)

add_custom_command(OUTPUT ${art_outputs}
  COMMAND draw_art ${content_dir} ${VEXA_CONFIG_DIR} ${VEXA_TITLE_FONT_FILE}
  DEPENDS draw_art ${VEXA_TITLE_FONT_FILE}
  COMMENT "Drawing the console skins, backdrops, logo and icon")
list(APPEND content_files ${art_outputs})
