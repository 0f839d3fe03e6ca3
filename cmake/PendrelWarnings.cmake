# Warnings for every target of the project: pendrel_enable_warnings(<target>).
function(pendrel_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(PENDREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
