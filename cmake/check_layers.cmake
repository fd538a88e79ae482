# cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
# Fails when a file includes what its layer may not see. The library links already keep Qt and
# libmongoc off these folders' include paths, but libcurl, OpenSSL, SQLite and JSON headers sit
# on the system's default path, so only a look at the includes themselves catches them.
#  - src/, editor/, native-surface/src/: no Qt, libmongoc/libbson, libcurl or OpenSSL; SQLite
#    only in src/data/connection_store (the one store of the application).
#  - editor/core/, editor/view_model/: the standard library, PCRE2 and their own folders only
#    (editor/view_model also sees editor/core).
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake needs -DSOURCE_DIR=<repository>")
endif()

set(forbidden_everywhere "^(Q|Qt[A-Za-z]*/|q[a-z0-9_]*\\.h$|mongoc|bson|libmongoc|libbson|curl/|openssl/)")
set(sqlite_allowed "^src/data/connection_store\\.(h|cpp)$")
# C++ standard headers are lower-case names without an extension or a folder; the C library's
# keep their ".h".
set(standard_header "^([a-z_0-9]+|(assert|ctype|errno|fenv|float|inttypes|limits|locale|math|setjmp|signal|stdarg|stddef|stdint|stdio|stdlib|string|time|uchar|wchar|wctype)\\.h)$")

set(failures)
foreach(dir src editor native-surface/src)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${dir}/*.h"
       "${SOURCE_DIR}/${dir}/*.hpp" "${SOURCE_DIR}/${dir}/*.cpp" "${SOURCE_DIR}/${dir}/*.cc")
  foreach(file IN LISTS files)
    set(plain_core FALSE)
    set(own_roots "")
    if(file MATCHES "^editor/core/")
      set(plain_core TRUE)
      set(own_roots "^editor/core/")
    elseif(file MATCHES "^editor/view_model/")
      set(plain_core TRUE)
      set(own_roots "^editor/(core|view_model)/")
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "${forbidden_everywhere}")
          list(APPEND failures "${file}: <${header}> belongs to the platform layer")
        elseif(header MATCHES "^sqlite3" AND NOT file MATCHES "${sqlite_allowed}")
          list(APPEND failures "${file}: <${header}>: SQLite is for src/data/connection_store only")
        elseif(plain_core AND NOT header MATCHES "${standard_header}" AND NOT header STREQUAL "pcre2.h")
          list(APPEND failures "${file}: <${header}>: this layer sees the standard library and PCRE2 only")
        endif()
      elseif(plain_core AND line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "${own_roots}")
          list(APPEND failures "${file}: \"${header}\" is outside this layer")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
