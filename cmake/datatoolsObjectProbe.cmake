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

# In out_template, a generator expression naming the object library that
# makes target's template object: the template source compiled as target's
# own C sources are, so that the array's object takes what the compiler gives
# them (ABI and target flags, visibility, hardening notes). Each target gets
# a template library of its own, datatools_template_<target>, whose compile
# options, definitions, include folders, C features, visibility and
# position-independence are target's own, read when the build files are
# written (its usage requirements included); at the end of the project,
# targets whose C compiles alike share the template of the first of them
# (_datatools_share_templates), and only the shared ones are built.
function(_datatools_template target out_template)
  set(template datatools_template_${target})
  if(NOT TARGET ${template})
    _datatools_template_source(source)
    _datatools_template_options(options)
    _datatools_position_options(${target} position)
    # A C++ program may name its C++ standard among its options, which a C
    # compiler refuses: the template takes the C standard of C_STANDARD.
    set(cxx_standard "^(--?std=(c|gnu)\\+\\+|/std:c\\+\\+)")
    set(visibility "")
    if(CMAKE_C_COMPILE_OPTIONS_VISIBILITY)
      set(preset "$<TARGET_PROPERTY:${target},C_VISIBILITY_PRESET>")
      set(visibility "$<$<BOOL:${preset}>:${CMAKE_C_COMPILE_OPTIONS_VISIBILITY}${preset}>")
    endif()
    add_library(${template} OBJECT EXCLUDE_FROM_ALL "${source}")
    set_target_properties(${template} PROPERTIES
      INTERPROCEDURAL_OPTIMIZATION OFF
      FOLDER datatools
      COMPILE_OPTIONS "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,EXCLUDE,${cxx_standard}>;${visibility};${position};${options}"
      COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
      COMPILE_FEATURES "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_FEATURES>,INCLUDE,^c_>")
    # Visibility and position-independence come from target alone, as
    # generator expressions: the variables that set them when the template
    # was made may have been set after target was.
    set_property(TARGET ${template} PROPERTY C_VISIBILITY_PRESET)
    set_property(TARGET ${template} PROPERTY POSITION_INDEPENDENT_CODE)
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
      string(TOUPPER "${config}" config)
      set_property(TARGET ${template} PROPERTY INTERPROCEDURAL_OPTIMIZATION_${config} OFF)
    endforeach()
    set_property(TARGET ${target} PROPERTY DATATOOLS_TEMPLATE ${template})
    set_property(GLOBAL APPEND PROPERTY _datatools_template_users ${target})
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
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _datatools_share_templates)")
  endif()
endfunction()

# At the end of the project: each template library takes the properties of
# its target that decide how C compiles and take no generator expression;
# then each target takes the template of the first target whose C compiles
# alike, and the step that runs before it waits for that one: the target
# that holds the step's rule, which the helpers record as _datatools_owner.
function(_datatools_share_templates)
  get_property(users GLOBAL PROPERTY _datatools_template_users)
  set(keys "")
  set(templates "")
  foreach(target IN LISTS users)
    _datatools_template_properties(${target} datatools_template_${target})
    _datatools_template_key(${target} key)
    list(FIND keys "${key}" found)
    if(found LESS 0)
      list(APPEND keys "${key}")
      list(APPEND templates datatools_template_${target})
      set(template datatools_template_${target})
    else()
      list(GET templates ${found} template)
    endif()
    set_property(TARGET ${target} PROPERTY DATATOOLS_TEMPLATE ${template})
    get_property(owner TARGET ${target} PROPERTY _datatools_owner)
    add_dependencies(${owner} ${template})
  endforeach()
endfunction()

# Gives template the properties of target that decide how C compiles and
# take no generator expression; on Apple's platforms, the architecture too,
# which a target may name apart from CMAKE_OSX_ARCHITECTURES.
function(_datatools_template_properties target template)
  foreach(property IN ITEMS C_STANDARD C_STANDARD_REQUIRED C_EXTENSIONS MSVC_RUNTIME_LIBRARY OSX_ARCHITECTURES)
    get_property(set TARGET ${target} PROPERTY ${property} SET)
    if(set)
      get_property(value TARGET ${target} PROPERTY ${property})
      set_property(TARGET ${template} PROPERTY ${property} "${value}")
    else()
      set_property(TARGET ${template} PROPERTY ${property})
    endif()
  endforeach()
endfunction()

# In out_key, what decides how target's C compiles, as the project states it
# at its end: the texts of its compile properties and of what it links (whose
# usage requirements reach its compile), those of its folder's C flags in
# every configuration, and whether it is a shared library or a program. A
# generator expression that reads the consuming target's own properties
# gives each target its own answer, and so its own key.
function(_datatools_template_key target out_key)
  get_target_property(type ${target} TYPE)
  get_target_property(folder ${target} SOURCE_DIR)
  # The include folders of its arrays' headers, which the helpers record,
  # differ from target to target and change nothing in how C compiles.
  get_property(own_include TARGET ${target} PROPERTY _datatools_include)
  # Position-independence is all a target's type changes in how C compiles.
  set(text library)
  if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    set(text shared)
  elseif(type STREQUAL "EXECUTABLE")
    set(text program)
  endif()
  foreach(property IN ITEMS COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FEATURES COMPILE_FLAGS INCLUDE_DIRECTORIES
                            LINK_LIBRARIES C_STANDARD C_STANDARD_REQUIRED C_EXTENSIONS C_VISIBILITY_PRESET
                            POSITION_INDEPENDENT_CODE MSVC_RUNTIME_LIBRARY OSX_ARCHITECTURES)
    get_property(value TARGET ${target} PROPERTY ${property})
    if(property STREQUAL "INCLUDE_DIRECTORIES" AND own_include)
      list(REMOVE_ITEM value ${own_include})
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
  if(text MATCHES "\\$<TARGET_PROPERTY:[^,>]*>")
    string(APPEND text "|${target}")
  endif()
  string(MD5 key "${text}")
  set(${out_key} "${key}" PARENT_SCOPE)
endfunction()
