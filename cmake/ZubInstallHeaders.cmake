# Installs the public headers (run by `cmake --install`; cmake/ZubInstall.cmake sets the inputs):
# the entries and every header they include, each in its folder below the include destination.
set(roots)
foreach(root IN LISTS ZUB_HEADER_ROOTS)
  list(APPEND roots --root ${root})
endforeach()
execute_process(COMMAND ${ZUB_PYTHON} ${ZUB_HEADER_SCRIPT} ${roots} --manifest ${ZUB_HEADER_MANIFEST}
                        ${ZUB_HEADER_ENTRIES}
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The public headers cannot be collected: ${error}")
endif()
file(STRINGS ${ZUB_HEADER_MANIFEST} lines)
# One install per folder.
set(folders)
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 relative)
  list(GET fields 1 file)
  get_filename_component(folder "${relative}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${folder}" key)
  if(NOT DEFINED files_${key})
    list(APPEND folders "${folder}")
  endif()
  list(APPEND files_${key} "${file}")
endforeach()
foreach(folder IN LISTS folders)
  string(MAKE_C_IDENTIFIER "${folder}" key)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZUB_HEADER_DESTINATION}/${folder}" TYPE FILE
       FILES ${files_${key}})
endforeach()
