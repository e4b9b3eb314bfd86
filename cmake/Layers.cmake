# The layer graph, declared once. Each line names a folder, the targets built from it and the folders
# it uses directly; a folder may use what those use in turn, and nothing else. tools/check-layers.py
# reads these lines (keep them one call per line, words only) and checks every #include and every
# target named in a CMakeLists.txt against them; it also checks the table in README.md.
#
# TARGETS lists every library of the folder and the programs other folders name (the service binary
# the tests start); an undeclared library is refused. Each declared library exports only its own
# folder as include root (kestrova_layer_includes), so a target sees the headers of what it links.
#
# The game is a fan, not a chain: online/, lobby/ and goods/ sit side by side on ui/ and meet through
# app/Router.h, filled by apps/game.


# kestrova_layer(folder [TARGETS target...] [USES folder...]): records one folder of the graph.
function(kestrova_layer folder)
  cmake_parse_arguments(L "" "" "TARGETS;USES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KESTROVA_LAYERS ${folder})
  set_property(GLOBAL PROPERTY KESTROVA_LAYER_USES_${folder} ${L_USES})
  foreach(target ${L_TARGETS})
    set_property(GLOBAL PROPERTY KESTROVA_LAYER_OF_${target} ${folder})
  endforeach()
endfunction()

# kestrova_layer_root(folder out): the build-tree directory whose only entry is <folder>, made of links
# into the source folder, less the folders declared below it (rules/lab is not part of rules' root).
function(kestrova_layer_root folder out)
  string(REPLACE "/" "_" id ${folder})
  set(${out} ${CMAKE_BINARY_DIR}/include/${id} PARENT_SCOPE)
endfunction()

# Mirrors source folder src at dest: one link per entry, except the folders in skip, and a directory of
# its own for each entry that holds one of them. Stale links from an earlier run are removed; only links
# are ever removed, never what they point to.
function(kestrova_mirror_folder src dest skip)
  file(MAKE_DIRECTORY ${dest})
  file(GLOB old LIST_DIRECTORIES true ${dest}/*)
  foreach(entry ${old})
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    endif()
  endforeach()
  # Watched, so that a header added to a mirrored folder reaches the include root at the next build.
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${src}/*)
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    set(inner)
    set(excluded FALSE)
    foreach(s ${skip})
      if(s STREQUAL entry)
        set(excluded TRUE)
      else()
        string(FIND "${s}" "${entry}/" at)
        if(at EQUAL 0)
          list(APPEND inner ${s})
        endif()
      endif()
    endforeach()
    if(excluded)
      continue()
    elseif(inner)
      kestrova_mirror_folder(${entry} ${dest}/${name} "${inner}")
    else()
      file(CREATE_LINK ${entry} ${dest}/${name} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# Builds every declared folder's include root (called once, after the declarations below).
function(kestrova_layer_roots)
  get_property(layers GLOBAL PROPERTY KESTROVA_LAYERS)
  foreach(folder ${layers})
    set(nested)
    foreach(other ${layers})
      string(FIND "${other}" "${folder}/" at)
      if(at EQUAL 0)
        list(APPEND nested ${CMAKE_SOURCE_DIR}/${other})
      endif()
    endforeach()
    kestrova_layer_root(${folder} root)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(nested)
      kestrova_mirror_folder(${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} "${nested}")
    else()
      if(IS_SYMLINK ${root}/${folder})
        file(REMOVE ${root}/${folder})
      endif()
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# kestrova_layer_includes(target [folder]): the target compiles against its folder's include root and
# hands it on to what links it (PUBLIC for a library); folder defaults to the one that declares target.
function(kestrova_layer_includes target)
  if(ARGC GREATER 1)
    set(folder ${ARGV1})
  else()
    get_property(folder GLOBAL PROPERTY KESTROVA_LAYER_OF_${target})
    if(NOT folder)
      message(FATAL_ERROR "${target} is in no folder of cmake/Layers.cmake")
    endif()
  endif()
  kestrova_layer_root(${folder} root)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

kestrova_layer(rules TARGETS kestrova_rules)
kestrova_layer(rules/lab TARGETS kestrova_sim USES rules)
kestrova_layer(engine TARGETS engine)
kestrova_layer(app TARGETS kestrova_app USES engine rules)
kestrova_layer(bridge TARGETS kestrova_bridge USES app)
kestrova_layer(core TARGETS kestrova_core USES bridge)
kestrova_layer(ui TARGETS kestrova_ui USES core)
kestrova_layer(online TARGETS kestrova_online USES ui)
kestrova_layer(lobby TARGETS kestrova_lobby USES ui)
kestrova_layer(goods TARGETS kestrova_goods USES ui)
kestrova_layer(platform/desktop TARGETS kestrova_desktop USES bridge)
kestrova_layer(apps/game TARGETS kestrova_wiring kestrova USES online lobby goods platform/desktop)
kestrova_layer(apps/web TARGETS kestrova-web USES apps/game platform/desktop)
kestrova_layer(apps/libkestrova TARGETS kestrova_jni USES apps/game)
kestrova_layer(apps/demo TARGETS kestrova-demo USES engine)
kestrova_layer(server TARGETS kestrova_service_lib kestrova_service_bands kestrova-service USES rules/lab)
kestrova_layer(tools/assetgen TARGETS kestrova-assetgen)
kestrova_layer(tools/browser TARGETS kestrova_chromium)
kestrova_layer(tools/scenepreview TARGETS kestrova-scenepreview USES engine)
kestrova_layer(tools/kestrova-sim TARGETS kestrova_sim_plot kestrova-sim USES rules/lab server)
kestrova_layer(tests/support TARGETS testsupport USES apps/game server)
kestrova_layer(fuzz TARGETS fuzz_screen_host USES apps/game server tests/support)
kestrova_layer(bench USES apps/game server tools/browser)
kestrova_layer(tests USES apps/game apps/libkestrova apps/demo server tools/assetgen tools/scenepreview tools/kestrova-sim tests/support tools/browser)

kestrova_layer_roots()
