# The object route's side of the datatools build helpers
# (datatoolsHelpers.cmake): the probe that asks datatools-run, when the
# project is configured, whether it can write objects for the C compiler, and
# the template objects that a target's arrays take their form from, shared
# by the targets whose C compiles alike.

include_guard(GLOBAL)

# Every answer and record below lives in the cache, a function or a global
# property, never in a variable: a variable set here would hold only in the
# folder that included this file first.

# Asks datatools-run --describe-template of an object that the C compiler
# made of the template source with this build folder's flags, so that the
# helpers take the object route exactly where the step can follow: in
# out_answer "FORMAT MACHINE" (say, "ELF x86-64") when it can; otherwise
# empty, and in out_refusal the step's own reason. try_compile makes only a
# program or a static library; a program needs a linker and a run-time
# library, which a cross toolchain may lack, and holds a loader's format (PE,
# not COFF) rather than the object's, so the probe makes a static library of
# the template source, whose first object datatools-run reads. The answer is
# cached per build folder, asked anew when the compiler, its flags or
# datatools-run change.
function(_datatools_object_target out_answer out_refusal)
  _datatools_describer(describer describer_key why)
  set(key "${CMAKE_C_COMPILER}|${CMAKE_C_COMPILER_TARGET}|${CMAKE_C_FLAGS}|${CMAKE_OSX_ARCHITECTURES}|${describer_key}")
  if(DEFINED CACHE{DATATOOLS_OBJECT_TARGET} AND "$CACHE{_DATATOOLS_OBJECT_TARGET_KEY}" STREQUAL key)
    set(${out_answer} "$CACHE{DATATOOLS_OBJECT_TARGET}" PARENT_SCOPE)
    set(${out_refusal} "$CACHE{_DATATOOLS_OBJECT_REFUSAL}" PARENT_SCOPE)
    return()
  endif()
  set(answer "")
  set(refusal "${why}")
  if(describer)
    _datatools_template_library(object refusal)
  endif()
  if(describer AND object)
    execute_process(COMMAND "${describer}" --describe-template "${object}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE answer ERROR_VARIABLE refusal
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      set(answer "")
      string(REGEX REPLACE "^datatools-run: (.*): '[^\n]*'$" "\\1" refusal "${refusal}")
      if(refusal STREQUAL "")
        set(refusal "${describer} --describe-template ended with ${status}")
      endif()
    endif()
  endif()
  if(answer MATCHES "^([^ ]+) (.+)$")
    message(STATUS "datatools: the C compiler makes ${CMAKE_MATCH_1} objects for ${CMAKE_MATCH_2}")
  else()
    message(STATUS "datatools: the object route cannot follow the C compiler here: ${refusal}")
  endif()
  set(DATATOOLS_OBJECT_TARGET "${answer}" CACHE INTERNAL "datatools-run's word on the C compiler's objects")
  set(_DATATOOLS_OBJECT_REFUSAL "${refusal}" CACHE INTERNAL "Why the object route cannot be taken here")
  set(_DATATOOLS_OBJECT_TARGET_KEY "${key}" CACHE INTERNAL "What DATATOOLS_OBJECT_TARGET was asked for")
  set(${out_answer} "${answer}" PARENT_SCOPE)
  set(${out_refusal} "${refusal}" PARENT_SCOPE)
endfunction()

# In out_program, a datatools-run that runs now, while the project is
# configured, to answer --describe-template; in out_key, what its answer
# hangs on. The imported program is taken as it stands. A datatools source
# folder of this project builds its programs only later, so the reader of
# its own sources is built here once, with a main that asks that alone.
# Empty, with the reason in out_why, when neither can be had.
function(_datatools_describer out_program out_key out_why)
  get_target_property(built datatools::datatools-run ALIASED_TARGET)
  if(NOT built)
    get_target_property(program datatools::datatools-run LOCATION)
    file(TIMESTAMP "${program}" stamp)
    set(${out_program} "${program}" PARENT_SCOPE)
    set(${out_key} "${program}|${stamp}" PARENT_SCOPE)
    return()
  endif()
  if(NOT DEFINED CMAKE_CXX_COMPILE_OBJECT)
    set(${out_program} "" PARENT_SCOPE)
    set(${out_why} "C++, which building the step's template reader here needs, is not enabled in this folder \
(add CXX to the top-level project())" PARENT_SCOPE)
    return()
  endif()
  get_target_property(run_folder ${built} SOURCE_DIR)
  set(sources "${run_folder}/describe.cpp")
  # The sources include their headers by their path from the source root.
  get_filename_component(includes "${run_folder}" DIRECTORY)
  set(definitions "")
  foreach(library IN ITEMS datatools::object datatools::platform)
    get_target_property(library ${library} ALIASED_TARGET)
    get_target_property(folder ${library} SOURCE_DIR)
    get_target_property(files ${library} SOURCES)
    list(TRANSFORM files PREPEND "${folder}/")
    list(APPEND sources ${files})
    foreach(property IN ITEMS COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(defined ${library} ${property})
      if(defined)
        list(TRANSFORM defined PREPEND "-D")
        list(APPEND definitions ${defined})
      endif()
    endforeach()
  endforeach()
  set(key "${CMAKE_CXX_COMPILER}")
  foreach(file IN LISTS sources)
    file(MD5 "${file}" hash)
    string(APPEND key "|${hash}")
  endforeach()
  string(MD5 key "${key}")
  set(folder "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/datatools_describer")
  set(program "${folder}/describer${CMAKE_EXECUTABLE_SUFFIX}")
  if(NOT "$CACHE{_DATATOOLS_DESCRIBER_KEY}" STREQUAL key OR NOT EXISTS "${program}")
    file(WRITE "${folder}/main.cpp"
         "// datatools-run --describe-template alone, for the CMake helpers' probe.\n"
         "int describe_template(const char* template_path);\n"
         "int main(int argc, char** argv) { return argc == 3 ? describe_template(argv[2]) : 2; }\n")
    set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
    try_compile(made "${folder}/build" SOURCES "${folder}/main.cpp" ${sources}
                CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${includes}" COMPILE_DEFINITIONS ${definitions}
                CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
                OUTPUT_VARIABLE log COPY_FILE "${program}")
    if(NOT made)
      file(APPEND "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/CMakeError.log"
           "datatools: the template reader could not be built:\n${log}\n")
      set(${out_program} "" PARENT_SCOPE)
      set(${out_why} "the step's template reader could not be built here (see CMakeError.log)" PARENT_SCOPE)
      return()
    endif()
    set(_DATATOOLS_DESCRIBER_KEY "${key}" CACHE INTERNAL "What the probe's template reader was built of")
  endif()
  set(${out_program} "${program}" PARENT_SCOPE)
  set(${out_key} "${key}" PARENT_SCOPE)
endfunction()

# In out_library, the static library that try_compile builds of the template
# source with this build folder's flags, whose one object is the compiler's
# template; empty, with the reason in out_why, when the compiler fails on it.
function(_datatools_template_library out_library out_why)
  _datatools_template_source(source)
  _datatools_template_options(options)
  set(probe "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/datatools_probe")
  set(library "${probe}/datatools_probe.lib")
  file(REMOVE "${library}")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(made "${probe}" SOURCES "${source}" COMPILE_DEFINITIONS ${options}
              OUTPUT_VARIABLE log COPY_FILE "${library}")
  if(made)
    set(${out_library} "${library}" PARENT_SCOPE)
    return()
  endif()
  file(APPEND "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/CMakeError.log"
       "datatools: the template object could not be made:\n${log}\n")
  set(${out_library} "" PARENT_SCOPE)
  set(${out_why} "the C compiler failed on the template (see CMakeError.log)" PARENT_SCOPE)
endfunction()

# In out_source, the C source of every template object (datatools_template.c,
# which lies beside this file in the source tree, the build tree's package
# and an install), copied once per build folder beside CMake's own files,
# which a clean of the generated files leaves alone. The object route takes
# from the compiler's object what it gives a writable and a read-only array
# of each size class.
function(_datatools_template_source out_source)
  set(source "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/datatools_template.c")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/datatools_template.c" "${source}" COPYONLY)
  set(${out_source} "${source}" PARENT_SCOPE)
endfunction()

# In out_options, what a template's compile adds to the program's own flags:
# no warnings, so that a user's -Werror never breaks it, and no link-time
# optimization, which gives bitcode or an intermediate file, not an object.
# clang-cl keeps a -flto=thin past /GL-, so Clang hears -fno-lto in either
# front end. Clang refuses its control-flow integrity and whole-program
# vtables without link-time optimization; they concern code, never how data
# is laid out.
function(_datatools_template_options out_options)
  set(clang -fno-lto -fno-sanitize=cfi -fno-whole-program-vtables -fno-virtual-function-elimination)
  if(CMAKE_C_COMPILER_ID STREQUAL "Clang" AND CMAKE_C_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(options /w /GL- ${clang})
  elseif(MSVC OR CMAKE_C_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(options /w /GL-)
  elseif(CMAKE_C_COMPILER_ID MATCHES "^(Clang|AppleClang|IntelLLVM)$")
    set(options -w ${clang})
  elseif(CMAKE_C_COMPILER_ID STREQUAL "GNU")
    set(options -w -fno-lto)
  else()
    set(options -w)
  endif()
  set(${out_options} ${options} PARENT_SCOPE)
endfunction()

# In out_architectures, the Apple architectures target is built for: its
# OSX_ARCHITECTURES (from CMAKE_OSX_ARCHITECTURES) and each -arch among its
# compile options, which the compiler takes the same way.
function(_datatools_architectures target out_architectures)
  get_target_property(architectures ${target} OSX_ARCHITECTURES)
  if(NOT architectures OR NOT APPLE)
    set(architectures "")
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    string(REPLACE ";" " " options "${options}")
    string(REGEX MATCHALL "-arch +[^ >]+" named "${options}")
    foreach(option IN LISTS named)
      string(REGEX REPLACE "^-arch +" "" architecture "${option}")
      list(APPEND architectures "${architecture}")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES architectures)
  set(${out_architectures} "${architectures}" PARENT_SCOPE)
endfunction()

# What decides how a target's C compiles, one row a property, as
# PROPERTY:HOW:PASSED. HOW is how a template library takes the property from
# its target: usage, a generator expression that reads it with the usage
# requirements of what the target links; preset and position, the option it
# makes; copy, its value at the end of the project; walked, none of its own:
# the libraries whose usage requirements reach the others. PASSED is the
# usage requirement that a linked library gives for it. The template library
# and the sharing key both read these rows, so that what a template is
# compiled with and what decides the sharing never drift apart.
function(_datatools_compile_properties out_rows)
  set(${out_rows}
    COMPILE_OPTIONS:usage:INTERFACE_COMPILE_OPTIONS
    COMPILE_DEFINITIONS:usage:INTERFACE_COMPILE_DEFINITIONS
    INCLUDE_DIRECTORIES:usage:INTERFACE_INCLUDE_DIRECTORIES
    COMPILE_FEATURES:usage:INTERFACE_COMPILE_FEATURES
    C_VISIBILITY_PRESET:preset:
    POSITION_INDEPENDENT_CODE:position:INTERFACE_POSITION_INDEPENDENT_CODE
    COMPILE_FLAGS:copy:
    C_STANDARD:copy:
    C_STANDARD_REQUIRED:copy:
    C_EXTENSIONS:copy:
    MSVC_RUNTIME_LIBRARY:copy:
    OSX_ARCHITECTURES:copy:
    LINK_LIBRARIES:walked:INTERFACE_LINK_LIBRARIES
    PARENT_SCOPE)
endfunction()

# In out_template, a generator expression naming the object library that
# makes target's template object: the template source compiled as target's
# own C sources are, so that the array's object takes what the compiler gives
# them (ABI and target flags, visibility, hardening notes). Each target gets
# a template library of its own, datatools_template_<target>, which takes
# each row of _datatools_compile_properties from target: read when the build
# files are written, usage requirements included, or copied at the end of the
# project; then targets whose C provably compiles alike share the template of
# the first of them (_datatools_share_templates), and only the shared ones
# are built.
function(_datatools_template target out_template)
  set(template datatools_template_${target})
  if(NOT TARGET ${template})
    _datatools_template_source(source)
    _datatools_template_options(options)
    # A C++ program may name its C++ standard among its options, which a C
    # compiler refuses: the template takes the C standard of C_STANDARD.
    set(cxx_standard "^(--?std=(c|gnu)\\+\\+|/std:c\\+\\+)")
    add_library(${template} OBJECT EXCLUDE_FROM_ALL "${source}")
    set_target_properties(${template} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF FOLDER datatools)
    set(added "")
    _datatools_compile_properties(rows)
    foreach(row IN LISTS rows)
      string(REPLACE ":" ";" row "${row}")
      list(GET row 0 property)
      list(GET row 1 how)
      set(value "$<TARGET_PROPERTY:${target},${property}>")
      if(property STREQUAL "COMPILE_OPTIONS")
        set(value "$<FILTER:${value},EXCLUDE,${cxx_standard}>")
      elseif(property STREQUAL "COMPILE_FEATURES")
        set(value "$<FILTER:${value},INCLUDE,^c_>")
      endif()
      if(how STREQUAL "usage")
        set_property(TARGET ${template} PROPERTY ${property} "${value}")
      elseif(how STREQUAL "preset" AND CMAKE_C_COMPILE_OPTIONS_VISIBILITY)
        list(APPEND added "$<$<BOOL:${value}>:${CMAKE_C_COMPILE_OPTIONS_VISIBILITY}${value}>")
      elseif(how STREQUAL "position")
        _datatools_position_options(${target} position)
        list(APPEND added "${position}")
      endif()
      # What the variables gave the template when it was made holds no more:
      # they may have been set after target was. The copied rows come at the
      # end of the project.
      if(how MATCHES "^(preset|position|copy)$")
        set_property(TARGET ${template} PROPERTY ${property})
      endif()
    endforeach()
    set_property(TARGET ${template} APPEND PROPERTY COMPILE_OPTIONS ${added} ${options})
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
      string(TOUPPER "${config}" config)
      set_property(TARGET ${template} PROPERTY INTERPROCEDURAL_OPTIMIZATION_${config} OFF)
    endforeach()
    set_property(TARGET ${target} PROPERTY DATATOOLS_TEMPLATE ${template})
    set_property(GLOBAL APPEND PROPERTY _datatools_template_users ${target})
    _datatools_watch_folders()
  endif()
  set(${out_template} "$<TARGET_PROPERTY:${target},DATATOOLS_TEMPLATE>" PARENT_SCOPE)
endfunction()

# In out_options, the options that make target's C position-independent as
# CMake makes it: always in a shared library or module, by
# POSITION_INDEPENDENT_CODE otherwise (PIE in a program).
function(_datatools_position_options target out_options)
  get_target_property(type ${target} TYPE)
  set(flag "${CMAKE_C_COMPILE_OPTIONS_PIC}")
  if(type STREQUAL "EXECUTABLE" AND CMAKE_C_COMPILE_OPTIONS_PIE)
    set(flag "${CMAKE_C_COMPILE_OPTIONS_PIE}")
  endif()
  string(REPLACE ";" "$<SEMICOLON>" flag "${flag}")
  if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    set(${out_options} "${flag}" PARENT_SCOPE)
  elseif(flag STREQUAL "")
    set(${out_options} "" PARENT_SCOPE)
  else()
    set(${out_options} "$<$<BOOL:$<TARGET_PROPERTY:${target},POSITION_INDEPENDENT_CODE>>:${flag}>" PARENT_SCOPE)
  endif()
endfunction()

# Has the templates shared once the whole project is read, from the first
# call on: only then are all of their targets' properties known.
function(_datatools_share_templates_later)
  get_property(sharing GLOBAL PROPERTY _datatools_sharing)
  if(NOT sharing)
    set_property(GLOBAL PROPERTY _datatools_sharing ON)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _datatools_share_templates 0)")
  endif()
endfunction()

# In out_last, whether a call deferred to the end of the current folder,
# whose round of waiting this is, runs after all the others there; if not,
# it is deferred again, behind them, and out_last is false. The project's
# own deferred calls may still set properties; once they have all run
# nothing can. A folder whose calls keep deferring others for 16 rounds has
# every target keep a template of its own (_datatools_unsettled).
function(_datatools_after_deferred_calls command round out_last)
  cmake_language(DEFER GET_CALL_IDS pending)
  set(${out_last} TRUE PARENT_SCOPE)
  if(pending AND round LESS 16)
    math(EXPR round "${round} + 1")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL ${command} ${round})")
    set(${out_last} FALSE PARENT_SCOPE)
  elseif(pending)
    set_property(GLOBAL PROPERTY _datatools_unsettled ON)
  endif()
endfunction()

# Has each folder from the current one up to (not including) the top-level
# one record, at its end, what the sharing key can read only there
# (_datatools_record_folder): the top-level folder's end reads the rest.
function(_datatools_watch_folders)
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  while(NOT folder STREQUAL CMAKE_SOURCE_DIR AND NOT folder STREQUAL "")
    get_property(watched DIRECTORY "${folder}" PROPERTY _datatools_watched)
    if(watched)
      return()
    endif()
    set_property(DIRECTORY "${folder}" PROPERTY _datatools_watched ON)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${folder}]==] CALL _datatools_record_folder 0)")
    get_directory_property(folder DIRECTORY "${folder}" PARENT_DIRECTORY)
  endwhile()
endfunction()

# In out_id, which target name is where it is read (in the current folder):
# its folder (hashed, as a path may hold any byte) and the name of the
# target itself, behind an alias; "none" when the name is no target here.
function(_datatools_identity_here name out_id)
  if(NOT TARGET "${name}")
    set(${out_id} none PARENT_SCOPE)
    return()
  endif()
  get_target_property(aliased "${name}" ALIASED_TARGET)
  if(aliased)
    set(name "${aliased}")
  endif()
  get_target_property(folder "${name}" SOURCE_DIR)
  string(MD5 folder "${folder}")
  set(${out_id} "${folder}|${name}" PARENT_SCOPE)
endfunction()

# The properties a linked library passes on to what compiles with it, and
# those that make the key give up: direct links that reach past the library,
# and links stated the old way.
function(_datatools_passed_properties out_passed out_refused)
  _datatools_compile_properties(rows)
  set(passed "")
  foreach(row IN LISTS rows)
    if(row MATCHES ":([A-Z_]+)$")
      list(APPEND passed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out_passed} ${passed} PARENT_SCOPE)
  set(${out_refused} INTERFACE_LINK_LIBRARIES_DIRECT INTERFACE_LINK_LIBRARIES_DIRECT_EXCLUDE
      IMPORTED_LINK_INTERFACE_LIBRARIES PARENT_SCOPE)
endfunction()

# At the end of a folder, after its deferred calls, in its own scope: the
# targets that each name in the links of its targets is here, and what the
# imported targets that only this folder and those below it see pass on,
# which no later code can change. The key reads them at the end of the project.
function(_datatools_record_folder round)
  _datatools_after_deferred_calls(_datatools_record_folder ${round} last)
  if(NOT last)
    return()
  endif()
  string(MD5 folder "${CMAKE_CURRENT_SOURCE_DIR}")
  get_directory_property(built BUILDSYSTEM_TARGETS)
  get_directory_property(imported IMPORTED_TARGETS)
  foreach(target IN LISTS built imported)
    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_property(items TARGET ${target} PROPERTY ${property})
      foreach(item IN LISTS items)
        if(item MATCHES "^[A-Za-z0-9_.+:-]+$" AND NOT item MATCHES "^-")
          _datatools_identity_here("${item}" id)
          string(MD5 key "${folder}|${target}|${item}")
          set_property(GLOBAL PROPERTY _datatools_seen_${key} "${id}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  _datatools_passed_properties(passed refused)
  foreach(target IN LISTS imported)
    get_target_property(global ${target} IMPORTED_GLOBAL)
    if(global)
      continue()
    endif()
    string(MD5 key "${folder}|${target}")
    set_property(GLOBAL PROPERTY _datatools_snapshot_${key} ON)
    foreach(property IN LISTS passed refused)
      get_property(value TARGET ${target} PROPERTY ${property})
      set_property(GLOBAL PROPERTY _datatools_snapshot_${key}_${property} "${value}")
    endforeach()
  endforeach()
endfunction()

# In out_value, the property of the library that id names (as
# _datatools_identity_here does); out_known is false when the key cannot read
# it: an imported target of a folder below this one that recorded nothing.
function(_datatools_library_property id property out_value out_known)
  string(REGEX REPLACE "^([^|]*)\\|(.*)$" "\\1;\\2" parts "${id}")
  list(GET parts 0 folder)
  list(GET parts 1 name)
  set(${out_known} FALSE PARENT_SCOPE)
  if(TARGET "${name}")
    get_target_property(here "${name}" SOURCE_DIR)
    string(MD5 here "${here}")
    if(here STREQUAL folder)
      get_property(value TARGET "${name}" PROPERTY ${property})
      set(${out_value} "${value}" PARENT_SCOPE)
      set(${out_known} TRUE PARENT_SCOPE)
      return()
    endif()
  endif()
  string(MD5 key "${id}")
  get_property(recorded GLOBAL PROPERTY _datatools_snapshot_${key})
  if(recorded)
    get_property(value GLOBAL PROPERTY _datatools_snapshot_${key}_${property})
    set(${out_value} "${value}" PARENT_SCOPE)
    set(${out_known} TRUE PARENT_SCOPE)
  endif()
endfunction()

# In out_id, which target the link item name of the library owner (an id)
# is, where CMake reads it: in owner's folder, as that folder recorded it at
# its end; in the top-level folder, now. A name that no folder recorded is
# taken only when it is a target of the whole project (not imported, or
# imported GLOBAL) that no folder's own imported target can hide. Empty
# otherwise, and where it is no target.
function(_datatools_resolve owner name out_id)
  set(${out_id} "" PARENT_SCOPE)
  string(MD5 key "${owner}|${name}")
  get_property(recorded GLOBAL PROPERTY _datatools_seen_${key} SET)
  string(MD5 top "${CMAKE_SOURCE_DIR}")
  if(recorded)
    get_property(id GLOBAL PROPERTY _datatools_seen_${key})
  elseif(owner MATCHES "^${top}\\|")
    _datatools_identity_here("${name}" id)
  elseif(TARGET "${name}")
    _datatools_identity_here("${name}" id)
    string(REGEX REPLACE "^.*\\|" "" real "${id}")
    get_target_property(imported "${real}" IMPORTED)
    get_target_property(global "${real}" IMPORTED_GLOBAL)
    get_property(scoped GLOBAL PROPERTY _datatools_scoped_names)
    if((imported AND NOT global) OR name IN_LIST scoped OR real IN_LIST scoped)
      return()
    endif()
  else()
    return()
  endif()
  if(NOT id STREQUAL "none")
    set(${out_id} "${id}" PARENT_SCOPE)
  endif()
endfunction()

# In out_ids, the libraries that the link property of the library id names
# and whose usage requirements reach a compile: "!" when the key cannot tell
# (a generator expression other than $<LINK_ONLY:...>, whose libraries only
# link; an item that target_link_libraries added from another folder, which
# CMake marks with ::@; a name that is no target where it is read). Flags and
# paths only link.
function(_datatools_linked id property out_ids)
  set(${out_ids} "!" PARENT_SCOPE)
  _datatools_library_property("${id}" ${property} items known)
  if(NOT known)
    return()
  endif()
  set(ids "")
  foreach(item IN LISTS items)
    if(item STREQUAL "" OR item MATCHES "^\\$<LINK_ONLY:[^$<>]*>$")
      continue()
    elseif(item MATCHES "\\$<")
      return()
    elseif(item MATCHES "^-" OR item MATCHES "[/\\\\]")
      continue()
    elseif(NOT item MATCHES "^[A-Za-z0-9_.+:-]+$")
      return()
    endif()
    _datatools_resolve("${id}" "${item}" linked)
    if(linked STREQUAL "")
      return()
    endif()
    list(APPEND ids "${linked}")
  endforeach()
  set(${out_ids} "${ids}" PARENT_SCOPE)
endfunction()

# Records in _datatools_scoped_names the names of the imported targets that
# only their folder and those below it see, in every folder below the
# top-level one: such a name may hide a target of the whole project there.
function(_datatools_find_scoped_names folder)
  get_directory_property(below DIRECTORY "${folder}" SUBDIRECTORIES)
  foreach(subfolder IN LISTS below)
    get_directory_property(imported DIRECTORY "${subfolder}" IMPORTED_TARGETS)
    foreach(name IN LISTS imported)
      set(global FALSE)
      if(TARGET "${name}")
        get_target_property(global "${name}" IMPORTED_GLOBAL)
        get_target_property(from "${name}" SOURCE_DIR)
        if(NOT from STREQUAL subfolder)
          set(global FALSE)
        endif()
      endif()
      if(NOT global)
        set_property(GLOBAL APPEND PROPERTY _datatools_scoped_names "${name}")
      endif()
    endforeach()
    _datatools_find_scoped_names("${subfolder}")
  endforeach()
endfunction()

# At the end of the project, after its deferred calls: each template library
# takes the copied rows of _datatools_compile_properties from its target;
# then each target takes the template of the first target of the same key,
# or keeps its own where it has none, and the step that runs before it waits
# for that one: the target that holds the step's rule, which the helpers
# record as _datatools_owner.
function(_datatools_share_templates round)
  _datatools_after_deferred_calls(_datatools_share_templates ${round} last)
  if(NOT last)
    return()
  endif()
  _datatools_find_scoped_names("${CMAKE_SOURCE_DIR}")
  get_property(users GLOBAL PROPERTY _datatools_template_users)
  set(keys "")
  set(templates "")
  foreach(target IN LISTS users)
    _datatools_template_properties(${target} datatools_template_${target})
    _datatools_template_key(${target} key)
    set(template datatools_template_${target})
    list(FIND keys "${key}" found)
    if(key STREQUAL "")
      message(DEBUG "datatools: ${target} keeps a template of its own")
    elseif(found LESS 0)
      list(APPEND keys "${key}")
      list(APPEND templates ${template})
    else()
      list(GET templates ${found} template)
    endif()
    set_property(TARGET ${target} PROPERTY DATATOOLS_TEMPLATE ${template})
    get_property(owner TARGET ${target} PROPERTY _datatools_owner)
    add_dependencies(${owner} ${template})
  endforeach()
endfunction()

# Gives template the copied rows of _datatools_compile_properties, as target
# holds them.
function(_datatools_template_properties target template)
  _datatools_compile_properties(rows)
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([A-Z_]+):copy:")
      continue()
    endif()
    get_property(set TARGET ${target} PROPERTY ${CMAKE_MATCH_1} SET)
    if(set)
      get_property(value TARGET ${target} PROPERTY ${CMAKE_MATCH_1})
      set_property(TARGET ${template} PROPERTY ${CMAKE_MATCH_1} "${value}")
    else()
      set_property(TARGET ${template} PROPERTY ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# In out_key, what decides how target's C compiles, as the project states it
# after its deferred calls: the texts of target's rows of
# _datatools_compile_properties (but the include folders of its arrays'
# headers, which the helpers give each target and which change nothing in
# how C compiles); whether it is a shared library or a program, all that
# its type changes; its folder's C flags and the variables of its C
# compile; and, for each library that LINK_LIBRARIES reaches transitively
# and that passes usage requirements on, which target it is (its folder and
# name, so that two imported targets of one name in two folders differ) and
# the texts of what it passes on. Two targets of one key compile the same C:
# each text is evaluated alike for both. Empty, so that target keeps a
# template of its own, where the key cannot see through: a generator
# expression that reads a target (the consumer's properties among them) or
# its policies or features, a link item that _datatools_linked cannot
# resolve, a library whose links reach past it (the *_DIRECT properties), or
# a folder whose deferred calls never settled.
function(_datatools_template_key target out_key)
  set(${out_key} "" PARENT_SCOPE)
  get_property(unsettled GLOBAL PROPERTY _datatools_unsettled)
  if(unsettled)
    return()
  endif()
  set(reads "\\$<(TARGET_|GENEX_EVAL|COMPILE_FEATURES:)")
  get_target_property(type ${target} TYPE)
  get_target_property(folder ${target} SOURCE_DIR)
  get_property(own_include TARGET ${target} PROPERTY _datatools_include)
  # Position-independence is all a target's type changes in how C compiles.
  set(text library)
  if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    set(text shared)
  elseif(type STREQUAL "EXECUTABLE")
    set(text program)
  endif()
  _datatools_compile_properties(rows)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE ":.*" "" property "${row}")
    get_property(value TARGET ${target} PROPERTY ${property})
    if(property STREQUAL "INCLUDE_DIRECTORIES" AND own_include)
      list(REMOVE_ITEM value ${own_include})
    endif()
    if(value MATCHES "${reads}")
      return()
    endif()
    string(APPEND text "|${property}=${value}")
  endforeach()
  foreach(config IN ITEMS "" ${CMAKE_CONFIGURATION_TYPES} ${CMAKE_BUILD_TYPE})
    if(NOT config STREQUAL "")
      string(TOUPPER "_${config}" config)
    endif()
    get_directory_property(flags DIRECTORY "${folder}" DEFINITION CMAKE_C_FLAGS${config})
    string(APPEND text "|CMAKE_C_FLAGS${config}=${flags}")
  endforeach()
  foreach(variable IN ITEMS CMAKE_C_COMPILE_OBJECT CMAKE_C_COMPILER_TARGET CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN
                            CMAKE_SYSROOT CMAKE_SYSROOT_COMPILE CMAKE_OSX_SYSROOT CMAKE_OSX_DEPLOYMENT_TARGET
                            CMAKE_C_STANDARD_INCLUDE_DIRECTORIES CMAKE_C_COMPILE_OPTIONS_PIC
                            CMAKE_C_COMPILE_OPTIONS_PIE CMAKE_C_COMPILE_OPTIONS_VISIBILITY)
    get_directory_property(value DIRECTORY "${folder}" DEFINITION ${variable})
    string(APPEND text "|${variable}=${value}")
  endforeach()

  _datatools_passed_properties(passed refused)
  string(MD5 hashed "${folder}")
  _datatools_linked("${hashed}|${target}" LINK_LIBRARIES queue)
  set(visited "")
  while(queue)
    if(queue STREQUAL "!")
      return()
    endif()
    list(POP_FRONT queue library)
    if(library IN_LIST visited)
      continue()
    endif()
    list(APPEND visited "${library}")
    string(APPEND text "|{${library}}")
    foreach(property IN LISTS passed refused)
      _datatools_library_property("${library}" ${property} value known)
      if(NOT known OR value MATCHES "${reads}" OR (property IN_LIST refused AND NOT value STREQUAL ""))
        return()
      endif()
      string(APPEND text "|${property}=${value}")
    endforeach()
    _datatools_linked("${library}" INTERFACE_LINK_LIBRARIES linked)
    if(linked STREQUAL "!")
      return()
    endif()
    list(APPEND queue ${linked})
  endwhile()
  if(queue STREQUAL "!")
    return()
  endif()
  string(MD5 key "${text}")
  set(${out_key} "${key}" PARENT_SCOPE)
endfunction()
