# Included by the top-level project, so every target sees the generated file.
# The resource script is compiled once by windres: to a COFF object for the
# Windows build, and to a .res file that the native build embeds and reads.
find_program(TM_WINDRES NAMES x86_64-w64-mingw32-windres REQUIRED)
set(TM_RC ${CMAKE_SOURCE_DIR}/res/Twinmirror.rc)
set(TM_RC_DEPS ${TM_RC} ${CMAKE_SOURCE_DIR}/res/resource.h ${CMAKE_SOURCE_DIR}/res/app.ico)
if(WIN32)
  set(out ${CMAKE_BINARY_DIR}/Twinmirror_res.o)
  add_custom_command(OUTPUT ${out}
    COMMAND ${TM_WINDRES} -c 65001 -I${CMAKE_SOURCE_DIR}/res -O coff ${TM_RC} ${out}
    DEPENDS ${TM_RC_DEPS} VERBATIM)
else()
  set(out ${CMAKE_BINARY_DIR}/Twinmirror.res)
  add_custom_command(OUTPUT ${out}
    COMMAND ${TM_WINDRES} -c 65001 -I${CMAKE_SOURCE_DIR}/res -O res ${TM_RC} ${out}
    DEPENDS ${TM_RC_DEPS} VERBATIM)
endif()
add_custom_target(tmresources DEPENDS ${out})
set(TM_RESOURCE_OBJECT ${out})
set(TM_RESOURCE_FILE ${out})
