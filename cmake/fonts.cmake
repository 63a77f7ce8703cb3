# The three built-in Inter faces, fetched by scripts/fetch_fonts.sh and embedded with .incbin.
set(ZARN_FONT_DIR ${CMAKE_SOURCE_DIR}/.cache/fonts)
set(ZARN_FONTS
  "Inter_400Regular.ttf=a414b48aa577ef2c62ebb135341ddeef33ee26a4f5dc9f787f93c1aab08ebb50"
  "Inter_500Medium.ttf=f1738576525e86db1d5cf63a6c1b56e0a7e2a2898b499ac93db95f2e7a9f9cd5"
  "Inter_600SemiBold.ttf=f30e9d2574c3bec5144347ff965f9841c8f06857f0b7383000f8c9489a161841")

foreach(entry ${ZARN_FONTS})
  string(REPLACE "=" ";" parts ${entry})
  list(GET parts 0 file)
  if(NOT EXISTS ${ZARN_FONT_DIR}/${file})
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch_fonts.sh RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not fetch the built-in Inter faces (scripts/fetch_fonts.sh)")
    endif()
  endif()
endforeach()

foreach(entry ${ZARN_FONTS})
  string(REPLACE "=" ";" parts ${entry})
  list(GET parts 0 file)
  list(GET parts 1 want)
  file(SHA256 ${ZARN_FONT_DIR}/${file} got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "built-in font ${file}: SHA-256 ${got} does not match the pinned ${want}; "
                        "delete .cache/fonts and run scripts/fetch_fonts.sh again")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZARN_FONT_DIR}/${file})
endforeach()
