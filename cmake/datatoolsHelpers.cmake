#[=======================================================================[.rst:
datatoolsHelpers
----------------

Run ``mkarray`` and ``resstamp`` as steps of a build.

Each step is one ``datatools-run`` command, which runs the tool directly (no
shell, no CMake process), treats the tools' own report of success (exit status
1 and nothing printed) as success, and fails the step otherwise with one
English line that names the tool, the reason, the input and the output. A
failed step removes its outputs, so the next build runs it again; it never
removes the input.

The programs are the imported targets ``datatools::mkarray``,
``datatools::resstamp`` and ``datatools::datatools-run`` (from
``find_package(datatools)``) or the targets of the same names built by a
datatools source tree added with ``add_subdirectory``. A cross build needs
programs that run on the build machine: set ``datatools_DIR`` to the
``lib/cmake/datatools`` folder of a host install, or to a host build folder,
before ``find_package(datatools)``.

.. command:: mkarray_add_array

  Embed the bytes of a file in a target::

    mkarray_add_array(<target> NAME <c-name> INPUT <file>)

  At build time ``mkarray`` writes the bytes of ``INPUT`` (at most 65535) as
  the C definition ``char <c-name>[<size>]={...};``, which is compiled as C
  into ``<target>``. The step runs again when ``INPUT`` or the programs
  change. ``<target>`` gets an include folder in which::

    #include "<c-name>.h"

  declares the array with the size the definition holds, for C and C++
  (``extern "C"`` in C++), so that ``sizeof(<c-name>)`` is the number of
  bytes in both languages.

  ``NAME``
    A C identifier that is no keyword of C or C++: the array's name and the
    header's base name.

  ``INPUT``
    The file to embed; a relative path is taken from the current source
    folder. It may be the ``OUTPUT`` of :command:`resstamp_add_resource`,
    whichever of the two calls comes first: the steps are ordered.

  The C language must be enabled (``project(... LANGUAGES C CXX)``). The
  generated files live under ``${CMAKE_CURRENT_BINARY_DIR}/datatools/<target>``.

.. command:: resstamp_add_resource

  Stamp a file with a resource header before a target builds::

    resstamp_add_resource(<target> INPUT <file> OUTPUT <file> TYPE <type> ID <id>)

  At build time ``resstamp`` writes ``OUTPUT``: an 8-byte header (``FR``, the
  two bytes of ``TYPE``, the length in 16-byte units and the low 16 bits of
  ``ID``) followed by the bytes of ``INPUT``. The step runs before
  ``<target>`` builds and again when ``INPUT`` or the programs change. A
  relative ``INPUT`` is taken from the current source folder, a relative
  ``OUTPUT`` from the current binary folder. ``OUTPUT`` must not be
  ``INPUT``, nor hold a ``;`` (CMake would split it). ``TYPE`` and ``ID`` are
  passed as they stand, empty or holding ``;`` included.

Example::

  find_package(datatools CONFIG REQUIRED)
  add_executable(viewer main.cpp)
  mkarray_add_array(viewer NAME logo INPUT assets/logo.png)
#]=======================================================================]

include_guard(GLOBAL)

# The command that starts a step, and in out_dependencies what the step
# depends on so that it runs again when a program changes: the targets when
# they are built here (which also orders the build), their files when imported.
function(_datatools_runner tool out_command out_dependencies)
  set(dependencies "")
  foreach(program IN ITEMS datatools-run ${tool})
    if(NOT TARGET datatools::${program})
      message(FATAL_ERROR "datatools::${program} is not defined: call find_package(datatools) "
                          "or add the datatools source folder with add_subdirectory first.")
    endif()
    get_target_property(built datatools::${program} ALIASED_TARGET)
    if(built AND CMAKE_CROSSCOMPILING)
      message(FATAL_ERROR "${program} built in this cross build cannot run on the build machine. Take the "
                          "build machine's tools instead: find_package(datatools CONFIG REQUIRED) with "
                          "datatools_DIR set to a host install (lib/cmake/datatools) or a host build folder.")
    elseif(built)
      list(APPEND dependencies ${built})
    else()
      list(APPEND dependencies "$<TARGET_FILE:datatools::${program}>")
    endif()
  endforeach()
  set(${out_command} "$<TARGET_FILE:datatools::datatools-run>" --program "$<TARGET_FILE:datatools::${tool}>"
      PARENT_SCOPE)
  set(${out_dependencies} ${dependencies} PARENT_SCOPE)
endfunction()

# Stops with a message naming the helper when its arguments, parsed by the
# caller into arg_<keyword>, hold an unknown word or lack a required keyword,
# or when target is not a target. A keyword given an empty value counts as
# given (given lists the caller's words): the tools take empty arguments.
function(_datatools_check_arguments helper target required given)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${helper}: ${target} is not a target")
  endif()
  # CMake gives a step's rule only to targets of the folder that adds it.
  get_target_property(target_folder ${target} SOURCE_DIR)
  if(NOT target_folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "${helper}: ${target} is defined in ${target_folder}; call ${helper} there, "
                        "where CMake can give the target the step's rule.")
  endif()
  foreach(keyword IN LISTS required)
    if(NOT keyword IN_LIST given OR keyword IN_LIST arg_KEYWORDS_MISSING_VALUES)
      message(FATAL_ERROR "${helper}: ${keyword} is required")
    endif()
  endforeach()
endfunction()

# Keywords of C (up to C23) and C++ (up to C++20), alternative tokens
# included: a NAME among them breaks the generated files.
set(_DATATOOLS_KEYWORDS
  alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
  char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
  co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
  false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
  operator or or_eq private protected public register reinterpret_cast requires restrict return
  short signed sizeof static static_assert static_cast struct switch template this thread_local
  throw true try typedef typeid typename typeof typeof_unqual union unsigned using virtual void
  volatile wchar_t while xor xor_eq _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128
  _Decimal32 _Decimal64 _Generic _Imaginary _Noreturn _Static_assert _Thread_local)

# Steps are recorded by number; a file that one step makes names its maker
# (keyed by a hash, as paths may hold any byte).
function(_datatools_record_step target input output)
  get_property(id GLOBAL PROPERTY _datatools_step_count)
  if(NOT id)
    set(id 0)
  endif()
  math(EXPR id "${id} + 1")
  set_property(GLOBAL PROPERTY _datatools_step_count ${id})
  set_property(GLOBAL PROPERTY _datatools_step_${id}_target "${target}")
  set_property(GLOBAL PROPERTY _datatools_step_${id}_input "${input}")
  set_property(GLOBAL PROPERTY _datatools_step_${id}_output "${output}")
  string(MD5 key "${output}")
  set_property(GLOBAL PROPERTY _datatools_maker_${key} ${id})
  # Whether the input is made by another step is known only once every call
  # has been made: at the end of this folder, and for a maker in a later
  # folder, at the end of the whole project.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _datatools_order_step ${id} here)")
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _datatools_order_step ${id} late)")
endfunction()

# An input that another step makes becomes a fixed dependency of the step that
# reads it, which orders the two; any other input is listed in the step's
# depfile only, so that a missing one still runs the step, whose failure names it.
function(_datatools_order_step id when)
  get_property(ordered GLOBAL PROPERTY _datatools_step_${id}_ordered)
  get_property(input GLOBAL PROPERTY _datatools_step_${id}_input)
  string(MD5 key "${input}")
  get_property(maker GLOBAL PROPERTY _datatools_maker_${key})
  if(ordered OR NOT maker)
    return()
  endif()
  set_property(GLOBAL PROPERTY _datatools_step_${id}_ordered TRUE)
  get_property(target GLOBAL PROPERTY _datatools_step_${id}_target)
  get_property(output GLOBAL PROPERTY _datatools_step_${id}_output)
  get_property(maker_target GLOBAL PROPERTY _datatools_step_${maker}_target)
  if(when STREQUAL "here")
    add_custom_command(OUTPUT "${output}" APPEND DEPENDS "${input}")
  endif()
  if(NOT maker_target STREQUAL target)
    add_dependencies(${target} ${maker_target})
  endif()
endfunction()

# The depfile setting for a step, and in out_folder its working folder, from
# which datatools-run names the files in the depfile. Ninja reads the depfile
# as it stands (CMP0116 OLD: no extra process per step), relative to the top
# build folder; the other generators have CMake read it relative to the
# current binary folder.
macro(_datatools_depfile_setting out_folder)
  if(CMAKE_GENERATOR MATCHES "^Ninja")
    cmake_policy(SET CMP0116 OLD)
    set(${out_folder} "${CMAKE_BINARY_DIR}")
  else()
    cmake_policy(SET CMP0116 NEW)
    set(${out_folder} "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
endmacro()

function(mkarray_add_array target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;INPUT" "")
  _datatools_check_arguments(mkarray_add_array "${target}" "NAME;INPUT" "${ARGN}")
  if(NOT arg_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "mkarray_add_array: NAME '${arg_NAME}' is not a C identifier")
  endif()
  if(arg_NAME IN_LIST _DATATOOLS_KEYWORDS)
    message(FATAL_ERROR "mkarray_add_array: NAME '${arg_NAME}' is a keyword of C or C++")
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
  set(depfile "${folder}/${arg_NAME}.d")
  _datatools_runner(mkarray runner runner_dependencies)

  cmake_policy(PUSH)
  _datatools_depfile_setting(working_folder)
  add_custom_command(
    OUTPUT "${definition}" "${header}"
    COMMAND ${runner} --header "${header}" --depfile "${depfile}" mkarray "${input}" "${definition}" "${arg_NAME}"
    DEPENDS ${runner_dependencies}
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${working_folder}"
    COMMENT "Embedding ${arg_INPUT} as ${arg_NAME}"
    VERBATIM)
  cmake_policy(POP)
  _datatools_record_step(${target} "${input}" "${definition}")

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
  _datatools_check_arguments(resstamp_add_resource "${target}" "INPUT;OUTPUT;TYPE;ID" "${ARGN}")
  string(FIND "${arg_OUTPUT}" ";" semicolon)
  if(semicolon GREATER_EQUAL 0)
    message(FATAL_ERROR "resstamp_add_resource: OUTPUT '${arg_OUTPUT}' holds a ';', which CMake takes "
                        "for a list separator in a step's outputs; choose another name.")
  endif()

  cmake_path(ABSOLUTE_PATH arg_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE input)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE OUTPUT_VARIABLE output)
  file(REAL_PATH "${input}" real_input)
  file(REAL_PATH "${output}" real_output)
  if(output STREQUAL input OR real_output STREQUAL real_input)
    message(FATAL_ERROR "resstamp_add_resource: OUTPUT is the INPUT (${input}); every build would stamp "
                        "it again and a failed step would cost it. Write the resource to another file.")
  endif()
  # The depfile stays in the binary folder, wherever the output goes.
  string(MD5 output_key "${output}")
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/datatools/${target}/resource-${output_key}.d")
  _datatools_runner(resstamp runner runner_dependencies)

  cmake_policy(PUSH)
  _datatools_depfile_setting(working_folder)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${runner} --depfile "${depfile}" resstamp "${input}" "${output}" "${arg_TYPE}" "${arg_ID}"
    DEPENDS ${runner_dependencies}
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${working_folder}"
    COMMENT "Stamping ${arg_INPUT} as resource ${arg_OUTPUT}"
    VERBATIM)
  cmake_policy(POP)
  _datatools_record_step(${target} "${input}" "${output}")

  # Listed as a source that is never compiled, so the step runs before the target builds.
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES HEADER_FILE_ONLY TRUE)
endfunction()
