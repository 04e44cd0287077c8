#[=======================================================================[.rst:
datatoolsHelpers
----------------

Run ``mkarray`` and ``resstamp`` as steps of a build.

Both functions run the tool through ``datatools-run.cmake``, which takes the
tools' own report of success (exit status 1 and nothing printed) and fails the
step otherwise, with one English line that names the tool, the input, the
output and the reason, followed by the tool's message. A failed step removes
its output, so the next build runs it again.

The programs are the imported targets ``datatools::mkarray`` and
``datatools::resstamp`` (from ``find_package(datatools)``) or the targets of
the same names built by a datatools source tree added with
``add_subdirectory``. A cross build needs programs that run on the build
machine: set ``datatools_DIR`` to the ``lib/cmake/datatools`` folder of a host
install, or to a host build folder, before ``find_package(datatools)``.

.. command:: mkarray_add_array

  Embed the bytes of a file in a target::

    mkarray_add_array(<target> NAME <c-name> INPUT <file>)

  At build time ``mkarray`` writes the bytes of ``INPUT`` (at most 65535) as
  the C definition ``char <c-name>[<size>]={...};``, which is compiled as C
  into ``<target>``. The step runs again when ``INPUT``, the program or these
  scripts change. ``<target>`` gets an include folder in which::

    #include "<c-name>.h"

  declares the array with its size for C and C++ (``extern "C"`` in C++), so
  that ``sizeof(<c-name>)`` is the number of bytes in both languages.

  ``NAME``
    A C identifier: the array's name and the header's base name.

  ``INPUT``
    The file to embed; a relative path is taken from the current source
    folder. It may be the ``OUTPUT`` of :command:`resstamp_add_resource`.

  The C language must be enabled (``project(... LANGUAGES C CXX)``). The
  generated files live under ``${CMAKE_CURRENT_BINARY_DIR}/datatools/<target>``.

.. command:: resstamp_add_resource

  Stamp a file with a resource header before a target builds::

    resstamp_add_resource(<target> INPUT <file> OUTPUT <file> TYPE <type> ID <id>)

  At build time ``resstamp`` writes ``OUTPUT``: an 8-byte header (``FR``, the
  two bytes of ``TYPE``, the length in 16-byte units and the low 16 bits of
  ``ID``) followed by the bytes of ``INPUT``. The step runs before
  ``<target>`` builds and again when ``INPUT``, the program or these scripts
  change. A relative ``INPUT`` is taken from the current source folder, a
  relative ``OUTPUT`` from the current binary folder.

Example::

  find_package(datatools CONFIG REQUIRED)
  add_executable(viewer main.cpp)
  mkarray_add_array(viewer NAME logo INPUT assets/logo.png)
#]=======================================================================]

include_guard(GLOBAL)

# The program of datatools::<tool>, and what a custom command depends on to
# run again when it changes: the target itself when it is built here (which
# also orders the build), its file when it is imported.
function(_datatools_program tool out_program out_dependency)
  if(NOT TARGET datatools::${tool})
    message(FATAL_ERROR "datatools::${tool} is not defined: call find_package(datatools) "
                        "or add the datatools source folder with add_subdirectory first.")
  endif()
  get_target_property(built datatools::${tool} ALIASED_TARGET)
  if(built)
    if(CMAKE_CROSSCOMPILING)
      message(FATAL_ERROR "${tool} built in this cross build cannot run on the build machine. Take the "
                          "build machine's tools instead: find_package(datatools CONFIG REQUIRED) with "
                          "datatools_DIR set to a host install (lib/cmake/datatools) or a host build folder.")
    endif()
    set(${out_dependency} ${built} PARENT_SCOPE)
  else()
    set(${out_dependency} "$<TARGET_FILE:datatools::${tool}>" PARENT_SCOPE)
  endif()
  set(${out_program} "$<TARGET_FILE:datatools::${tool}>" PARENT_SCOPE)
endfunction()

# An input made by another step of this build (a stamped resource, say) is a
# fixed dependency, which orders the steps. Any other input is listed in the
# step's depfile only: when it is missing the step still runs and its failure
# names the input, where a fixed dependency would stop the build tool with a
# message of its own.
function(_datatools_generated_input input out_dependency)
  get_property(generated_files GLOBAL PROPERTY _datatools_generated_files)
  get_source_file_property(generated "${input}" GENERATED)
  if(input IN_LIST generated_files OR generated)
    set(${out_dependency} "${input}" PARENT_SCOPE)
  else()
    set(${out_dependency} "" PARENT_SCOPE)
  endif()
endfunction()

# The runner's depfile options for a step whose first output is output, and
# in depfile_policy the setting of CMP0116 for its custom command. Ninja reads
# the depfile as the runner writes it, naming the output as build.ninja does
# (relative to the top build folder), so no second process per step rewrites
# it; other generators get absolute paths and CMake's own rewriting.
function(_datatools_depfile_options output depfile out_options)
  if(CMAKE_GENERATOR STREQUAL "Ninja")
    cmake_path(RELATIVE_PATH output BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE named_output)
    set(depfile_policy OLD PARENT_SCOPE)
  else()
    set(named_output "${output}")
    set(depfile_policy NEW PARENT_SCOPE)
  endif()
  set(${out_options} "-DDATATOOLS_DEPFILE=${depfile}" "-DDATATOOLS_DEPFILE_TARGET=${named_output}" PARENT_SCOPE)
endfunction()

# Stops with a message naming the helper when its arguments, parsed by the
# caller into arg_<keyword>, hold an unknown word or lack a required keyword,
# or when target is not a target.
function(_datatools_check_arguments helper target required)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${helper}: ${target} is not a target")
  endif()
  foreach(keyword IN LISTS required)
    if(NOT DEFINED arg_${keyword})
      message(FATAL_ERROR "${helper}: ${keyword} is required")
    endif()
  endforeach()
endfunction()

function(mkarray_add_array target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;INPUT" "")
  _datatools_check_arguments(mkarray_add_array "${target}" "NAME;INPUT")
  if(NOT arg_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "mkarray_add_array: NAME '${arg_NAME}' is not a C identifier")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "mkarray_add_array: the C language is not enabled. The array is compiled as C: "
                        "add C to project(... LANGUAGES C CXX) or call enable_language(C).")
  endif()
  get_property(names TARGET ${target} PROPERTY _datatools_array_names)
  if(arg_NAME IN_LIST names)
    message(FATAL_ERROR "mkarray_add_array: ${target} already has an array named ${arg_NAME}")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY _datatools_array_names ${arg_NAME})

  cmake_path(ABSOLUTE_PATH arg_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE input)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/datatools/${target}")
  set(definition "${folder}/${arg_NAME}.c")
  set(header "${folder}/include/${arg_NAME}.h")
  set(runner "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/datatools-run.cmake")
  _datatools_program(mkarray program program_dependency)
  _datatools_generated_input("${input}" generated_input)

  _datatools_depfile_options("${definition}" "${folder}/${arg_NAME}.d" depfile_options)
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 ${depfile_policy})
  add_custom_command(
    OUTPUT "${definition}" "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DDATATOOLS_ARRAY_HEADER=${header}" ${depfile_options}
            -P "${runner}" -- mkarray "${program}" "${input}" "${definition}" "${arg_NAME}"
    DEPENDS ${generated_input} ${program_dependency} "${runner}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    DEPFILE "${folder}/${arg_NAME}.d"
    COMMENT "Embedding ${arg_INPUT} as ${arg_NAME}"
    VERBATIM)
  cmake_policy(POP)

  target_sources(${target} PRIVATE "${definition}" "${header}")
  # The definition is generated: values above 127 in char draw narrowing
  # warnings that say nothing about the consumer's code.
  set_source_files_properties("${definition}" PROPERTIES
    LANGUAGE C
    COMPILE_OPTIONS "$<IF:$<C_COMPILER_ID:MSVC>,/w,-w>")
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${folder}/include>")
endfunction()

function(resstamp_add_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INPUT;OUTPUT;TYPE;ID" "")
  _datatools_check_arguments(resstamp_add_resource "${target}" "INPUT;OUTPUT;TYPE;ID")

  cmake_path(ABSOLUTE_PATH arg_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE input)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE OUTPUT_VARIABLE output)
  cmake_path(GET output PARENT_PATH folder)
  set(runner "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/datatools-run.cmake")
  _datatools_program(resstamp program program_dependency)
  _datatools_generated_input("${input}" generated_input)

  _datatools_depfile_options("${output}" "${output}.d" depfile_options)
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 ${depfile_policy})
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" ${depfile_options}
            -P "${runner}" -- resstamp "${program}" "${input}" "${output}" "${arg_TYPE}" "${arg_ID}"
    DEPENDS ${generated_input} ${program_dependency} "${runner}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    DEPFILE "${output}.d"
    COMMENT "Stamping ${arg_INPUT} as resource ${arg_OUTPUT}"
    VERBATIM)
  cmake_policy(POP)
  set_property(GLOBAL APPEND PROPERTY _datatools_generated_files "${output}")

  # Listed as a source that is never compiled, so the step runs before the target builds.
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES HEADER_FILE_ONLY TRUE)
endfunction()
