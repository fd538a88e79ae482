# cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
# Fails when a file includes what its layer may not see. The library links already keep Qt and
# libmongoc off most folders' include paths, but libcurl, libgcrypt, SQLite and JSON headers sit on
# the system's default path, and one library's include root holds every project folder, so only
# a look at the includes themselves catches a wrong one. Quoted and angled includes are read
# alike: a name is first a project file (next to the including file for a quoted include, then
# from the repository's root, with ".." resolved), else a header of the system or a library.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake needs -DSOURCE_DIR=<repository>")
endif()

# The layers, lowest first, and what each may include besides its own folder. This is a graph,
# not a ladder: the editor's core and view model are plain C++ and see no platform, and the
# native surface sees the platform but nothing of the editor above it.
#   text                UTF-8 reading and display cells, the standard library only
#   platform            our layers over Qt, libmongoc, libcurl, libgcrypt, SQLite, ICU, simdjson
#   editor/core         text
#   editor/view_model   editor/core, text
#   native-surface/src  platform, text
#   editor/native       native-surface/src, editor/view_model, editor/core, platform, text
#   editor/vexa         editor/native and all it sees
#   src                 every layer
#   src/save            platform/mongo (the document readers and the JSON model's, no driver, no
#                       toolkit), text
# A layer may see part of another: a folder inside it (platform/mongo).
set(layers text platform editor/core editor/view_model native-surface/src editor/native
    editor/vexa src src/save)
set(sees_text "")
set(sees_platform text)
set(sees_editor/core text)
set(sees_editor/view_model editor/core text)
set(sees_native-surface/src platform text)
set(sees_editor/native native-surface/src editor/view_model editor/core platform text)
set(sees_editor/vexa editor/native ${sees_editor/native})
set(sees_src src/save editor/vexa ${sees_editor/vexa})
set(sees_src/save platform/mongo text)

# Layers whose files see the standard library only (and the libraries granted below).
set(standard_only text editor/core editor/view_model src/save)

# Known exceptions, each "<including layer>|<included file>", to be removed with their cause.
set(allowed_exceptions "")

# Libraries above the standard library, and where each may be included.
set(platform_libraries "^(Q|Qt[A-Za-z]*/|q[a-z0-9_]*\\.h$|mongoc|bson|libmongoc|libbson|curl/|openssl/|gcrypt\\.h$|fontconfig/|unicode/)")
set(sqlite_header "^sqlite3")
set(sqlite_files "^src/data/connection_store\\.(h|cpp)$")  # the one store of the application
set(json_header "^nlohmann/")
set(json_layers platform src src/save)
# simdjson checks UTF-8 for the platform's JSON model (platform/mongo/json_model), which the
# layers above read and write through.
set(simdjson_header "^simdjson\\.h$")
set(pcre2_header "^pcre2")
set(pcre2_layers editor/core editor/view_model)
# C++ standard headers are lower-case names without an extension or a folder; the C library's
# keep their ".h".
set(standard_header "^([a-z_0-9]+|(assert|ctype|errno|fenv|float|inttypes|limits|locale|math|setjmp|signal|stdarg|stddef|stdint|stdio|stdlib|string|time|uchar|wchar|wctype)\\.h)$")

# Whether `path` is inside one of the folders listed in `folders`.
function(inside_any path folders out)
  set(found FALSE)
  foreach(folder IN LISTS ${folders})
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The layer whose folder holds `path` (relative to the repository), or "" for none; the
# innermost when layers nest (src/save inside src).
function(layer_of path out)
  set(found "")
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${layer}/")
      set(found "${layer}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(failures)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${layer}/*.h"
       "${SOURCE_DIR}/${layer}/*.hpp" "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.cc")
  foreach(file IN LISTS files)
    layer_of("${file}" own_layer)
    if(NOT own_layer STREQUAL layer)
      continue()  # a layer nested in this one checks its own files
    endif()
    get_filename_component(file_dir "${file}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(quoted TRUE)
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(quoted FALSE)
      else()
        continue()  # an include through a macro
      endif()
      set(header "${CMAKE_MATCH_1}")
      set(shown "${line}")
      string(STRIP "${shown}" shown)
      if(IS_ABSOLUTE "${header}")
        list(APPEND failures "${file}: ${shown}: includes by absolute path bypass the layers")
        continue()
      endif()

      # Which file the name means: next to the includer (quoted only), then from the root.
      set(target "")
      if(quoted)
        cmake_path(SET beside NORMALIZE "${file_dir}/${header}")
        if(beside MATCHES "^\\.\\./" OR beside STREQUAL "..")
          list(APPEND failures "${file}: ${shown}: leaves the repository")
          continue()
        endif()
        if(EXISTS "${SOURCE_DIR}/${beside}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${beside}")
          set(target "${beside}")
        endif()
      endif()
      if(target STREQUAL "")
        cmake_path(SET from_root NORMALIZE "${header}")
        if(from_root MATCHES "^\\.\\./" OR from_root STREQUAL "..")
          list(APPEND failures "${file}: ${shown}: leaves the repository")
          continue()
        endif()
        layer_of("${from_root}" named_layer)
        if(NOT named_layer STREQUAL "" OR EXISTS "${SOURCE_DIR}/${from_root}")
          set(target "${from_root}")
        endif()
      endif()

      if(NOT target STREQUAL "")
        # A project file: its layer must be this one or one this layer sees.
        layer_of("${target}" target_layer)
        inside_any("${target}" sees_${layer} seen)
        if(target_layer STREQUAL layer OR seen)
          continue()
        endif()
        if("${layer}|${target}" IN_LIST allowed_exceptions)
          continue()
        endif()
        if(target_layer STREQUAL "")
          list(APPEND failures "${file}: ${shown}: ${target} is in no layer a source may include")
        else()
          list(APPEND failures "${file}: ${shown}: ${layer} may not include ${target_layer}")
        endif()
        continue()
      endif()

      # A header of the system or a library, however it was spelt.
      cmake_path(SET name NORMALIZE "${header}")
      if(name MATCHES "${platform_libraries}")
        if(NOT layer STREQUAL "platform")
          list(APPEND failures "${file}: ${shown}: belongs to the platform layer")
        endif()
      elseif(name MATCHES "${sqlite_header}")
        if(NOT layer STREQUAL "platform" AND NOT file MATCHES "${sqlite_files}")
          list(APPEND failures "${file}: ${shown}: SQLite is for src/data/connection_store only")
        endif()
      elseif(name MATCHES "${json_header}")
        if(NOT layer IN_LIST json_layers)
          list(APPEND failures "${file}: ${shown}: the JSON library is not for ${layer}")
        endif()
      elseif(name MATCHES "${simdjson_header}")
        if(NOT layer STREQUAL "platform")
          list(APPEND failures "${file}: ${shown}: simdjson belongs to the platform layer")
        endif()
      elseif(name MATCHES "${pcre2_header}")
        if(NOT layer IN_LIST pcre2_layers)
          list(APPEND failures "${file}: ${shown}: PCRE2 is not for ${layer}")
        endif()
      elseif(layer IN_LIST standard_only AND NOT name MATCHES "${standard_header}")
        list(APPEND failures "${file}: ${shown}: ${layer} sees the standard library only")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
