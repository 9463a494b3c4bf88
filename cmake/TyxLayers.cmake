# Layer libraries.
#
# Every layer of src/ is a library target. A layer sees the headers of the
# layers it links and nothing else: each layer gets a private include folder in
# the build tree holding a single link "<layer> -> src/<layer>", so that
# `#include "vg/Path.h"` from a lower layer fails to compile.
#
# Classes register their creators with the factory from static constructors
# that nothing refers to by name, so a static archive would let the linker drop
# them. Layers are therefore object libraries: an executable links the object
# files of every layer it needs (tyx_link_layers walks the dependencies), and
# every registration is in it.

set(TYX_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/layer-include")

# tyx_layer(<target> DIR <folder under src> SOURCES ... [DEPS <layer targets>] [LIBS <other libraries>])
function(tyx_layer target)
  cmake_parse_arguments(L "" "DIR" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${target} OBJECT ${L_SOURCES})
  set(inc "${TYX_INCLUDE_ROOT}/${target}")
  file(MAKE_DIRECTORY "${inc}")
  if(NOT EXISTS "${inc}/${L_DIR}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${L_DIR}" "${inc}/${L_DIR}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${inc}")
  # Usage requirements (include folders, external libraries) travel with the
  # dependency; the objects are added by tyx_link_layers.
  target_link_libraries(${target} PUBLIC ${L_DEPS} ${L_LIBS})
  set_property(TARGET ${target} PROPERTY TYX_LAYER_DEPS "${L_DEPS}")
endfunction()

function(_tyx_layer_closure out)
  set(result "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending layer)
    if(layer IN_LIST result)
      continue()
    endif()
    list(APPEND result ${layer})
    get_property(deps TARGET ${layer} PROPERTY TYX_LAYER_DEPS)
    list(APPEND pending ${deps})
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# tyx_link_layers(<target> <layer targets>...): link the objects of the given
# layers and of every layer below them.
function(tyx_link_layers target)
  _tyx_layer_closure(layers ${ARGN})
  target_link_libraries(${target} PRIVATE ${layers})
endfunction()
