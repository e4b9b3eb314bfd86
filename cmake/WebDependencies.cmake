# The web build's libraries: static wasm builds made by tools/web/build.sh into KESTROVA_WEB_DEPS, under
# the same target names the desktop build gets from pkg-config, so the libraries' link lines stay as they
# are. No curl (HTTP goes through the browser's fetch), no service, no tests.
set(KESTROVA_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "Prefix of the wasm libraries")
if(NOT EXISTS "${KESTROVA_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "no wasm libraries in ${KESTROVA_WEB_DEPS}: run tools/web/build.sh first")
endif()
function(kestrova_web_lib name)
  add_library(${name} INTERFACE IMPORTED)
  set(libs)
  foreach(lib ${ARGN})
    list(APPEND libs "${KESTROVA_WEB_DEPS}/lib/${lib}")
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${KESTROVA_WEB_DEPS}/include;${KESTROVA_WEB_DEPS}/include/SDL2"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()
# No threads in the page (the HTTP client's worker is the browser's fetch): an empty Threads::Threads.
kestrova_web_lib(Threads::Threads)
kestrova_web_lib(PkgConfig::JSONCPP libjsoncpp.a)
kestrova_web_lib(PkgConfig::SDL2 libSDL2.a)
kestrova_web_lib(PkgConfig::SDL2_IMAGE libSDL2_image.a libSDL2.a)
kestrova_web_lib(PkgConfig::SDL2_TTF libSDL2_ttf.a libfreetype.a libz.a libSDL2.a)
kestrova_web_lib(PkgConfig::SDL2_MIXER libSDL2_mixer.a libSDL2.a)
kestrova_web_lib(OpenSSL::Crypto libcrypto.a)
kestrova_web_lib(PkgConfig::PUGIXML libpugixml.a)
# jni.h only, for the bridge's JNI sources: nothing in the page calls them.
set(JNI_INCLUDE_DIRS /usr/lib/jvm/java-17-openjdk-amd64/include /usr/lib/jvm/java-17-openjdk-amd64/include/linux)
set(HTTPLIB_INCLUDE_DIR "")
# C++ exceptions are on (the game and jsoncpp throw and catch); off is emscripten's default.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
