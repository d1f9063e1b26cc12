# The tuning set manager's registry lists, made from the data file of registered names (the one
# place they are kept) and the generator's list of generated classes (see genregistry.py); a name
# no schema's class backs fails the build.
set(zub_registry_gen ${ZUB_GENERATED_ROOT}/tuning/generated)
add_custom_command(
  OUTPUT ${ZUB_GENERATED_ROOT}/stamps/tuningregistry.stamp ${zub_registry_gen}/registerednames.inc
         ${zub_registry_gen}/tuningaccessors.inc
  COMMAND ${ZUB_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/genregistry.py
          --names ${CMAKE_CURRENT_LIST_DIR}/registered_modules.tsv
          --generated ${zub_registry_gen}/registrylist.inc
          --out ${ZUB_GENERATED_ROOT} --stamp ${ZUB_GENERATED_ROOT}/stamps/tuningregistry.stamp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/genregistry.py ${PROJECT_SOURCE_DIR}/cmake/genutil.py
          ${PROJECT_SOURCE_DIR}/tuning/codegen/schema.py
          ${CMAKE_CURRENT_LIST_DIR}/registered_modules.tsv
          ${zub_registry_gen}/registrylist.inc
  COMMENT "Generating the tuning set manager's registry lists"
  VERBATIM)
target_sources(zub_tuning PRIVATE ${zub_registry_gen}/registerednames.inc ${zub_registry_gen}/tuningaccessors.inc)
