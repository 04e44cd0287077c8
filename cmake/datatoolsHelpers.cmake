#[=======================================================================[.rst:
datatoolsHelpers
----------------

Run ``mkarray`` and ``resstamp`` as steps of a build.

Each step is one ``datatools-run`` command, which runs the tool directly (no
shell, no CMake process), treats the tools' own report of success (exit status
1 and nothing printed) as success, and fails the step otherwise with one
English line that names the tool, the reason, the input and the output. A
failed step leaves its outputs as they were, older than what ran it, so the
next build runs it again; it never touches the input.

The input is among the step's dependencies, so that the build tool itself
runs the step again when the input changes and runs first whatever rule makes
it: a custom command of the same folder, or another helper's step anywhere,
whichever call comes first. A missing input fails the build with the build
tool's own message, which names it. A path that the generator's build files
cannot name exactly (such as a ``;`` in a prerequisite of the Makefile
generators, or a ``[`` that the shell would expand) is refused when CMake
configures the project, with a message that names the path, the character
and the generator, and the generator that can carry it, if any.

The programs are the imported targets ``datatools::mkarray``,
``datatools::resstamp`` and ``datatools::datatools-run`` (from
``find_package(datatools)``) or the aliases of the same names of a datatools
source tree added with ``add_subdirectory``, whose own targets are all named
``datatools_*`` so that they never collide with a project's. The helpers
behave the same in every folder of the project, however it brings datatools
in. A cross build needs programs that run on the build machine: set
``datatools_DIR`` to the ``lib/cmake/datatools`` folder of a host install, or
to a host build folder, before ``find_package(datatools)``.

.. command:: mkarray_add_array

  Embed the bytes of a file in a target::

    mkarray_add_array(<target> NAME <c-name> INPUT <file>
                      [ROUTE TEXT|OBJECT] [READ_ONLY])

  At build time the bytes of ``INPUT``, of any size, reach ``<target>`` as
  the array ``char <c-name>[<size>]``. By the object route,
  ``datatools-run object`` writes an object that holds them, reading
  ``INPUT`` once in pieces with no program and no text (no definition is
  written), which ``<target>`` links as an external object: no compile. By
  the text route ``mkarray`` writes them as the C definition
  ``char <c-name>[<size>]={...};``, compiled as C into ``<target>``. The
  step runs again when ``INPUT`` or the programs change, and when one of its
  files is missing. ``<target>`` gets an include folder in which::

    #include "<c-name>.h"

  declares the array with the size of ``INPUT``, for C and C++
  (``extern "C"`` in C++), so that ``sizeof(<c-name>)`` is the number of
  bytes in both languages; from C++17 it adds the views
  ``datatools::arrays::<c-name>_text()`` (``std::string_view``) and, where
  the library has ``std::span``, ``<c-name>_bytes()``
  (``std::span<const std::byte, N>``). The header is rewritten only when its text
  changes, and then only what includes it is compiled again. With the
  Makefile generators, whose ``make`` has no other way to see that, the
  steps of ``<target>``'s arrays run in a target of their own built before
  it, ``datatools-<target>``.

  ``NAME``
    A C identifier that is no keyword of C or C++: the array's name and the
    header's base name. The header's folder comes before the system's, so
    ``NAME`` is no C or POSIX header's name either (``stdio``, ``time``,
    ``unistd``, in any case), whose ``#include <...>`` the array's header
    would catch.

  ``INPUT``
    The file to embed; a relative path is taken from the current source
    folder. It may be the ``OUTPUT`` of :command:`resstamp_add_resource`,
    whichever of the two calls comes first: the steps are ordered.

  ``ROUTE``
    ``OBJECT`` or ``TEXT``. Without it, the object route is taken where
    ``datatools-run`` can write objects for the C compiler and ``<target>``
    is no object library (which hands on only the objects it compiles
    itself), the text route otherwise. ``datatools-run --describe-template``
    answers that, with the step's own reader, when the project is
    configured: of the template source compiled with the folder's C flags
    into a static library by ``try_compile``, it names the format and
    machine (ELF, COFF, Mach-O or WebAssembly), or refuses with the reason a
    step would fail with (LLVM bitcode, ARM64EC, XCOFF, a universal Mach-O
    file). The answer is cached per build folder
    (``DATATOOLS_OBJECT_TARGET``); where the step refuses, ``ROUTE OBJECT``
    is refused with its reason. A datatools source folder added with
    ``add_subdirectory`` builds its programs only later, so the probe
    builds that reader once, beside CMake's own files. For Apple's
    platforms the object route needs one architecture: a target whose
    ``OSX_ARCHITECTURES`` (from ``CMAKE_OSX_ARCHITECTURES``) and ``-arch``
    compile options name several, or none under Xcode (which then picks its
    own), takes the text route, and ``ROUTE OBJECT`` is refused there
    naming them.

    The object is what the compiler makes of ``mkarray``'s definition of
    ``INPUT``, with only the bytes written by ``datatools-run``: it takes its
    format, target, sections, alignment, symbol visibility and notes from a
    template object that ``<target>``'s own C flags make. That is the template source (a
    writable and a read-only array of each size class, written beside
    CMake's own files) compiled as C with ``<target>``'s compile options,
    definitions and include folders (its usage requirements included), C
    features, ``COMPILE_FLAGS``, ``C_STANDARD``, ``C_EXTENSIONS``,
    ``C_VISIBILITY_PRESET``, ``POSITION_INDEPENDENT_CODE`` (always on for a
    shared library or module, PIE for a program), ``MSVC_RUNTIME_LIBRARY``
    and ``OSX_ARCHITECTURES``, in the configuration being built, with
    warnings off and without link-time optimization (which gives no object;
    ``-fno-lto`` for clang-cl too, whose ``-flto=thin`` outlives ``/GL-``).
    Settings made after the call reach it too, by the project's deferred
    calls (``cmake_language(DEFER)``) included: visibility,
    position-independence and the options are read when the build files
    are written, the other properties at the end of the project, after its
    deferred calls have run. Targets whose C provably compiles alike share
    one template, ``datatools_template_<first>`` of the first of them: the
    same texts of those properties and of the folder's C flags, and the
    same libraries (each known by its folder and name, as an imported
    target belongs to its folder) passing on the same usage requirements,
    transitively. A target keeps a template of its own where that cannot
    be proved: a generator expression that reads a target's property (the
    consuming target's among them) or policies, a link item that is a
    generator expression (but ``$<LINK_ONLY:...>``), that another folder's
    ``target_link_libraries`` added, or that is no target where CMake reads
    it, or deferred calls that never settle.

  ``READ_ONLY``
    The data goes into a read-only section and the header declares
    ``extern const char <c-name>[<size>];``. Object route only.

  The C language must be enabled (``project(... LANGUAGES C CXX)``) in the
  top-level folder or in the folder of the call: both routes need the C
  compiler. A target whose only sources are arrays (a library of arrays)
  links as C. ``<target>`` is an executable or a static,
  shared, module or object library of the current folder; an ``INTERFACE``
  library, an alias or an imported target is refused, naming what to do.
  The generated files live under ``${CMAKE_CURRENT_BINARY_DIR}/datatools/<target>``,
  so that folder's path, like ``INPUT``, must be one the generator can carry.
  A multi-config generator (Ninja Multi-Config) gives the object route's
  files a folder per configuration (``.../<target>/<config>``), as their
  template differs: switching configurations finds them made, and building
  several at once never writes one file twice. The include folder holds
  the headers of ``<target>``'s current arrays alone: a renamed array's old
  header is removed when the project is configured, so that a source that
  still includes it fails to compile, naming it.

.. command:: resstamp_add_resource

  Stamp a file with a resource header before a target builds::

    resstamp_add_resource(<target> INPUT <file> OUTPUT <file> TYPE <type> ID <id>)

  At build time ``resstamp`` writes ``OUTPUT``: an 8-byte header (``FR``, the
  two bytes of ``TYPE``, the length in 16-byte units and the low 16 bits of
  ``ID``) followed by the bytes of ``INPUT``. The step runs before
  ``<target>`` builds and again when ``INPUT`` or the programs change. A
  relative ``INPUT`` is taken from the current source folder, a relative
  ``OUTPUT`` from the current binary folder. ``OUTPUT`` must not be
  ``INPUT``, nor hold a ``;`` (CMake splits a target's sources there).
  ``TYPE`` and ``ID`` are passed as they stand, empty or holding ``;``
  included. ``<target>`` is any target of the current folder but an
  ``INTERFACE`` library.

.. command:: datatools_add_catalogue

  Embed a list of files in a target as one array, found by name at run time::

    datatools_add_catalogue(<target> NAME <c-name> FILES <file>...
                            [BASE_DIRECTORY <dir>] [ALIGN <n>] [ROUTE OBJECT|TEXT])

  At build time ``datatools-run catalogue`` writes the files, each named by
  its path below ``BASE_DIRECTORY`` (the current source folder by default)
  with ``/`` between its parts, as the catalogue ``<c-name>``: an index,
  the names, every file's bytes (each followed by a 0 byte) and its
  SHA-256. The route is chosen as for :command:`mkarray_add_array`: by the
  object route the step writes the object straight from the files' bytes
  (read-only data, no compile); by the text route it writes mkarray's text
  of the same bytes, compiled as C. ``<target>`` gets an include folder in
  which::

    #include "<c-name>.h"

  declares the array and includes ``<datatools/catalogue.h>`` (and, from
  C++17, ``<datatools/catalogue.hpp>``), whose folder ``<target>`` gets
  too: pass ``<c-name>`` to ``datatools_find`` or ``datatools::catalogue``.
  The list of files is written when the project is generated, and rewritten
  only when it changes: a file added or removed runs the step again, and so
  does a changed file; an unchanged tree runs nothing.

  ``FILES``
    The files; a relative path is taken from the current source folder.
    Each must lie below ``BASE_DIRECTORY``, and no two may have one name.

  ``BASE_DIRECTORY``
    The folder the names are taken from; a relative path is taken from the
    current source folder.

  ``ALIGN``
    The alignment of the array and of each file's bytes in it, a power of
    two from 16 to 8192; 16 by default.

  ``ROUTE``
    ``OBJECT`` or ``TEXT``, as for :command:`mkarray_add_array`.

  ``NAME`` is a C identifier that is no keyword of C or C++ nor the name of
  another of ``<target>``'s arrays.

Example::

  find_package(datatools CONFIG REQUIRED)
  add_executable(viewer main.cpp)
  mkarray_add_array(viewer NAME logo INPUT assets/logo.png)
  datatools_add_catalogue(viewer NAME site FILES web/index.html web/app.js BASE_DIRECTORY web)
#]=======================================================================]

include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/datatoolsPathChecks.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/datatoolsObjectProbe.cmake")

# Every table and record below lives in a function or a global property, never
# in a variable: a variable set here would hold only in the folder that
# included this file first (include_guard(GLOBAL) keeps any other from
# including it again), and every refusal would be off in the others.

# The steps of one call, each a function below, in the order they run.
function(mkarray_add_array target)
  # The command the shared checks' messages name.
  set(_datatools_command mkarray_add_array)
  cmake_parse_arguments(PARSE_ARGV 1 arg "READ_ONLY" "NAME;INPUT;ROUTE" "")
  _datatools_check_arguments(mkarray_add_array "${target}" "NAME;INPUT;ROUTE" "NAME;INPUT" "${ARGN}")
  _datatools_check_c_enabled()
  _datatools_route(route "${target}" "${arg_ROUTE}" "${arg_READ_ONLY}")
  _datatools_add_array_name(${target} "${arg_NAME}" first)
  _datatools_array_files(${target} ${route} "${arg_NAME}" "${arg_INPUT}" input definition header object)
  _datatools_add_array_step(${target} "${arg_NAME}" "${arg_INPUT}" "${input}" "${definition}" "${header}"
                            "${object}" ${arg_READ_ONLY})
  _datatools_link_array(${target} "${definition}" "${header}" "${object}")
  _datatools_add_array_include(${target} "${header}")
  _datatools_finish_later(${target} ${route} ${first})
endfunction()

function(resstamp_add_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INPUT;OUTPUT;TYPE;ID" "")
  _datatools_check_arguments(resstamp_add_resource "${target}" "INPUT;OUTPUT;TYPE;ID" "INPUT;OUTPUT;TYPE;ID"
                             "${ARGN}")
  cmake_path(ABSOLUTE_PATH arg_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE input)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE OUTPUT_VARIABLE output)
  file(REAL_PATH "${input}" real_input)
  file(REAL_PATH "${output}" real_output)
  if(output STREQUAL input OR real_output STREQUAL real_input)
    message(FATAL_ERROR "resstamp_add_resource: OUTPUT is the INPUT (${input}); every build would stamp "
                        "it again and a failed step would cost it. Write the resource to another file.")
  endif()
  _datatools_check_path(resstamp_add_resource INPUT "${input}" input)
  _datatools_check_path(resstamp_add_resource OUTPUT "${output}" output)
  _datatools_list_item("${input}" input_item)
  _datatools_runner(resstamp runner runner_dependencies)

  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${runner} resstamp "${input}" "${output}" "${arg_TYPE}" "${arg_ID}"
    DEPENDS "${input_item}" ${runner_dependencies}
    COMMENT "Stamping ${arg_INPUT} as resource ${arg_OUTPUT}"
    VERBATIM)
  _datatools_record_step(${target} ${target} "${input}" "${output}")

  # Listed as a source that is never compiled, so the step runs before the target builds.
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES HEADER_FILE_ONLY TRUE)
endfunction()

# The command that starts a step of tool (none for a step that runs no
# program, the object route's), and in out_dependencies what the step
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
  set(command "$<TARGET_FILE:datatools::datatools-run>")
  if(tool)
    list(APPEND command --program "$<TARGET_FILE:datatools::${tool}>")
  endif()
  set(${out_command} ${command} PARENT_SCOPE)
  set(${out_dependencies} ${dependencies} PARENT_SCOPE)
endfunction()

# Stops with a message naming the helper when its arguments, parsed by the
# caller (cmake_parse_arguments(PARSE_ARGV), which reads each argument on its
# own) into arg_<keyword>, hold an unknown word or lack a required keyword, or
# when target cannot take the step. values lists the keywords that take a
# value; given is the caller's ARGN, from which a keyword given an empty value
# counts as given: the tools take empty arguments. A value that ends with a
# backslash would escape the list separator after it in ARGN and swallow the
# next keyword there, so it is refused first, naming the backslash.
function(_datatools_check_arguments helper target values required given)
  foreach(keyword IN LISTS values)
    if("${arg_${keyword}}" MATCHES "\\\\$")
      _datatools_check_path(${helper} ${keyword} "${arg_${keyword}}" input)
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${helper}: ${target} is not a target")
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(aliased)
    message(FATAL_ERROR "${helper}: ${target} is an alias: name the target itself, ${aliased}.")
  elseif(imported)
    message(FATAL_ERROR "${helper}: ${target} is imported, and builds nothing here: name a target of "
                        "this project.")
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "${helper}: ${target} is an INTERFACE library, which compiles and links nothing "
                        "of its own: call ${helper} for a library or program that links ${target}.")
  elseif(type STREQUAL "UTILITY" AND helper STREQUAL "mkarray_add_array")
    message(FATAL_ERROR "${helper}: ${target} is a custom target, which compiles and links nothing: "
                        "call ${helper} for a library or program.")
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

# In out_keywords, the keywords of C (up to C23) and C++ (up to C++23),
# alternative tokens and C23's interchange floating types included: a NAME
# among them breaks the generated files. datatools-run refuses the same words;
# a test holds this list to its own.
function(_datatools_keywords out_keywords)
  set(${out_keywords}
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
    co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
    false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
    operator or or_eq private protected public register reinterpret_cast requires restrict return
    short signed sizeof static static_assert static_cast struct switch template this thread_local
    throw true try typedef typeid typename typeof typeof_unqual union unsigned using virtual void
    volatile wchar_t while xor xor_eq _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128
    _Decimal32 _Decimal64 _Float128 _Float128x _Float16 _Float32 _Float32x _Float64 _Float64x _Generic
    _Imaginary _Noreturn _Static_assert _Thread_local
    PARENT_SCOPE)
endfunction()

# In out_headers, the base names of the C (up to C23) and POSIX headers
# outside a subfolder: an array's header of such a name, in an include folder
# that comes before the system's, would be found instead of the system's.
# datatools-run refuses the same names with --header; a test holds this list
# to its own.
function(_datatools_system_headers out_headers)
  set(${out_headers}
    assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign stdarg
    stdatomic stdbit stdbool stdckdint stddef stdint stdio stdlib stdnoreturn string tgmath threads time uchar
    wchar wctype aio cpio devctl dirent dlfcn endian fcntl fmtmsg fnmatch ftw glob grp iconv langinfo libgen
    libintl monetary mqueue ndbm netdb nl_types poll pthread pwd regex sched search semaphore spawn strings
    stropts syslog tar termios trace ulimit unistd utime utmpx wordexp
    PARENT_SCOPE)
endfunction()

# Stops with a message when the C language, which both routes need, is not
# enabled, or is enabled in another folder only.
function(_datatools_check_c_enabled)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "${_datatools_command}: the C language is not enabled, and both routes need the C "
                        "compiler (the object route for its template object, the text route for the "
                        "definition): add C to project(... LANGUAGES C CXX) or call enable_language(C).")
  endif()
  # CMake gives a language's rules only to the folder that enables it and to
  # the folders below; elsewhere its generator stops on a missing variable.
  if(NOT DEFINED CMAKE_C_COMPILE_OBJECT)
    message(FATAL_ERROR "${_datatools_command}: the C language is enabled in another folder of the project, not "
                        "in this one (${CMAKE_CURRENT_SOURCE_DIR}), and both routes need the C compiler here: "
                        "add C to project(... LANGUAGES C CXX) in the top-level CMakeLists.txt "
                        "(${CMAKE_SOURCE_DIR}), or call enable_language(C) there.")
  endif()
endfunction()

# The route of a step: the one asked for, or the object route where
# datatools-run can write objects for the C compiler (of one architecture)
# and the target links what it is given.
function(_datatools_route out_route target asked read_only)
  if(NOT asked MATCHES "^(|TEXT|OBJECT)$")
    message(FATAL_ERROR "${_datatools_command}: ROUTE is TEXT or OBJECT, not '${asked}'")
  endif()
  # An object library hands on only the objects it compiles itself.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY" AND asked STREQUAL "OBJECT")
    message(FATAL_ERROR "${_datatools_command}: ${target} is an object library, which hands on only the objects "
                        "it compiles, not an array's object: take ROUTE TEXT, or embed in the target that "
                        "links it.")
  endif()
  set(route TEXT)
  # Why the text route, for a READ_ONLY that cannot have it.
  set(why "${target} is an object library")
  # Apple's toolchains build for each architecture the target names and
  # join the objects into one universal file; the object written is of one
  # architecture. Xcode picks several when none is named.
  _datatools_architectures(${target} architectures)
  list(LENGTH architectures architecture_count)
  if(architecture_count GREATER 1 OR (APPLE AND architecture_count EQUAL 0 AND CMAKE_GENERATOR STREQUAL "Xcode"))
    string(REPLACE ";" ", " named "${architectures}")
    if(named STREQUAL "")
      set(named "those Xcode picks")
    endif()
    set(why "${target} is built for several architectures (${named})")
    if(asked STREQUAL "OBJECT")
      message(FATAL_ERROR "${_datatools_command}: ROUTE OBJECT writes an object of one architecture, and ${target} "
                          "is built for several (${named}). Name one in OSX_ARCHITECTURES "
                          "(CMAKE_OSX_ARCHITECTURES) or -arch, take ROUTE TEXT, or leave ROUTE out.")
    endif()
  elseif(asked STREQUAL "OBJECT" OR (asked STREQUAL "" AND NOT type STREQUAL "OBJECT_LIBRARY"))
    _datatools_object_target(answer refusal)
    set(why "datatools-run cannot write objects for the C compiler here: ${refusal}")
    if(answer)
      set(route OBJECT)
    elseif(asked STREQUAL "OBJECT")
      message(FATAL_ERROR "${_datatools_command}: ROUTE OBJECT cannot be taken: datatools-run refuses the template "
                          "object of the C compiler (${CMAKE_C_COMPILER}) here: ${refusal}. Take ROUTE TEXT, "
                          "or leave ROUTE out.")
    endif()
  endif()
  if(read_only AND route STREQUAL "TEXT")
    if(asked STREQUAL "TEXT")
      set(why "ROUTE TEXT asks for it")
    endif()
    message(FATAL_ERROR "${_datatools_command}: READ_ONLY needs the object route: the text route's definition "
                        "is a plain char array, and the text route is taken here because ${why}.")
  endif()
  set(${out_route} ${route} PARENT_SCOPE)
endfunction()

# Stops with a message when name cannot name an array of target: no C
# identifier, a keyword, or the name of one it has already; otherwise records
# it among target's arrays, and in out_first whether it is the first.
function(_datatools_add_array_name target name out_first)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${_datatools_command}: NAME '${name}' is not a C identifier")
  endif()
  _datatools_keywords(keywords)
  if(name IN_LIST keywords)
    message(FATAL_ERROR "${_datatools_command}: NAME '${name}' is a keyword of C or C++")
  endif()
  # Case aside, as the file systems of Windows and macOS find files.
  _datatools_system_headers(headers)
  string(TOLOWER "${name}" lower)
  if(lower IN_LIST headers)
    message(FATAL_ERROR "${_datatools_command}: NAME '${name}' is the name of a C or POSIX header: the array's "
                        "header ${name}.h, in an include folder of ${target} ahead of the system's, would be "
                        "found by #include <${lower}.h>. Give the array another NAME.")
  endif()
  get_property(names TARGET ${target} PROPERTY _datatools_array_names)
  if(name IN_LIST names)
    message(FATAL_ERROR "${_datatools_command}: ${target} already has an array named ${name}")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY _datatools_array_names ${name})
  if(names)
    set(${out_first} FALSE PARENT_SCOPE)
  else()
    set(${out_first} TRUE PARENT_SCOPE)
  endif()
endfunction()

# In out_input, the array's input as an absolute path (a relative one is
# taken from the current source folder); in out_definition, out_header and
# out_object, the files its step writes: the definition by the text route
# alone, the object by the object route alone. Stops with a message when the
# generator cannot carry the input's path or that of the generated files'
# folder.
function(_datatools_array_files target route name given_input out_input out_definition out_header out_object)
  cmake_path(ABSOLUTE_PATH given_input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE input)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/datatools/${target}")
  _datatools_check_path(mkarray_add_array INPUT "${input}" input)
  _datatools_check_path(mkarray_add_array "the generated files' folder" "${folder}" output)
  # The object route's command names the template of one configuration: a
  # multi-config generator gives each configuration its own files, so that
  # a switch finds its files made and two configurations built at once never
  # write one file. The text route's command is the same in all of them.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config AND route STREQUAL "OBJECT")
    string(APPEND folder "/$<CONFIG>")
  endif()
  set(definition "${folder}/${name}.c")
  set(object "")
  if(route STREQUAL "OBJECT")
    set(object "${folder}/${name}${CMAKE_C_OUTPUT_EXTENSION}")
    # The definition an earlier text route, or an earlier datatools, wrote
    # here: no rule makes it now, and it may be gigabytes.
    _datatools_each_config("${definition}" definitions)
    file(REMOVE ${definitions})
    set(definition "")
  endif()
  set(${out_input} "${input}" PARENT_SCOPE)
  set(${out_definition} "${definition}" PARENT_SCOPE)
  set(${out_header} "${folder}/include/${name}.h" PARENT_SCOPE)
  set(${out_object} "${object}" PARENT_SCOPE)
endfunction()

# Under the Makefiles generators a step's stamp is a source of a custom
# target, one for each <target>, which holds the steps of all of its arrays
# and catalogues and which <target> depends on; out_owner names it.
function(_datatools_add_to_owner target stamp out_owner)
  set(owner "datatools-${target}")
  if(NOT TARGET ${owner})
    add_custom_target(${owner})
    set_property(TARGET ${owner} PROPERTY FOLDER datatools)
    add_dependencies(${target} ${owner})
  endif()
  target_sources(${owner} PRIVATE "${stamp}")
  set(${out_owner} ${owner} PARENT_SCOPE)
endfunction()

# Adds the step that writes the array's header and, by the text route, its
# definition, or by the object route (when object is not empty) its object
# alone, straight from the input's bytes with no program and no text; and
# records it so that it runs after whatever step makes its input. given_input
# is the INPUT as the call names it, for the build's progress line.
function(_datatools_add_array_step target name given_input input definition header object read_only)
  _datatools_list_item("${input}" input_item)
  # The files the step writes, its OUT first; the options before its tool; a
  # list of the tool's arguments, each an item: expanded into COMMAND, a ';'
  # is kept within its argument.
  if(object)
    _datatools_runner("" runner runner_dependencies)
    _datatools_template(${target} template)
    set(made "${object}" "${header}")
    set(route_options --template "$<TARGET_OBJECTS:${template}>")
    list(APPEND runner_dependencies "$<TARGET_OBJECTS:${template}>")
    if(read_only)
      list(APPEND route_options --read-only)
    endif()
    set(tool_arguments object "${input_item}" "${object}" "${name}")
  else()
    _datatools_runner(mkarray runner runner_dependencies)
    set(made "${definition}" "${header}")
    set(route_options "")
    set(tool_arguments mkarray "${input_item}" "${definition}" "${name}")
  endif()
  list(GET made 0 out)

  if(CMAKE_GENERATOR MATCHES "Makefiles$")
    # Make has no restat: a header that is an output of the step would be
    # touched on every run, recompiling what includes it. So the step runs
    # in a target built before <target>, in a make of its own, so that what
    # includes the header sees its time after the step; the step's output is
    # a stamp, its depfile, which datatools-run writes last. The files it
    # writes are the stamp's prerequisites, each with a rule that does
    # nothing, so that a missing one runs the step again.
    string(REGEX REPLACE "\\.[^./]*$" ".d" stamp "${out}")
    foreach(generated IN LISTS made)
      add_custom_command(OUTPUT "${generated}" COMMAND "${CMAKE_COMMAND}" -E true COMMENT "" VERBATIM)
    endforeach()
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND ${runner} --header "${header}" --depfile "${stamp}" ${route_options} ${tool_arguments}
      DEPENDS "${input_item}" ${runner_dependencies} ${made}
      COMMENT "Embedding ${given_input} as ${name}"
      VERBATIM)
    _datatools_add_to_owner(${target} "${stamp}" owner)
  else()
    # Ninja runs the step with restat: a header whose text did not change
    # keeps its time, and what includes it is not compiled again.
    add_custom_command(
      OUTPUT ${made}
      COMMAND ${runner} --header "${header}" ${route_options} ${tool_arguments}
      DEPENDS "${input_item}" ${runner_dependencies}
      COMMENT "Embedding ${given_input} as ${name}"
      VERBATIM)
    set(owner ${target})
  endif()
  set_property(TARGET ${target} PROPERTY _datatools_owner ${owner})
  _datatools_record_step(${target} ${owner} "${input}" "${out}")
endfunction()

# Gives target the array: by the object route its object, linked as it
# stands; by the text route its definition, compiled as C. The header is a
# source too, so that the step runs before what includes it compiles.
function(_datatools_link_array target definition header object)
  if(object)
    target_sources(${target} PRIVATE "${object}" "${header}")
    _datatools_each_config("${object}" objects)
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  else()
    target_sources(${target} PRIVATE "${definition}" "${header}")
    # The definition is generated: values above 127 in char draw narrowing
    # warnings that say nothing about the consumer's code.
    set_source_files_properties("${definition}" PROPERTIES
      LANGUAGE C
      COMPILE_OPTIONS "$<IF:$<C_COMPILER_ID:MSVC>,/w,-w>")
  endif()
endfunction()

# Gives target, and what links it, the folder of the header once.
function(_datatools_add_array_include target header)
  string(REGEX REPLACE "/[^/]*$" "" folder "${header}")
  set(include "$<BUILD_INTERFACE:${folder}>")
  get_property(includes TARGET ${target} PROPERTY _datatools_include)
  if(NOT include IN_LIST includes)
    target_include_directories(${target} PUBLIC "${include}")
    set_property(TARGET ${target} APPEND PROPERTY _datatools_include "${include}")
  endif()
endfunction()

# Leaves for the end of the project what only the whole of it decides: for
# the first array of target, which headers its include folders keep and the
# language it links as; from the first array by the object route, which
# targets share a template.
function(_datatools_finish_later target route first)
  if(first)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _datatools_finish_arrays [==[${target}]==] [==[${CMAKE_CURRENT_BINARY_DIR}/datatools/${target}]==])")
  endif()
  if(route STREQUAL "OBJECT")
    _datatools_share_templates_later()
  endif()
endfunction()

# Steps are recorded by number; a file that one step makes names its maker
# (keyed by a hash, as paths may hold any byte). owner is the target that
# holds the step's rule: the consumer target, or datatools-<target> for an
# array under a Makefile generator.
function(_datatools_record_step target owner input output)
  get_property(id GLOBAL PROPERTY _datatools_step_count)
  if(NOT id)
    set(id 0)
  endif()
  math(EXPR id "${id} + 1")
  set_property(GLOBAL PROPERTY _datatools_step_count ${id})
  set_property(GLOBAL PROPERTY _datatools_step_${id}_target "${target}")
  set_property(GLOBAL PROPERTY _datatools_step_${id}_owner "${owner}")
  set_property(GLOBAL PROPERTY _datatools_step_${id}_input "${input}")
  string(MD5 key "${output}")
  set_property(GLOBAL PROPERTY _datatools_maker_${key} ${id})
  # Whether the input is made by another step is known only once every call
  # has been made: at the end of the whole project.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _datatools_order_step ${id})")
endfunction()

# The step's rule depends on its input, which orders it after any rule of its
# folder that makes the input. A maker of another target (in any folder) is
# also built first as a whole, so that the two never run one rule at once.
function(_datatools_order_step id)
  get_property(input GLOBAL PROPERTY _datatools_step_${id}_input)
  string(MD5 key "${input}")
  get_property(maker GLOBAL PROPERTY _datatools_maker_${key})
  if(NOT maker)
    return()
  endif()
  get_property(target GLOBAL PROPERTY _datatools_step_${id}_target)
  get_property(owner GLOBAL PROPERTY _datatools_step_${id}_owner)
  get_property(maker_target GLOBAL PROPERTY _datatools_step_${maker}_target)
  if(NOT maker_target STREQUAL target)
    add_dependencies(${owner} ${maker_target})
  endif()
endfunction()

# At the end of the project, for a target with arrays whose generated files
# lie under base: its include folders hold the headers of its current arrays
# alone, so that a source that still includes the header of a renamed or
# removed array fails to compile, naming it, rather than to link; and a
# target whose only sources are arrays' objects links as C, which CMake
# cannot tell from objects.
function(_datatools_finish_arrays target base)
  get_property(names TARGET ${target} PROPERTY _datatools_array_names)
  string(REPLACE "[" "[[]" pattern "${base}")
  file(GLOB headers "${pattern}/include/*.h" "${pattern}/*/include/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME_WLE)
    if(NOT name IN_LIST names)
      file(REMOVE "${header}")
    endif()
  endforeach()
  get_target_property(language ${target} LINKER_LANGUAGE)
  get_target_property(sources ${target} SOURCES)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(language)
    return()
  endif()
  foreach(source IN LISTS sources)
    # The arrays' own files (whose paths may name $<CONFIG>) say nothing of it.
    string(FIND "${source}" "${base}/" at)
    if(at EQUAL 0)
      continue()
    elseif(source MATCHES "\\$<")
      return()
    endif()
    get_filename_component(extension "${source}" LAST_EXT)
    string(REGEX REPLACE "^\\." "" extension "${extension}")
    foreach(language IN LISTS languages)
      if(extension IN_LIST CMAKE_${language}_SOURCE_FILE_EXTENSIONS)
        return()
      endif()
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY LINKER_LANGUAGE C)
endfunction()

# In out_paths, path as each configuration names it: a multi-config
# generator's paths hold $<CONFIG>, which a source file's properties cannot.
function(_datatools_each_config path out_paths)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(paths "${path}")
  if(multi_config)
    set(paths "")
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
      string(REPLACE "$<CONFIG>" "${config}" each "${path}")
      list(APPEND paths "${each}")
    endforeach()
  endif()
  set(${out_paths} "${paths}" PARENT_SCOPE)
endfunction()

function(datatools_add_catalogue target)
  set(_datatools_command datatools_add_catalogue)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;BASE_DIRECTORY;ALIGN;ROUTE" "FILES")
  _datatools_check_arguments(datatools_add_catalogue "${target}" "NAME;BASE_DIRECTORY;ALIGN;ROUTE" "NAME;FILES"
                             "${ARGN}")
  _datatools_check_c_enabled()
  _datatools_route(route "${target}" "${arg_ROUTE}" "")
  _datatools_add_array_name(${target} "${arg_NAME}" first)
  _datatools_catalogue_files(${target} ${route} "${arg_NAME}" "${arg_BASE_DIRECTORY}" "${arg_FILES}" base files
                             list definition header object)
  _datatools_add_catalogue_step(${target} "${arg_NAME}" "${arg_ALIGN}" "${base}" "${files}" "${list}"
                                "${definition}" "${header}" "${object}")
  _datatools_link_array(${target} "${definition}" "${header}" "${object}")
  _datatools_add_array_include(${target} "${header}")
  # The interface's folder, for this target's own build alone: an installed
  # target's users find the package themselves.
  target_include_directories(${target} PUBLIC
    "$<BUILD_INTERFACE:$<TARGET_PROPERTY:datatools::catalogue_interface,INTERFACE_INCLUDE_DIRECTORIES>>")
  _datatools_finish_later(${target} ${route} ${first})
endfunction()

# In out_base and out_files, the base folder and the files as absolute
# paths; in out_list, the list file, written when the project is generated
# (one path a line, rewritten only when it changes); and the files the step
# writes, as for an array. Stops with a message naming a file the base
# folder does not hold, or a path the generator or the list cannot carry.
function(_datatools_catalogue_files target route name given_base given_files out_base out_files out_list
         out_definition out_header out_object)
  if(given_base STREQUAL "")
    set(given_base "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  cmake_path(ABSOLUTE_PATH given_base BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE base)
  string(REGEX REPLACE "(.)/$" "\\1" base "${base}")
  set(files "")
  set(lines "")
  foreach(given IN LISTS given_files)
    cmake_path(ABSOLUTE_PATH given BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE file)
    cmake_path(IS_PREFIX base "${file}" NORMALIZE held)
    if(NOT held OR file STREQUAL base)
      message(FATAL_ERROR "datatools_add_catalogue: the base folder ${base} does not hold the file ${given}: "
                          "each file's name is its path below BASE_DIRECTORY.")
    endif()
    if(file MATCHES "[\r\n]")
      message(FATAL_ERROR "datatools_add_catalogue: the file ${given} has a line break in its path, which the "
                          "list of files, one a line, cannot carry.")
    endif()
    _datatools_check_path(datatools_add_catalogue FILES "${file}" input)
    list(APPEND files "${file}")
    string(APPEND lines "${file}\n")
  endforeach()
  set(list "${CMAKE_CURRENT_BINARY_DIR}/datatools/${target}/${name}.list")
  file(GENERATE OUTPUT "${list}" CONTENT "${lines}")
  _datatools_array_files(${target} ${route} "${name}" "${list}" ignored definition header object)
  if(object)
    set(definition "${object}")
  endif()
  set(${out_base} "${base}" PARENT_SCOPE)
  set(${out_files} "${files}" PARENT_SCOPE)
  set(${out_list} "${list}" PARENT_SCOPE)
  set(${out_definition} "${definition}" PARENT_SCOPE)
  set(${out_header} "${header}" PARENT_SCOPE)
  set(${out_object} "${object}" PARENT_SCOPE)
endfunction()

# Adds the step that writes the catalogue (the object, or by the text route
# the definition) and its header, and records it once for each file, so
# that it runs after whatever step makes one. The files are the step's
# dependencies, and the list too, so that a file added or removed runs it.
function(_datatools_add_catalogue_step target name align base files list definition header object)
  if(NOT align STREQUAL "")
    if(NOT align MATCHES "^[0-9]+$" OR align LESS 16 OR align GREATER 8192)
      message(FATAL_ERROR "datatools_add_catalogue: ALIGN is a power of two from 16 to 8192, not '${align}'")
    endif()
    math(EXPR low_bits "${align} & (${align} - 1)")
    if(NOT low_bits EQUAL 0)
      message(FATAL_ERROR "datatools_add_catalogue: ALIGN is a power of two from 16 to 8192, not '${align}'")
    endif()
  else()
    set(align 16)
  endif()
  # The step runs no tool but datatools-run itself.
  _datatools_runner(mkarray ignored runner_dependencies)
  list(FILTER runner_dependencies EXCLUDE REGEX "mkarray")
  set(runner "$<TARGET_FILE:datatools::datatools-run>")
  set(items "")
  foreach(file IN LISTS files)
    _datatools_list_item("${file}" item)
    list(APPEND items "${item}")
  endforeach()
  set(route_options "")
  if(object)
    _datatools_template(${target} template)
    list(APPEND route_options --template "$<TARGET_OBJECTS:${template}>" --read-only)
    list(APPEND runner_dependencies "$<TARGET_OBJECTS:${template}>")
  endif()
  set(arguments ${route_options} --align ${align} --base "${base}" --list "${list}" catalogue "${definition}"
      "${name}")
  if(CMAKE_GENERATOR MATCHES "Makefiles$")
    # As for an array: the step in a target of its own, built before
    # <target>, whose output is a stamp (its depfile, written last), so that
    # an unchanged header keeps its time for what includes it.
    string(REGEX REPLACE "\\.[^./]*$" ".d" stamp "${definition}")
    foreach(generated IN ITEMS "${definition}" "${header}")
      add_custom_command(OUTPUT "${generated}" COMMAND "${CMAKE_COMMAND}" -E true COMMENT "" VERBATIM)
    endforeach()
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND ${runner} --header "${header}" --depfile "${stamp}" ${arguments}
      DEPENDS ${items} "${list}" ${runner_dependencies} "${definition}" "${header}"
      COMMENT "Embedding the catalogue ${name}"
      VERBATIM)
    _datatools_add_to_owner(${target} "${stamp}" owner)
  else()
    add_custom_command(
      OUTPUT "${definition}" "${header}"
      COMMAND ${runner} --header "${header}" ${arguments}
      DEPENDS ${items} "${list}" ${runner_dependencies}
      COMMENT "Embedding the catalogue ${name}"
      VERBATIM)
    set(owner ${target})
  endif()
  set_property(TARGET ${target} PROPERTY _datatools_owner ${owner})
  foreach(file IN LISTS files)
    _datatools_record_step(${target} ${owner} "${file}" "${definition}")
  endforeach()
endfunction()
