# The web build's libraries: SDL2, SDL2_mixer, Bullet and Recast as built by
# scripts/setup-web from Debian's sources, the header-only ones from the
# folder that script fills from their Debian packages.
set(HT_WEB_PREFIX "$ENV{HT_WEB_PREFIX}" CACHE PATH "Where scripts/setup-web installed the web libraries")
if(NOT EXISTS "${HT_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "no web libraries in '${HT_WEB_PREFIX}': run scripts/setup-web")
endif()
enable_language(C)

set(P "${HT_WEB_PREFIX}")
add_library(ht_web_deps INTERFACE)
target_include_directories(ht_web_deps SYSTEM INTERFACE
  ${P}/include/stage ${P}/include/SDL2 ${P}/include/bullet ${P}/include/recastnavigation)
# stb's implementations, which Debian ships compiled for the machine only.
add_library(ht_stb STATIC cmake/stb_impl.c)
target_include_directories(ht_stb SYSTEM PRIVATE ${P}/include/stage)
target_compile_options(ht_stb PRIVATE -w -Wno-error=implicit-function-declaration)
# By path: -lSDL2_mixer would quietly link emscripten's own port instead.
target_link_libraries(ht_web_deps INTERFACE
  ${P}/lib/libSDL2_mixer.a ${P}/lib/libSDL2.a
  ${P}/lib/libBulletDynamics.a ${P}/lib/libBulletCollision.a ${P}/lib/libLinearMath.a
  ${P}/lib/libDetourCrowd.a ${P}/lib/libDetour.a ${P}/lib/libRecast.a ht_stb)
# Emscripten's libc++ 13 has only the pre-standard coroutine header, whose
# use clang 14 flags as going away; platform/port/coroutine.h picks it.
target_compile_options(ht_web_deps INTERFACE -fexceptions $<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)
target_link_options(ht_web_deps INTERFACE -fexceptions)

# The game as herotrials.js, .wasm and .data (the content, preloaded), with the
# page beside them. One build serves the browser and headless runs under node.
function(ht_web_executable target)
  set(src ${CMAKE_SOURCE_DIR})
  file(GLOB_RECURSE content CONFIGURE_DEPENDS ${src}/content/*)
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=createHeroTrials -sENVIRONMENT=web,node
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sEXIT_RUNTIME=1 -sEXPORTED_RUNTIME_METHODS=[FS]
    # SDL 2.26's audio calls these, and emscripten 3.1.6 does not pull them in by
    # itself; from a file, as their '$' names survive no shell quoting.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${src}/web/library-funcs.json
    -lidbfs.js --pre-js ${src}/web/pre.js
    --preload-file ${src}/content@/content --exclude-file *.md)
  set_target_properties(${target} PROPERTIES SUFFIX ".js"
    LINK_DEPENDS "${src}/web/pre.js;${content}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/web/index.html $<TARGET_FILE_DIR:${target}>/index.html)
endfunction()
