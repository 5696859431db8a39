# Lays out the launcher's shipped files in an install folder and keeps what the
# user made there. `cmake --install` includes it after installing the program;
# the demo install in build/arcade runs it with -P.
#
#   VEXA_INSTALL_DEST  the install folder: the program's folder
#   VEXA_INSTALL_ROOT  put before every path written ($DESTDIR); may be empty
#   VEXA_CONFIG_FILES  the files the build made for Config
#   VEXA_GAMES_SOURCE  a folder of game folders to lay in beside the program
#   VEXA_QUIET         when true, nothing is printed
#
# Nothing that the install does not ship is touched: settings files (the first
# run creates them), the user's game folders, files that games wrote. Each
# shipped file is refreshed, except where a file already there may be the
# user's own; those are laid in only when missing:
#   Config/backdrop.png  the slot of the custom backdrop, which the user may
#     fill with a picture of their own (the custom console skin,
#     Config/backskin.png, is never shipped, so it is never touched)
#   <game>/data/hiscore.dat, <game>/data/initials.dat  a game's top score and
#     the initials entered for it
cmake_minimum_required(VERSION 3.20)

set(vexa_user_slots backdrop.png)
# A relative install folder is taken from the current folder, as for the
# program itself.
get_filename_component(VEXA_INSTALL_DEST "${VEXA_INSTALL_DEST}" ABSOLUTE)
set(vexa_dest "${VEXA_INSTALL_ROOT}${VEXA_INSTALL_DEST}")

# Copies SOURCE into the folder DIR of the install (relative to it), unless KEEP
# is true and a file (or a link, even a broken one) of that name is there.
function(vexa_lay_in source dir keep)
  get_filename_component(name "${source}" NAME)
  set(target "${vexa_dest}/${dir}/${name}")
  if(keep AND (EXISTS "${target}" OR IS_SYMLINK "${target}"))
    if(NOT VEXA_QUIET)
      message(STATUS "Keeping: ${target}")
    endif()
    return()
  endif()
  set(verb Installing)
  if(EXISTS "${target}" AND NOT IS_DIRECTORY "${target}")
    file(SHA256 "${source}" source_hash)
    file(SHA256 "${target}" target_hash)
    if(source_hash STREQUAL target_hash)
      set(verb Up-to-date)
    endif()
  endif()
  if(NOT VEXA_QUIET)
    message(STATUS "${verb}: ${target}")
  endif()
  if(verb STREQUAL Installing)
    # file(COPY) passes over a target with the source's time stamp whatever
    # its content, so the old file goes first.
    file(REMOVE "${target}")
    file(COPY "${source}" DESTINATION "${vexa_dest}/${dir}")
  endif()
  # `cmake --install` lists what it installed in install_manifest.txt.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${VEXA_INSTALL_DEST}/${dir}/${name}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

foreach(source ${VEXA_CONFIG_FILES})
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${source} is missing: build the project before installing it (cmake --build).")
  endif()
  get_filename_component(name "${source}" NAME)
  set(keep FALSE)
  if(name IN_LIST vexa_user_slots)
    set(keep TRUE)
  endif()
  vexa_lay_in("${source}" Config ${keep})
endforeach()

if(VEXA_GAMES_SOURCE)
  if(NOT IS_DIRECTORY "${VEXA_GAMES_SOURCE}")
    message(FATAL_ERROR "${VEXA_GAMES_SOURCE} is missing: build the project before installing it (cmake --build).")
  endif()
  file(GLOB games LIST_DIRECTORIES true "${VEXA_GAMES_SOURCE}/*")
  foreach(game ${games})
    if(NOT IS_DIRECTORY "${game}")
      continue()
    endif()
    get_filename_component(game_name "${game}" NAME)
    file(GLOB_RECURSE files RELATIVE "${game}" "${game}/*")
    foreach(f ${files})
      get_filename_component(dir "${game_name}/${f}" DIRECTORY)
      set(keep FALSE)
      if(f MATCHES "(^|/)data/(hiscore|initials)\\.dat$")
        set(keep TRUE)
      endif()
      vexa_lay_in("${game}/${f}" "${dir}" ${keep})
    endforeach()
  endforeach()
endif()
