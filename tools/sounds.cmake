# The six sounds, synthesised and encoded by make_sounds into Config.
add_executable(make_sounds make_sounds.cpp)
target_link_libraries(make_sounds PRIVATE PkgConfig::VORBISENC PkgConfig::VORBIS)

set(sound_files)
foreach(name vx_arcade1 vx_intro click_button abort_error alert_open game_select)
  list(APPEND sound_files ${VEXA_CONFIG_DIR}/${name}.ogg)
endforeach()
add_custom_command(OUTPUT ${sound_files}
  COMMAND make_sounds ${VEXA_CONFIG_DIR}
  DEPENDS make_sounds
  COMMENT "Synthesising the sounds")
list(APPEND content_files ${sound_files})
