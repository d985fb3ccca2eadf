# The libraries of a browser build, as the same target names the desktop build gets from Debian:
# built by tools/web-deps.sh into KORVANTA_WEB_DEPS, header-only ones used as installed, and
# OpenAL (over Web Audio) and GLES 3 (over WebGL 2) from emscripten itself.
if(NOT KORVANTA_WEB_DEPS OR NOT EXISTS ${KORVANTA_WEB_DEPS}/lib/libSDL2.a)
  message(FATAL_ERROR "KORVANTA_WEB_DEPS must name the prefix tools/web-deps.sh built")
endif()
set(deps ${KORVANTA_WEB_DEPS})

# The desktop builds hold warnings as errors; here clang's own extra ones (an unused private
# field the next change will use) are shown but do not stop the page from building.
list(APPEND KORVANTA_WARNINGS -Wno-error)

# Floating-point <charconv>, which this C++ library lacks (see the header).
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/tools/web/shim/cxx)

# glm, nlohmann-json and the header-only glTF reader from the system, each from a folder of its
# own: /usr/include as a whole would shadow emscripten's C library.
set(sys ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${sys})
file(CREATE_LINK /usr/include/glm ${sys}/glm SYMBOLIC)
file(CREATE_LINK /usr/include/nlohmann ${sys}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/tiny_gltf.h ${sys}/tiny_gltf.h SYMBOLIC)

function(korvanta_web_lib name)
  cmake_parse_arguments(A "" "" "LIBS;INCLUDES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  set(libs)
  foreach(l ${A_LIBS})
    list(APPEND libs ${deps}/lib/lib${l}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${A_INCLUDES}" INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}"
    INTERFACE_LINK_OPTIONS "${A_OPTIONS}")
endfunction()

korvanta_web_lib(glm::glm INCLUDES ${sys})
korvanta_web_lib(nlohmann_json::nlohmann_json INCLUDES ${sys})
korvanta_web_lib(SQLite::SQLite3 LIBS sqlite3 INCLUDES ${deps}/include)
korvanta_web_lib(SDL2::SDL2 LIBS SDL2 INCLUDES ${deps}/include/SDL2)
korvanta_web_lib(Freetype::Freetype LIBS freetype INCLUDES ${deps}/include/freetype2)
korvanta_web_lib(PNG::PNG LIBS png16 z INCLUDES ${deps}/include)
korvanta_web_lib(PkgConfig::BULLET LIBS BulletDynamics BulletCollision LinearMath
                 INCLUDES ${deps}/include/bullet)
# A page runs on one thread (what would use another is told so by the window host).
korvanta_web_lib(Threads::Threads)
korvanta_web_lib(OpenAL::OpenAL INCLUDES ${PROJECT_SOURCE_DIR}/tools/web/shim/openal OPTIONS -lopenal)
korvanta_web_lib(PkgConfig::EPOXY INCLUDES ${PROJECT_SOURCE_DIR}/tools/web/shim/gl
                 OPTIONS -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)

# The page: korvanta.js, korvanta.wasm and korvanta.data (the assets and the fonts, at the paths
# the desktop game reads them from), and the page files of app/web, all in <build>/page.
function(korvanta_web_page target)
  set(page ${CMAKE_BINARY_DIR}/page)
  set_target_properties(${target} PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${page})
  set(fonts /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
  # SHELL: keeps CMake from merging the repeated flag.
  set(packed "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets")
  foreach(f ${fonts})
    list(APPEND packed "SHELL:--preload-file ${f}@${f}")
  endforeach()
  target_link_options(${target} PRIVATE ${packed}
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=512MB
    -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_FUNCTIONS=_main,_korvanta_script,_korvanta_rect,_korvanta_frames,_korvanta_timing
    -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/app/web/pre.js")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/app/web/pre.js)
  file(GLOB page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/web/*.html
       ${PROJECT_SOURCE_DIR}/app/web/*.css ${PROJECT_SOURCE_DIR}/app/web/*.svg)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_files} ${page})
endfunction()
