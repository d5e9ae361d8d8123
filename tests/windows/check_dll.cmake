# Checks a DLL's PE headers with objdump: it must export exactly TovaPack and
# DllMain, and import no MinGW runtime DLL and not the OCI library (which is
# bound at run time, so the DLL loads where no OCI is installed).
#   cmake -DOBJDUMP=<objdump> -DDLL=<file> -P check_dll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL}
  OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${DLL}")
endif()
string(REPLACE "\n" ";" lines "${headers}")

set(exports "")
set(imports "")
set(in_names FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  elseif(in_names)
    set(in_names FALSE)
  endif()
  if(line MATCHES "^\tDLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(SORT exports)
if(NOT exports STREQUAL "DllMain;TovaPack")
  message(FATAL_ERROR "exports are [${exports}], expected [DllMain;TovaPack]")
endif()

if(imports STREQUAL "")
  message(FATAL_ERROR "no imports found: objdump output not understood")
endif()
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" name)
  if(name MATCHES "^(libstdc\\+\\+|libgcc|libwinpthread|oci\\.dll)")
    message(FATAL_ERROR "imports ${dll}; all imports: [${imports}]")
  endif()
endforeach()
message(STATUS "exports [${exports}], imports [${imports}]")
