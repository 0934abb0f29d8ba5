# zonte_layer(NAME DEPS ...): the static library zonte_<NAME> from the .cpp
# files of the calling folder (an interface library while it has none).
function(zonte_layer name)
  cmake_parse_arguments(L "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND sources ${L_EXTRA_SOURCES})
  if(sources)
    add_library(zonte_${name} STATIC ${sources})
    target_link_libraries(zonte_${name} PUBLIC zonte_options ${L_DEPS})
  else()
    add_library(zonte_${name} INTERFACE)
    target_link_libraries(zonte_${name} INTERFACE zonte_options ${L_DEPS})
  endif()
endfunction()
