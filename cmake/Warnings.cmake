# kestrova_warnings(target): the warning set every target of ours compiles with. GCC's -Wshadow=local (a
# local hiding another local or a parameter) has no clang spelling, and clang's -Wshadow also flags a
# local named like a field, which we allow; so the GCC build alone checks shadowing. Clang adds
# -Woverloaded-virtual, which GCC 12 leaves out of -Wall.
function(kestrova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-unused-parameter
                         $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                         $<$<CXX_COMPILER_ID:Clang>:-Woverloaded-virtual>)
  if(KESTROVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
