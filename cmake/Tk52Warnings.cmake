# tk52_warnings(target): the project's warning set, errors in CI.
function(tk52_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TK52_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
