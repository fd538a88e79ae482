# cmake -DSOURCE_DIR=<repository> -DSCRATCH=<empty folder> -P check_layers_test.cmake
# Plants includes that break the layers, one at a time, in a scratch copy of the source folders
# and expects the layer check to refuse each one, naming the file; the copy as it is must pass,
# and so must includes the layers allow, however they are spelt.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT SCRATCH)
  message(FATAL_ERROR "check_layers_test.cmake needs -DSOURCE_DIR and -DSCRATCH")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
foreach(dir platform editor native-surface src)
  if(EXISTS "${SOURCE_DIR}/${dir}")
    file(COPY "${SOURCE_DIR}/${dir}" DESTINATION "${SCRATCH}")
  endif()
endforeach()

set(check "${SOURCE_DIR}/cmake/check_layers.cmake")
set(errors)

# Runs the check on the scratch copy with `include_line` planted as the whole of `file`.
function(check_with file include_line out_rc out_text)
  set(planted "${SCRATCH}/${file}")
  if(NOT include_line STREQUAL "")
    file(WRITE "${planted}" "${include_line}\n")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${SCRATCH}" -P "${check}"
                  RESULT_VARIABLE rc ERROR_VARIABLE text OUTPUT_VARIABLE text)
  if(NOT include_line STREQUAL "")
    file(REMOVE "${planted}")
  endif()
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

check_with("" "" rc text)
if(NOT rc EQUAL 0)
  list(APPEND errors "the unchanged copy fails the check:\n${text}")
endif()

# Each row: the file planted | its one include line. Every one must be refused.
set(refused
  # Libraries of the platform, in quotes as in angles.
  "src/workspace/planted.cpp|#include \"sqlite3.h\""
  "src/workspace/planted.cpp|#include \"curl/curl.h\""
  "editor/vexa/planted.cpp|#include \"openssl/evp.h\""
  "editor/vexa/planted.cpp|#include <openssl/evp.h>"
  "native-surface/src/planted.cpp|#include \"QWidget\""
  "editor/core/planted.cpp|#include \"nlohmann/json.hpp\""
  # The native surface reaching up into the editor or the application.
  "native-surface/src/planted.cpp|#include \"editor/vexa/editor_component.h\""
  "native-surface/src/planted.cpp|#include \"src/app_state.h\""
  "native-surface/src/planted.cpp|#include <src/app_state.h>"
  "native-surface/src/planted.cpp|#include \"editor/view_model/editor_view_model.h\""
  # A path that starts in the layer's own folder and climbs out of it.
  "editor/core/planted.cpp|#include \"editor/core/../native/ffi_bridge.h\""
  "editor/core/buffer/planted.cpp|#include \"../../native/ffi_bridge.h\""
  "editor/core/planted.cpp|#include \"../../src/app_state.h\""
  "editor/core/planted.cpp|#include \"../../../outside.h\""
  # Other layers against the direction.
  "platform/planted.cpp|#include \"editor/core/buffer/text_buffer.h\""
  "editor/core/planted.cpp|#include \"editor/view_model/editor_view_model.h\""
  "editor/core/planted.cpp|#include \"platform/runtime/runtime.h\""
  "editor/view_model/planted.cpp|#include \"native-surface/src/view.h\""
  "editor/native/planted.cpp|#include \"editor/vexa/widget.h\""
  "editor/vexa/planted.cpp|#include \"src/app_state.h\""
  # The one allowed surface include is allowed to the surface only.
  "platform/planted.cpp|#include \"editor/core/buffer/display_cells.h\""
  # The save plan sees the platform's document readers and nothing of the program around it.
  "src/save/planted.cpp|#include \"src/workspace/results.h\""
  "src/save/planted.cpp|#include \"../workspace/results.h\""
  "src/save/planted.cpp|#include \"src/app_state.h\""
  "src/save/planted.cpp|#include \"editor/core/buffer/text_buffer.h\""
  "src/save/planted.cpp|#include \"platform/ui/ui.h\""
  "src/save/planted.cpp|#include \"platform/runtime/promise.h\""
  "src/save/planted.cpp|#include \"platform/mongo/../ui/ui.h\""
  "src/save/planted.cpp|#include <QString>"
  "src/save/planted.cpp|#include <QtCore/QString>"
  "src/save/planted.cpp|#include <bson/bson.h>"
  "src/save/planted.cpp|#include <simdjson.h>"
  "src/planted.cpp|#include <simdjson.h>"
  "src/save/planted.cpp|#include <sys/mman.h>"
)
foreach(row IN LISTS refused)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  check_with("${file}" "${line}" rc text)
  if(rc EQUAL 0)
    list(APPEND errors "not refused: ${file}: ${line}")
  elseif(NOT text MATCHES "${file}: ")
    list(APPEND errors "refused without naming ${file}: ${line}:\n${text}")
  endif()
endforeach()

# Includes the layers allow, spelt in the ways the check must see through.
set(accepted
  "editor/core/buffer/planted.cpp|#include \"text_buffer.h\""
  "editor/core/buffer/planted.cpp|#include \"../cursor/selection.h\""
  "editor/view_model/planted.cpp|#include <editor/core/buffer/text_buffer.h>"
  "editor/vexa/planted.cpp|#include \"editor/vexa/../native/ffi_bridge.h\""
  "src/data/planted.cpp|#include \"platform/runtime/runtime.h\""
  "src/planted.cpp|#include <nlohmann/json.hpp>"
  "editor/core/search/planted.cpp|#include <pcre2.h>"
  "src/save/planted.cpp|#include \"values.h\""
  "src/save/planted.cpp|#include \"platform/mongo/json_limits.h\""
  "src/save/planted.cpp|#include \"text/utf8.h\""
  "src/save/planted.cpp|#include <nlohmann/json.hpp>"
  "platform/mongo/planted.cpp|#include <simdjson.h>"
  "src/workspace/planted.cpp|#include \"src/save/document_save.h\""
)
foreach(row IN LISTS accepted)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  check_with("${file}" "${line}" rc text)
  if(NOT rc EQUAL 0)
    list(APPEND errors "refused though allowed: ${file}: ${line}:\n${text}")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
if(errors)
  list(JOIN errors "\n" text)
  message(FATAL_ERROR "${text}")
endif()
