# The exported functions are the ones the public header declares: every line
# "TALVEXA_API <type> TALVEXA_CALL <Name>(...". The version script, the .def
# file and the check after each link all take their list from here.
function(talvexa_declared_functions header out_var)
  file(STRINGS "${header}" declarations REGEX "^TALVEXA_API ")
  set(names "")
  foreach(line IN LISTS declarations)
    if(line MATCHES "^TALVEXA_API [^(]* TALVEXA_CALL ([A-Za-z0-9_]+)\\(")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
