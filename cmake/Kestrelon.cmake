# Helpers that give every folder the same shape: a room of the platform or a
# static library of the system's code made of the folder's sources
# (sub-folders included, tests/ excluded), and one GoogleTest executable of
# its tests/ folder. Later work only adds files.

# kestrelon_layout_room([<folder>])
# Records the folder (default: the current one) as a room of the layering
# table in tests/layout/LayoutRules.cpp. kestrelon_room and
# kestrelon_library record their own; the layout tests check that the rooms
# recorded are exactly the table's rows, so that neither drifts.
function(kestrelon_layout_room)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 0)
    get_filename_component(folder ${ARGV0} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH room ${PROJECT_SOURCE_DIR} ${folder})
  set_property(GLOBAL APPEND PROPERTY KESTRELON_LAYOUT_ROOMS ${room})
endfunction()

# kestrelon_write_layout_rooms(<file>): the rooms recorded, one a line in
# name order, for the layout tests; called once every folder is added.
function(kestrelon_write_layout_rooms file)
  get_property(rooms GLOBAL PROPERTY KESTRELON_LAYOUT_ROOMS)
  list(SORT rooms)
  list(JOIN rooms "\n" text)
  file(GENERATE OUTPUT ${file} CONTENT "${text}\n")
endfunction()

# kestrelon_write_program_list(<file>): the programs the build makes, one
# path a line: every executable target of the tree built by default but the
# benchmarks, for the check that each carries the sanitizers' defaults;
# called once every folder is added.
function(kestrelon_write_program_list file)
  set(programs)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
      if(type STREQUAL "EXECUTABLE" AND NOT excluded AND NOT target MATCHES "^bench_")
        list(APPEND programs "$<TARGET_FILE:${target}>")
      endif()
    endforeach()
  endwhile()
  list(JOIN programs "\n" text)
  file(GENERATE OUTPUT ${file} CONTENT "${text}\n")
endfunction()

# kestrelon_library(<target> [DEPS <targets...>] [EXCLUDE <regex>])
# The system's code: a static library of the folder's sources, one room of
# the layering table (an interface library while the room has no sources).
function(kestrelon_library target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  kestrelon_layout_room()
  kestrelon_sources(sources "${ARG_EXCLUDE}")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# kestrelon_sources(<var> <exclude-regex>): the folder's .cpp and .c files,
# sub-folders included, tests/ and the sub-folders with a CMakeLists.txt of
# their own (rooms of their own, such as Win32/Sb/Audio) excluded.
function(kestrelon_sources var exclude)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(lists ${nested})
    get_filename_component(folder ${lists} DIRECTORY)
    string(LENGTH "${folder}/" length)
    foreach(source ${sources})
      string(SUBSTRING "${source}" 0 ${length} head)
      if(head STREQUAL "${folder}/")
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  if(exclude)
    list(FILTER sources EXCLUDE REGEX "${exclude}")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# kestrelon_room(<target> [ROOMS <rooms...>] [PACKAGES <packages...>]
#                [PUBLIC_PACKAGES <packages...>] [EXCLUDE <regex>] [NOT_IN_RUNTIME])
# One room of the platform: an object library of the folder's sources,
# compiled against the rooms below it (ROOMS) and the third-party packages
# it alone uses (PACKAGES, private to the room; PUBLIC_PACKAGES reach the
# rooms that name this one). Unless NOT_IN_RUNTIME is given, its objects are
# linked into the one platform runtime library, kestrelon_platform.
function(kestrelon_room target)
  cmake_parse_arguments(ARG "NOT_IN_RUNTIME" "EXCLUDE" "ROOMS;PACKAGES;PUBLIC_PACKAGES" ${ARGN})
  kestrelon_layout_room()
  kestrelon_sources(sources "${ARG_EXCLUDE}")
  if(NOT sources)
    # An empty room (its headers only, or a place for later work).
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_ROOMS} ${ARG_PUBLIC_PACKAGES})
    return()
  endif()
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_ROOMS} ${ARG_PUBLIC_PACKAGES} Threads::Threads
                                  PRIVATE ${ARG_PACKAGES})
  if(NOT ARG_NOT_IN_RUNTIME)
    set_property(GLOBAL APPEND PROPERTY KESTRELON_RUNTIME_ROOMS ${target})
  endif()
endfunction()

# kestrelon_tests(<target> LABEL <label> DEPS <targets...> [DIR <dir>]
#                 [ELSEWHERE <label> <gtest filter>])
# A test command run as a new user of its own (home, registry, temporary
# and runtime folders made afresh and removed after it), so that two runs
# of one build never share a lock or a file: put before the COMMAND.
set(KESTRELON_OWN_USER bash ${PROJECT_SOURCE_DIR}/tests/support/OwnUser.sh)

# One executable of every .cpp in DIR (default tests/), each test suite
# registered with CTest under LABEL as one test; with ELSEWHERE, the suites
# the filter names (whole suites) go under that other label instead (a test
# that needs a neighbouring room built while it checks one of them).
function(kestrelon_tests target)
  cmake_parse_arguments(ARG "" "LABEL;DIR" "DEPS;ELSEWHERE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  kestrelon_test_program_options(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} kestrelon_test_support GTest::gtest GTest::gmock)
  if(ARG_ELSEWHERE)
    list(GET ARG_ELSEWHERE 0 other_label)
    list(GET ARG_ELSEWHERE 1 other_filter)
    kestrelon_discover_suites(${target} LABEL ${ARG_LABEL} FILTER "-${other_filter}")
    kestrelon_discover_suites(${target} LABEL ${other_label} FILTER "${other_filter}")
  else()
    kestrelon_discover_suites(${target} LABEL ${ARG_LABEL})
  endif()
endfunction()

# kestrelon_discover_suites(<target> LABEL <label> [FILTER <gtest filter>])
# Registers each test suite of the GoogleTest program <target> (its tests
# the filter lets through) as one ctest test, "<short>.<suite>" with <short>
# the program's name without "kestrelon_" and "_tests", which runs the
# suite's tests in one process. The tests are listed when ctest starts and
# the program (or the listing's script, cmake/SuiteDiscovery.cmake) is newer
# than the last listing.
function(kestrelon_discover_suites target)
  cmake_parse_arguments(ARG "" "LABEL;FILTER" "" ${ARGN})
  string(REGEX REPLACE "^kestrelon_" "" short ${target})
  string(REGEX REPLACE "_tests$" "" short ${short})
  string(MAKE_C_IDENTIFIER "${ARG_LABEL}" tag)
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_${tag}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_${tag}_include.cmake")
  file(GENERATE OUTPUT "${include}" CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(listed [==[${listed}]==])
if(NOT EXISTS \"\${listed}\" OR \"\${program}\" IS_NEWER_THAN \"\${listed}\"
   OR [==[${PROJECT_SOURCE_DIR}/cmake/SuiteDiscovery.cmake]==] IS_NEWER_THAN \"\${listed}\")
  include([==[${PROJECT_SOURCE_DIR}/cmake/SuiteDiscovery.cmake]==])
  kestrelon_write_suite_tests(\"\${program}\" \"\${listed}\" [==[${short}]==] [==[${ARG_LABEL}]==] [==[${ARG_FILTER}]==])
endif()
if(EXISTS \"\${listed}\")
  include(\"\${listed}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

include(GoogleTest)

# kestrelon_test_program_options(<target>)
# A test program's own code is optimised lightly: most of a test's build
# time goes to the optimiser, and what its time runs through is the code
# under test, which the libraries it links keep at the build's level.
function(kestrelon_test_program_options target)
  kestrelon_test_compile_options(${target})
  # Every test source reads GoogleTest and much of the standard library
  # before its own lines: parsed once for all the test programs (their
  # options are the same), they spare about two seconds of each source's
  # compile.
  if(NOT TARGET kestrelon_test_pch)
    set(stub ${CMAKE_BINARY_DIR}/kestrelon_test_pch.cpp)
    file(WRITE ${stub} "int main() { return 0; }\n")
    add_executable(kestrelon_test_pch EXCLUDE_FROM_ALL ${stub})
    kestrelon_test_compile_options(kestrelon_test_pch)
    target_link_libraries(kestrelon_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(kestrelon_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstring> <filesystem> <fstream> <functional>
      <map> <memory> <mutex> <set> <sstream> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM kestrelon_test_pch)
endfunction()

# kestrelon_test_compile_options(<target>)
# The options every test program compiles with (and so its precompiled
# header, which a program can use only under the same options).
function(kestrelon_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  # At that level g++ 12 reports false overflows in std::vector's insert of
  # a byte range (GCC bug 107852) and false bounds in std::string's copies
  # (GCC bug 105329); the warnings say nothing about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-array-bounds)
  endif()
endfunction()

# kestrelon_resource_module(<target> [SOURCE_DIR <dir>] [SOURCES <files...>]
#                           [GENERATED <sources...>] OUTPUT <file>)
# Compiles the resource sources (*.krc, in name order) of SOURCE_DIR, then
# the single SOURCES (sources that several modules share), then the
# GENERATED sources (outputs of custom commands of the same folder, such as
# kestrelon_skin_art's) with the resource compiler into the module file
# OUTPUT, again whenever one of them or a file under SOURCE_DIR changes. See
# Resources/README.md.
function(kestrelon_resource_module target)
  cmake_parse_arguments(ARG "" "SOURCE_DIR;OUTPUT" "SOURCES;GENERATED" ${ARGN})
  set(sources)
  set(inputs)
  if(ARG_SOURCE_DIR)
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*.krc)
    list(SORT sources)
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*)
  endif()
  list(APPEND sources ${ARG_SOURCES})
  list(APPEND inputs ${ARG_SOURCES})
  get_filename_component(folder ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND kestrelon_rescomp -o ${ARG_OUTPUT} ${sources} ${ARG_GENERATED}
    DEPENDS kestrelon_rescomp ${inputs} ${ARG_GENERATED}
    COMMENT "Compiling resource module ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()

# kestrelon_skin_art(<var> TABLE <table> OUTPUT_DIR <dir>)
# Runs the skin art generator on one of its tables ("program", "fixtures"),
# which draws the table's bitmaps into OUTPUT_DIR with a resource source
# naming them, <dir>/<table>.krc; sets <var> to that source, for the
# GENERATED sources of kestrelon_resource_module in the same folder. It runs
# again whenever the generator (and so any table) changes.
function(kestrelon_skin_art var)
  cmake_parse_arguments(ARG "" "TABLE;OUTPUT_DIR" "" ${ARGN})
  set(source ${ARG_OUTPUT_DIR}/${ARG_TABLE}.krc)
  add_custom_command(OUTPUT ${source}
    COMMAND kestrelon_skinart_generator --table ${ARG_TABLE} -o ${ARG_OUTPUT_DIR}
    DEPENDS kestrelon_skinart_generator
    COMMENT "Drawing the skin art of the ${ARG_TABLE} table"
    VERBATIM)
  set(${var} ${source} PARENT_SCOPE)
endfunction()

# Modules loaded at run time export only the four COM server entry points;
# everything else (their copy of the DirectShow base classes above all)
# stays local, so that a module never binds to another module's copies of
# the same classes. The platform itself comes from the one runtime library
# every module shares. A module is never unmapped once loaded (-z nodelete):
# FreeLibrary forgets it, but its code stays valid for threads and exit
# handlers.
set(KESTRELON_MODULE_EXPORTS ${CMAKE_BINARY_DIR}/kestrelon-module-exports.map)
file(WRITE ${KESTRELON_MODULE_EXPORTS}
  "{ global: DllGetClassObject; DllCanUnloadNow; DllRegisterServer; DllUnregisterServer; local: *; };\n")

# kestrelon_module_exports(<target>): the export rules above for a MODULE.
function(kestrelon_module_exports target)
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${KESTRELON_MODULE_EXPORTS}" "LINKER:-z,defs" "LINKER:-z,nodelete")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KESTRELON_MODULE_EXPORTS})
endfunction()

# kestrelon_plugin(<target> [NO_REGISTER] [RESOURCES <dir>] <sources...>)
# A DirectShow plug-in: a shared MODULE in build/bin with its own copy of
# the DirectShow base classes, whose DllGetClassObject and DllCanUnloadNow
# come from the base classes' module entry (over the module's g_Templates)
# and whose DllRegisterServer and DllUnregisterServer the module defines.
# With RESOURCES, the resource sources (*.krc, in name order) of <dir>
# compile into the module's own resource module, <target>.kres beside the
# shared library, which FindResource, LoadString and the dialog calls read
# through the library's module handle (see Resources/README.md).
# After each build it is registered with regsvr into the build tree's
# registry (${CMAKE_BINARY_DIR}/registry), unless NO_REGISTER is given (test
# fixtures register themselves into their test's registry).
function(kestrelon_plugin target)
  cmake_parse_arguments(ARG "NO_REGISTER" "RESOURCES" "" ${ARGN})
  add_library(${target} MODULE ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${target} PRIVATE kestrelon_dshow_baseclasses kestrelon_dshow_module_entry kestrelon_platform)
  kestrelon_module_exports(${target})
  kestrelon_check_module_needs(${target})
  if(ARG_RESOURCES)
    # Compiled after every link, wherever the library lands; a changed
    # resource file relinks the library, so the module follows it.
    file(GLOB resource_sources CONFIGURE_DEPENDS ${ARG_RESOURCES}/*.krc)
    list(SORT resource_sources)
    file(GLOB_RECURSE resource_inputs CONFIGURE_DEPENDS ${ARG_RESOURCES}/*)
    add_dependencies(${target} kestrelon_rescomp)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${resource_inputs})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND $<TARGET_FILE:kestrelon_rescomp>
              -o $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.kres ${resource_sources}
      COMMENT "Compiling the resource module of ${target}"
      VERBATIM)
  endif()
  if(NOT ARG_NO_REGISTER)
    add_dependencies(${target} regsvr)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E env KESTRELON_REGISTRY_DIR=${CMAKE_BINARY_DIR}/registry
              $<TARGET_FILE:regsvr> -s $<TARGET_FILE:${target}>
      COMMENT "Registering ${target} in the build tree's registry"
      VERBATIM)
  endif()
endfunction()

# kestrelon_check_module_needs(<target>): a test (label layout) that the
# module's own NEEDED entries name the platform runtime and no third-party
# library of the runtime's.
function(kestrelon_check_module_needs target)
  add_test(NAME layout.module_needs.${target}
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DMODULE=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckModuleNeeds.cmake)
  set_tests_properties(layout.module_needs.${target} PROPERTIES LABELS layout)
endfunction()
