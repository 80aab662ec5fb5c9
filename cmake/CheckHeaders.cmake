# cmake -DCXX=... -DCC=... -DINCLUDE_DIR=.../include -P CheckHeaders.cmake
#
# Compiles every header under INCLUDE_DIR/velane on its own, as a host would
# include it: C++17 with warnings as errors, and the C interface's header also
# as C99. Fails with the compiler's words for the first header that does not.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/velane/*.h)
if(NOT headers)
  message(FATAL_ERROR "no headers under ${INCLUDE_DIR}/velane")
endif()
set(work ${CMAKE_CURRENT_BINARY_DIR}/header_check)
file(MAKE_DIRECTORY ${work})
set(failed)
foreach(header IN LISTS headers)
  set(runs "CXX;-std=c++17;-x;c++")
  if(header STREQUAL "velane/velane.h")
    list(APPEND runs "CC;-std=c99;-x;c")
  endif()
  while(runs)
    list(POP_FRONT runs compiler standard x language)
    set(source ${work}/check.${language})
    file(WRITE ${source} "#include <${header}>\n#include <${header}>\nint velane_header_check;\n")
    execute_process(COMMAND ${${compiler}} ${standard} -Wall -Wextra -Wpedantic -Werror -fsyntax-only
        -I${INCLUDE_DIR} ${x} ${language} ${source}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message("${header} (${standard}):\n${output}")
      list(APPEND failed "${header} (${standard})")
    endif()
  endwhile()
endforeach()
list(LENGTH headers count)
if(failed)
  message(FATAL_ERROR "headers that a host cannot include: ${failed}")
endif()
message("${count} headers compile on their own")
