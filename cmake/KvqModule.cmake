# One static library per folder under src/: kvq_<name>, from every .cpp below it.
#
# The floors link in order: kvq_platform at the bottom, kvq_core on it, the
# subsystems above the core, and kvq_game (start-up, the main loop's game
# states, mission start, the game frame) on top. The subsystems call each
# other's services in both directions (a subsystem and the ones it serves), so
# they link as one group that the linker rescans; the core and the platform
# are outside that group, so a call from the core to anything above it has
# nothing to resolve against and fails to link.
# Inside the group, the engine's services (gfx, audio, net) and the world's
# drawing (render, terrain) are linked on their own as well, so a call from
# them into the game's rules fails too: see kvq_engine_floorcheck.
#
# With KVQ_SHARED_MODULES (the sanitizer and fuzz trees, which link several
# hundred test and fuzz programs) the floors are shared libraries instead:
# kvq_platform, kvq_core, kvq_subsystems (every subsystem in one library, as
# they call each other both ways) and kvq_game, each linked with -z defs
# against the floors below it only, so a call to anything above still fails
# to link. Each program then links its own objects and nothing more.
set(KVQ_SUBSYSTEMS "" CACHE INTERNAL "")
if(KVQ_SHARED_MODULES)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

# clang leaves the sanitizer runtime out of shared libraries (the programs
# carry it), so there -z defs would refuse every sanitizer call. Instead an
# empty program links the floor alone (and the floors below it, which it
# needs): the linker refuses a program whose shared libraries leave a symbol
# unresolved, and the program brings the sanitizer runtime, so only a call to
# a floor above is left over.
function(kvq_shared_floor target)
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (KVQ_SANITIZE OR KVQ_FUZZ)))
    target_link_options(${target} PRIVATE LINKER:-z,defs)
    return()
  endif()
  add_executable(${target}_floorcheck ${CMAKE_SOURCE_DIR}/cmake/floorcheck.cpp)
  target_link_options(${target}_floorcheck PRIVATE LINKER:--no-as-needed LINKER:--no-allow-shlib-undefined)
  target_link_libraries(${target}_floorcheck PRIVATE ${target})
endfunction()

function(kvq_add_module name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    return()
  endif()
  if(NOT KVQ_SHARED_MODULES)
    add_library(kvq_${name} STATIC ${srcs})
  elseif(name STREQUAL "platform" OR name STREQUAL "core" OR name STREQUAL "game")
    add_library(kvq_${name} SHARED ${srcs})
    kvq_shared_floor(kvq_${name})
  else()
    add_library(kvq_${name} OBJECT ${srcs})
  endif()
  target_include_directories(kvq_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # The sanitizer test builds run the game's own code at -O1, as the
  # sanitizers' makers advise: unoptimised, the missions the tests play spend
  # most of their time in it. The tests themselves and the tools stay as the
  # build type says; at -O1 they would take longer to compile than they gain.
  # The fuzz build keeps the build type too: its targets run for a few
  # seconds each, less than the optimiser would add to its build.
  if(KVQ_SANITIZE AND NOT KVQ_FUZZ)
    target_compile_options(kvq_${name} PRIVATE -O1)
  endif()
  # Only the tests read it: the game's own objects do not depend on where the tree is.
  target_compile_definitions(kvq_${name} INTERFACE KVQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(name STREQUAL "platform")
    return()
  elseif(name STREQUAL "core")
    target_link_libraries(kvq_core PUBLIC kvq_platform)
  elseif(name STREQUAL "game")
    target_link_libraries(kvq_game PUBLIC kvq_subsystems)
  else()
    target_link_libraries(kvq_${name} PUBLIC kvq_core)
    set(KVQ_SUBSYSTEMS ${KVQ_SUBSYSTEMS} kvq_${name} CACHE INTERNAL "")
  endif()
endfunction()

# The engine's floors (gfx, audio, net, render, terrain) know no game rule:
# a program of theirs alone, on the runtime and the platform, links. Render
# and terrain draw the world, so they may read its object records and ask it
# a few questions; cmake/floorcheck_world.cpp stands in for exactly those.
# Anything else a floor calls above it (the player, the HUD, the mission,
# the weapons ...) has nothing to resolve against and fails the build. Every
# object of the five goes in (the OBJECT libraries' objects, or the whole
# static archives), so a call no game path reaches still counts.
function(kvq_engine_floorcheck)
  set(floors kvq_gfx kvq_audio kvq_net kvq_render kvq_terrain)
  add_executable(kvq_engine_floorcheck ${CMAKE_SOURCE_DIR}/cmake/floorcheck.cpp
    ${CMAKE_SOURCE_DIR}/cmake/floorcheck_world.cpp)
  if(KVQ_SHARED_MODULES)
    target_link_libraries(kvq_engine_floorcheck PRIVATE ${floors} kvq_core)
  else()
    string(JOIN "," whole ${floors})
    target_link_libraries(kvq_engine_floorcheck PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${whole}>" kvq_core)
  endif()
endfunction()

# Call once every subsystem exists, before the game's folder.
function(kvq_finish_subsystems)
  kvq_engine_floorcheck()
  if(KVQ_SHARED_MODULES)
    add_library(kvq_subsystems SHARED)
    kvq_shared_floor(kvq_subsystems)
    target_link_libraries(kvq_subsystems PUBLIC ${KVQ_SUBSYSTEMS} kvq_core)
    return()
  endif()
  add_library(kvq_subsystems INTERFACE)
  string(JOIN "," group ${KVQ_SUBSYSTEMS})
  target_link_libraries(kvq_subsystems INTERFACE "$<LINK_GROUP:RESCAN,${group}>" kvq_core)
endfunction()
