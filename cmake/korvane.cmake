# korvane_library(<target> <dir>... [SOURCES <file>...] [EXCLUDE <file or dir>...])
# A static library of every .cpp under the given folders, or of the SOURCES named (a part of a
# folder), less what EXCLUDE names: files, or folders whose every file belongs to another
# library. Folders still empty get a placeholder so the target exists from the start and later
# work only adds files.
function(korvane_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXCLUDE" ${ARGN})
  set(sources)
  if(ARG_SOURCES)
    foreach(file IN LISTS ARG_SOURCES)
      list(APPEND sources "${CMAKE_SOURCE_DIR}/${file}")
    endforeach()
  else()
    foreach(dir IN LISTS ARG_UNPARSED_ARGUMENTS)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
      list(APPEND sources ${found})
    endforeach()
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    set(excluded "${CMAKE_SOURCE_DIR}/${ex}")
    if(IS_DIRECTORY "${excluded}")
      set(kept)
      foreach(file IN LISTS sources)
        cmake_path(IS_PREFIX excluded "${file}" NORMALIZE inside)
        if(NOT inside)
          list(APPEND kept "${file}")
        endif()
      endforeach()
      set(sources ${kept})
    else()
      list(REMOVE_ITEM sources "${excluded}")
    endif()
  endforeach()
  if(NOT sources)
    set(stub "${CMAKE_BINARY_DIR}/stubs/${target}.cpp")
    file(WRITE "${stub}" "// no sources yet\n")
    set(sources "${stub}")
  endif()
  add_library(${target} STATIC ${sources})
  # Includes are written from the repository root ("editor/core/..."), but a library sees only
  # its own folders and those of the libraries it links: each gets a root of its own in the build
  # tree holding links to its folders, so an include that skips a layer does not build.
  set(root "${CMAKE_BINARY_DIR}/include_roots/${target}")
  foreach(dir IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(parent "${root}/${dir}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${dir}" "${root}/${dir}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# korvane_layer_check(<dir>...)
# Checks the includes of every source under the folders against the layers (cmake/check_layers
# .cmake says which): as part of the default build and as a test.
function(korvane_layer_check)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.h"
         "${CMAKE_SOURCE_DIR}/${dir}/*.hpp" "${CMAKE_SOURCE_DIR}/${dir}/*.cpp"
         "${CMAKE_SOURCE_DIR}/${dir}/*.cc")
    list(APPEND files ${found})
  endforeach()
  set(command ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -P "${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake")
  set(stamp "${CMAKE_BINARY_DIR}/layer_check.stamp")
  add_custom_command(OUTPUT "${stamp}" COMMAND ${command} COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${files} "${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake"
    COMMENT "Checking the includes against the layers" VERBATIM)
  add_custom_target(korvane_layer_check ALL DEPENDS "${stamp}")
  if(KORVANE_TESTS)
    add_test(NAME LayerCheck COMMAND ${command})
  endif()
endfunction()

# korvane_tests(<target> <test dir> LIBS <lib>... [EXCLUDE <file>...] [QT_MAIN]
#               [ENV <var=value>...])
# One GoogleTest program of every *_test.cpp under the folder but those EXCLUDE names (absolute
# paths: another program's tests); QT_MAIN gives it the main that creates the QApplication.
function(korvane_tests target dir)
  cmake_parse_arguments(ARG "QT_MAIN" "" "LIBS;ENV;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp")
  if(ARG_EXCLUDE AND sources)
    list(REMOVE_ITEM sources ${ARG_EXCLUDE})
  endif()
  if(NOT sources)
    return()
  endif()
  file(GLOB_RECURSE support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_support.cpp")
  add_executable(${target} ${sources} ${support})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(ARG_QT_MAIN)
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/support/qt_main.cpp")
    # That main creates the QApplication itself.
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
  endif()
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${ARG_ENV}")
endfunction()
