# loftwing_wayland_protocol(<target> <xml>)
#
# Generates the client code of one Wayland protocol with wayland-scanner at
# build time: <name>-client-protocol.h and <name>-protocol.c in
# <build>/generated/<target>, where <name> is the XML file's name without
# its extension. The code is compiled into <target>, which (privately) sees
# the header as "<name>-client-protocol.h". The target
# loftwing_wayland_protocols makes every protocol's code, and nothing else
# (scripts/tidy builds it in a build folder it never builds otherwise).
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
if(NOT TARGET loftwing_wayland_protocols)
  add_custom_target(loftwing_wayland_protocols)
endif()
function(loftwing_wayland_protocol target xml)
  get_filename_component(name ${xml} NAME_WE)
  set(out ${CMAKE_BINARY_DIR}/generated/${target})
  file(MAKE_DIRECTORY ${out})
  add_custom_command(OUTPUT ${out}/${name}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client-protocol.h
    DEPENDS ${xml} VERBATIM)
  add_custom_command(OUTPUT ${out}/${name}-protocol.c
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
    DEPENDS ${xml} VERBATIM)
  target_sources(${target} PRIVATE ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c)
  string(MAKE_C_IDENTIFIER "${target}_${name}" generated)
  add_custom_target(${generated}_protocol DEPENDS ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c)
  add_dependencies(loftwing_wayland_protocols ${generated}_protocol)
  target_include_directories(${target} PRIVATE ${out})
endfunction()
