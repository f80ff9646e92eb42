# Fails unless PROGRAM imports every function of the HotSync libraries by
# ordinal. objdump -p lists an import by ordinal as "<ordinal>" with an
# empty name, and one by name with the name after its hint.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PROGRAM}")
endif()
string(REPLACE "\n" ";" lines "${dump}")
set(library "")
set(ordinals 0)
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.*)$")
    string(TOUPPER "${CMAKE_MATCH_1}" library)
  elseif(library MATCHES "^(CONDMGR|INSTAIDE|USERDATA|HSAPI)\\.DLL$")
    if(line MATCHES "^\t[0-9a-f]+ +<none> +[0-9a-f]+ *$" OR
       line MATCHES "^\t[0-9a-f]+ +([0-9]+) *$")
      math(EXPR ordinals "${ordinals} + 1")
    elseif(line MATCHES "^\t[0-9a-f]+ +[0-9]+ +[A-Za-z_]")
      message(FATAL_ERROR "${library} is imported by name: ${line}")
    endif()
  endif()
endforeach()
if(ordinals LESS 20)
  message(FATAL_ERROR "expected 20 ordinal imports, found ${ordinals}:\n${dump}")
endif()
message(STATUS "${ordinals} HotSync library functions imported by ordinal")
