# ASan + UBSan for the whole tree when KESTROVA_SANITIZE is on (the test and clang configurations);
# ThreadSanitizer when KESTROVA_TSAN is on (it cannot share a build with ASan).
# The fuzz configuration (clang): every object carries libFuzzer's coverage hooks and the sanitizers;
# only the fuzz targets link libFuzzer's main.
if(KESTROVA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KESTROVA_TSAN)
  if(KESTROVA_SANITIZE)
    message(FATAL_ERROR "KESTROVA_TSAN and KESTROVA_SANITIZE cannot be on in one build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(KESTROVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
