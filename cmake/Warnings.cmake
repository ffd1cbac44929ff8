# Warnings for the project's own targets.
function(tavisk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(TAVISK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
