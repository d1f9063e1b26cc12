# Generated tuning modules: one header and one source per schema namespace, produced at build
# time by gen.py. Outputs are rewritten only when their text changes (the stamp always moves),
# so Ninja's restat keeps an unchanged module from recompiling.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Cached so that the deferred call at the end of the top directory sees them too.
set(ZUB_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(ZUB_CODEGEN ${PROJECT_SOURCE_DIR}/tuning/codegen/gen.py CACHE INTERNAL "")
set(ZUB_CODEGEN_DEPS ${ZUB_CODEGEN} ${PROJECT_SOURCE_DIR}/tuning/codegen/schema.py ${PROJECT_SOURCE_DIR}/cmake/genutil.py CACHE INTERNAL "")

# zub_generate_modules(<out-var> <figures-var> <generated-root> [NAMES <tsv>] <schema>...)
# One custom command per schema; <out-var> receives the generated sources, <figures-var> the
# sources of their figures (compiled into the tests only). With NAMES (the registry's data file)
# the tuning set manager's classes take their registered names from it, and each unit also gets
# the typed accessors of its names.
function(zub_generate_modules out_var figures_var root)
  cmake_parse_arguments(ARG "" "NAMES" "" ${ARGN})
  set(stamps ${root}/stamps)
  set(sources)
  set(figures)
  foreach(schema IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(ns ${schema} NAME_WE)
    set(gen ${root}/tuning/generated)
    set(names_args)
    set(accessors)
    if(ARG_NAMES)
      set(names_args --names ${ARG_NAMES})
      set(accessors ${gen}/${ns}.accessors.cpp)
    endif()
    add_custom_command(
      OUTPUT ${stamps}/${ns}.stamp ${gen}/${ns}.h ${gen}/${ns}.cpp ${gen}/${ns}.figures.cpp ${accessors}
      COMMAND ${ZUB_PYTHON} ${ZUB_CODEGEN} module --schema ${schema} --out ${root} ${names_args}
              --depfile ${stamps}/${ns}.d --stamp ${stamps}/${ns}.stamp
      DEPENDS ${ZUB_CODEGEN_DEPS} ${schema} ${ARG_NAMES}
      DEPFILE ${stamps}/${ns}.d
      COMMENT "Generating tuning module ${ns}"
      VERBATIM)
    list(APPEND sources ${gen}/${ns}.cpp ${accessors})
    list(APPEND figures ${gen}/${ns}.figures.cpp)
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
  set(${figures_var} ${figures} PARENT_SCOPE)
endfunction()

set(ZUB_GENERATED_ROOT ${PROJECT_BINARY_DIR}/generated)
file(GLOB_RECURSE zub_schemas CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tuning/schema/*.schema)
list(SORT zub_schemas)
# The element types shared by every family (trigger ranges and their enumerations) hold no
# module: they form a library of their own, so that code needing them and no module (the
# framework's own tests, the ThreadSanitizer build) compiles no module.
file(GLOB zub_global_schemas CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tuning/schema/globalelements/*.schema)
set(zub_module_schemas ${zub_schemas})
list(REMOVE_ITEM zub_module_schemas ${zub_global_schemas})
zub_generate_modules(zub_global_sources zub_global_figures ${ZUB_GENERATED_ROOT} ${zub_global_schemas})
add_library(zub_tuning_globals STATIC ${zub_global_sources})
target_include_directories(zub_tuning_globals PUBLIC ${PROJECT_SOURCE_DIR} ${ZUB_GENERATED_ROOT})
target_link_libraries(zub_tuning_globals PUBLIC zub_tuning_framework)
target_compile_options(zub_tuning_globals PRIVATE -Werror=switch)
target_link_libraries(zub_tuning PUBLIC zub_tuning_globals)
# The names the tuning set manager registers are kept in the registry's data file alone: its
# classes take them from there (their schemas state none).
set(zub_registered_names ${PROJECT_SOURCE_DIR}/tuning/registry/registered_modules.tsv)
zub_generate_modules(zub_generated_sources zub_generated_figures ${ZUB_GENERATED_ROOT}
                     NAMES ${zub_registered_names} ${zub_module_schemas})
list(APPEND zub_generated_figures ${zub_global_figures})

# The registry's view of all generated classes: X-macro list, all-modules header, rows table.
set(zub_gen_dir ${ZUB_GENERATED_ROOT}/tuning/generated)
add_custom_command(
  OUTPUT ${ZUB_GENERATED_ROOT}/stamps/registry.stamp ${zub_gen_dir}/registrylist.inc
         ${zub_gen_dir}/allmodules.h ${zub_gen_dir}/registryrows.cpp ${zub_gen_dir}/registryfigures.cpp
  COMMAND ${ZUB_PYTHON} ${ZUB_CODEGEN} registry --out ${ZUB_GENERATED_ROOT} --names ${zub_registered_names}
          --stamp ${ZUB_GENERATED_ROOT}/stamps/registry.stamp ${zub_schemas}
  DEPENDS ${ZUB_CODEGEN_DEPS} ${zub_schemas} ${zub_registered_names}
  COMMENT "Generating the tuning module registry rows"
  VERBATIM)
list(APPEND zub_generated_sources ${zub_gen_dir}/registryrows.cpp)

target_sources(zub_tuning PRIVATE ${zub_generated_sources})
target_include_directories(zub_tuning PUBLIC ${ZUB_GENERATED_ROOT})

# The figures the schemas declare, next to the computed ones: a library only the tests link, so
# that the plug-in carries no figures.
add_library(zub_tuning_figures STATIC EXCLUDE_FROM_ALL ${zub_generated_figures} ${zub_gen_dir}/registryfigures.cpp)
target_link_libraries(zub_tuning_figures PUBLIC zub_tuning)

# Test-only schemas (every member kind) become a library of their own that the record tests
# link; it is made at the end of the top directory, once the test target exists.
function(zub_attach_test_schemas)
  if(ZUB_WITH_TESTS)
    add_test(NAME codegen_selftest COMMAND ${ZUB_PYTHON} ${PROJECT_SOURCE_DIR}/tuning/codegen/test_codegen.py)
  endif()
  if(NOT TARGET test_tuning_records)
    return()
  endif()
  target_link_libraries(test_tuning_records PRIVATE zub_tuning_figures)
  file(GLOB schemas CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/tuning/records/schema/*.schema)
  if(NOT schemas)
    return()
  endif()
  set(root ${PROJECT_BINARY_DIR}/generated-tests)
  zub_generate_modules(sources figures ${root} ${schemas})
  add_library(zub_test_schemas STATIC ${sources} ${figures})
  target_include_directories(zub_test_schemas PUBLIC ${root})
  target_link_libraries(zub_test_schemas PUBLIC zub_tuning)
  target_link_libraries(test_tuning_records PRIVATE zub_test_schemas)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zub_attach_test_schemas)
target_compile_options(zub_tuning PRIVATE -Werror=switch)
