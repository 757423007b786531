# loftwing_layer(<target> <folder>)
#
# Makes the static library of one layer from the sources under src/<folder>
# and lets it, and whatever links it, include "<folder>/..." headers. A layer
# does not see the whole of src/: each sees a tree of its own,
# <build>/layers/<target>/src, holding a link to its folder only. The folders
# of the layers it links come with their targets, so a layer reaches exactly
# the headers of the layers below it, and an include that goes another way
# fails to compile ("No such file or directory"). scripts/check-includes
# names such an include with its file and line before the build gets to it.
function(loftwing_layer target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  add_library(${target} STATIC ${sources})
  set(tree ${CMAKE_BINARY_DIR}/layers/${target}/src)
  get_filename_component(parent ${tree}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${tree}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${tree}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${tree})
endfunction()
