# Register records generated from the schemas (zerur/regcalc/README.md): per schema one header and
# one source per unit, written only when their text changes (the stamp always moves), so Ninja's
# restat keeps an unchanged record from recompiling.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZUB_REGGEN_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(ZUB_REGGEN ${CMAKE_CURRENT_LIST_DIR}/gen/regen.py CACHE INTERNAL "")
set(ZUB_REGGEN_DEPS ${ZUB_REGGEN} ${CMAKE_CURRENT_LIST_DIR}/gen/regschema.py ${PROJECT_SOURCE_DIR}/cmake/genutil.py CACHE INTERNAL "")

# zub_generate_registers(<target> <generated-root> <schema>...)
# Adds the generated sources of every schema to <target> and the root to its include path.
function(zub_generate_registers target root)
  foreach(schema IN LISTS ARGN)
    get_filename_component(stem ${schema} NAME_WE)
    # The units of a schema (one per version) are known only from its text: ask the generator,
    # and configure again when the schema changes.
    execute_process(COMMAND ${ZUB_REGGEN_PYTHON} ${ZUB_REGGEN} outputs --schema ${schema} --out ${root}
                    OUTPUT_VARIABLE outputs RESULT_VARIABLE result ERROR_VARIABLE error
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "register schema ${schema}: ${error}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${schema})
    set(stamp ${root}/stamps/regcalc/${stem}.stamp)
    add_custom_command(
      OUTPUT ${stamp} ${outputs}
      COMMAND ${ZUB_REGGEN_PYTHON} ${ZUB_REGGEN} generate --schema ${schema} --out ${root}
              --depfile ${stamp}.d --stamp ${stamp}
      DEPENDS ${ZUB_REGGEN_DEPS} ${schema}
      DEPFILE ${stamp}.d
      COMMENT "Generating register record ${stem}"
      VERBATIM)
    list(FILTER outputs INCLUDE REGEX "\\.cpp$")
    target_sources(${target} PRIVATE ${outputs})
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

file(GLOB zub_register_schemas CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/records/*.rec)
list(SORT zub_register_schemas)
