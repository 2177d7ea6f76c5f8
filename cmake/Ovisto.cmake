# Layering
# ========
# Every folder of src/ is built into libraries by ovisto_library():
#
#   ovisto_<folder>_core  everything in the folder that needs no widget: parsers, file
#                         formats, models, geometry, the store, protocols. It never sees
#                         Qt Widgets: neither its libraries nor its include path, and a
#                         widget header included there stops the build.
#   ovisto_<folder>       the widgets named in the folder's WIDGETS list (by base name),
#                         thin shells that link the core and Qt6::Widgets.
#
# A file not named in WIDGETS lands in the core, so a new class is widget-free unless
# its folder says otherwise. A folder without widgets passes no WIDGETS and is one
# widget-free library, ovisto_<folder>; it links the cores of the folders below it:
#
#   src/net:     ovisto_library(ovisto_net DEPS ovisto_common_core Qt6::Network)
#   src/server:  ovisto_library(ovisto_server DEPS ovisto_net ovisto_common_core Qt6::Network)
#
# and the widget libraries above link it like any core:
#
#   ovisto_library(ovisto_viewer WIDGETS ... CORE_DEPS ovisto_net ... DEPS ...)
#
# Tests pick their libraries the same way (tests/CMakeLists.txt): a test of
# widget-free classes links the cores only.
# Libraries link only downwards. OVISTO_LAYERS lists, for each folder, the folders its
# libraries may link directly; ovisto_check_layering() stops the configure step when a
# library links anything else, or when a widget-free library reaches Qt6::Widgets.
set(OVISTO_LAYERS
    "common:"
    "net:common"
    "ffmpeg:"
    "rtsp:common"
    "feed:rtsp net common"
    "keyring:common"
    "display:common"
    "camlist:common"
    "record:alerts feed rtsp net common"
    "alerts:feed net common"
    "viewer:feed alerts display camlist net common"
    "directory:camlist net common"
    "wall:viewer feed alerts camlist net common"
    "server:camlist net common"
    "app:wall directory viewer record alerts feed display camlist net keyring common")

set(OVISTO_WIDGET_FREE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/widget-free)

# ovisto_library(ovisto_<folder> [WIDGETS base names...] [CORE_DEPS libs...] [DEPS libs...])
#   WIDGETS    base names of the folder's widget files (Foo for Foo.h and Foo.cpp)
#   CORE_DEPS  what the core links (only other widget-free libraries and Qt modules)
#   DEPS       what the widget library links besides its core and Qt6::Widgets; without
#              WIDGETS, what the one widget-free library links
function(ovisto_library name)
  cmake_parse_arguments(ARG "" "" "WIDGETS;CORE_DEPS;DEPS" ${ARGN})
  string(REGEX REPLACE "^ovisto_" "" folder ${name})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)

  set(core_srcs)
  set(widget_srcs)
  foreach(src ${srcs})
    get_filename_component(base ${src} NAME_WE)
    if(base IN_LIST ARG_WIDGETS)
      list(APPEND widget_srcs ${src})
    else()
      list(APPEND core_srcs ${src})
    endif()
  endforeach()
  foreach(base ${ARG_WIDGETS})
    if(NOT widget_srcs MATCHES "/${base}\\.")
      message(FATAL_ERROR "${name}: WIDGETS names ${base}, which has no file in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()

  if(NOT ARG_WIDGETS)
    _ovisto_widget_free_library(${name} ${folder} "${core_srcs}" "${ARG_DEPS}")
    return()
  endif()

  _ovisto_widget_free_library(${name}_core ${folder} "${core_srcs}" "${ARG_CORE_DEPS}")
  add_library(${name} STATIC ${widget_srcs})
  target_link_libraries(${name} PUBLIC ${name}_core ${ARG_DEPS} Qt6::Widgets)
  set_target_properties(${name} PROPERTIES OVISTO_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY OVISTO_LIBRARIES ${name})
  if(name STREQUAL "ovisto_common")
    _ovisto_widget_probe(${name} QWidget "widget")
  endif()
endfunction()

function(_ovisto_widget_free_library target folder srcs deps)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # Searched before Qt's own folders (-I before -isystem): see qtwidgetsglobal.h there.
  target_include_directories(${target} BEFORE PRIVATE ${OVISTO_WIDGET_FREE_INCLUDE})
  target_link_libraries(${target} PUBLIC ${deps})
  set_target_properties(${target} PROPERTIES OVISTO_FOLDER ${folder} OVISTO_WIDGET_FREE ON)
  set_property(GLOBAL APPEND PROPERTY OVISTO_LIBRARIES ${target})

  # A header without a .cpp of its own is compiled alone too, so it is held to the
  # same rule (and shown to include what it uses).
  foreach(src ${srcs})
    get_filename_component(ext ${src} LAST_EXT)
    string(REGEX REPLACE "\\.h$" ".cpp" impl ${src})
    if(ext STREQUAL ".h" AND NOT impl IN_LIST srcs)
      get_filename_component(base ${src} NAME_WE)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/header_only/${base}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${folder}/${base}.h\"\n")
      target_sources(${target} PRIVATE ${unit})
    endif()
  endforeach()

  _ovisto_widget_probe(${target} QWidget "widget-free")
  _ovisto_widget_probe(${target} QtWidgets/QPushButton "widget-free")
endfunction()

# A test that compiles one include of `header` with the flags of `target`'s own sources.
# In widget-free libraries it must fail; in ovisto_common (the control, showing that the
# probe itself builds) it must succeed.
function(_ovisto_widget_probe target header kind)
  string(MAKE_C_IDENTIFIER ${header} id)
  set(probe ${target}_probe_${id})
  set(OVISTO_PROBE_HEADER ${header})
  configure_file(${OVISTO_WIDGET_FREE_INCLUDE}/probe.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/probes/${probe}.cpp @ONLY)
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_BINARY_DIR}/probes/${probe}.cpp)
  target_link_libraries(${probe} PRIVATE ${target})
  set_target_properties(${probe} PROPERTIES AUTOMOC OFF)
  if(kind STREQUAL "widget-free")
    target_include_directories(${probe} BEFORE PRIVATE ${OVISTO_WIDGET_FREE_INCLUDE})
    target_compile_options(${probe} PRIVATE -Wfatal-errors)
  endif()
  set(test layering.${target}.${id})
  add_test(NAME ${test}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${probe})
  # Builds in one tree must not overlap.
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK build-tree)
  if(kind STREQUAL "widget-free")
    set_tests_properties(${test} PROPERTIES
      PASS_REGULAR_EXPRESSION "widget-free code includes a Qt Widgets header|QWidget: No such file")
  endif()
endfunction()

function(_ovisto_link_closure target out)
  set(seen ${${out}})
  if(target IN_LIST seen OR target MATCHES "^\\$<" OR NOT TARGET ${target})
    return()
  endif()
  list(APPEND seen ${target})
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    list(APPEND seen ${aliased})
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  foreach(lib ${libs})
    _ovisto_link_closure(${lib} seen)
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Run once, after every library is defined.
function(ovisto_check_layering)
  get_property(libraries GLOBAL PROPERTY OVISTO_LIBRARIES)
  foreach(lib ${libraries})
    get_target_property(folder ${lib} OVISTO_FOLDER)
    set(allowed)
    foreach(layer ${OVISTO_LAYERS})
      if(layer MATCHES "^${folder}:(.*)$")
        string(REPLACE " " ";" allowed "${CMAKE_MATCH_1}")
        set(known ON)
      endif()
    endforeach()
    if(NOT known)
      message(FATAL_ERROR "${lib}: folder ${folder} has no line in OVISTO_LAYERS (cmake/Ovisto.cmake)")
    endif()
    get_target_property(direct ${lib} LINK_LIBRARIES)
    foreach(dep ${direct})
      if(TARGET ${dep})
        get_target_property(dep_folder ${dep} OVISTO_FOLDER)
        if(dep_folder AND NOT dep_folder STREQUAL folder AND NOT dep_folder IN_LIST allowed)
          message(FATAL_ERROR "${lib} links ${dep}, but ${folder} may only link: ${allowed} "
                              "(OVISTO_LAYERS in cmake/Ovisto.cmake)")
        endif()
      endif()
    endforeach()
    get_target_property(widget_free ${lib} OVISTO_WIDGET_FREE)
    if(widget_free)
      set(closure)
      _ovisto_link_closure(${lib} closure)
      if(Qt6::Widgets IN_LIST closure OR Qt::Widgets IN_LIST closure)
        message(FATAL_ERROR "${lib} is widget-free but reaches Qt6::Widgets through: ${closure}; "
                            "link the folders' ovisto_<folder>_core libraries instead")
      endif()
    endif()
    unset(known)
  endforeach()
endfunction()

# Every tst_*.cpp in a test folder is one test executable.
#   ONLY tst_a tst_b  just these; a later call for the folder takes the rest
#   DEPS              what they link besides the test support
function(ovisto_tests folder)
  cmake_parse_arguments(ARG "" "" "ONLY;DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tst_*.cpp)
  foreach(name ${ARG_ONLY})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${name}.cpp)
      message(FATAL_ERROR "ovisto_tests(${folder}): no ${folder}/${name}.cpp")
    endif()
  endforeach()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    if(TARGET ${target} OR (ARG_ONLY AND NOT base IN_LIST ARG_ONLY))
      continue()
    endif()
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    target_link_libraries(${target} PRIVATE ovisto_testsupport ${ARG_DEPS} Qt6::Test)
    add_test(NAME ${folder}.${base} COMMAND ${target})
    set(home ${CMAKE_BINARY_DIR}/tests/home/${target})
    set_tests_properties(${folder}.${base} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OVISTO_HOME=${home};OVISTO_TEST_SOURCE=${PROJECT_SOURCE_DIR}/tests"
      TIMEOUT 120)
  endforeach()
endfunction()
