# ASan + UBSan for the whole tree when KESTROVA_SANITIZE is on (the test configuration).
# The fuzz configuration (clang): every object carries libFuzzer's coverage hooks and the sanitizers;
# only the fuzz targets link libFuzzer's main.
if(KESTROVA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KESTROVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
