# One static library per folder under src/: kvq_<name>, from every .cpp below it.
# Game modules call each other's services in both directions (a subsystem
# and the ones it serves), so kvq_game links them as one group that the
# linker rescans.
set(KVQ_MODULES "" CACHE INTERNAL "")

function(kvq_add_module name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    return()
  endif()
  add_library(kvq_${name} STATIC ${srcs})
  target_include_directories(kvq_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(kvq_${name} PUBLIC KVQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT name STREQUAL "platform" AND TARGET kvq_platform)
    target_link_libraries(kvq_${name} PUBLIC kvq_platform)
  endif()
  set(KVQ_MODULES ${KVQ_MODULES} kvq_${name} CACHE INTERNAL "")
endfunction()

# Call once every module exists.
function(kvq_finish_modules)
  add_library(kvq_game INTERFACE)
  string(JOIN "," group ${KVQ_MODULES})
  target_link_libraries(kvq_game INTERFACE "$<LINK_GROUP:RESCAN,${group}>")
  target_include_directories(kvq_game INTERFACE ${CMAKE_SOURCE_DIR}/src)
endfunction()
