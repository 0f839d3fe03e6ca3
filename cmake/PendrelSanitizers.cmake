# PENDREL_SANITIZE=ON instruments everything built after this point.
if(PENDREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# PENDREL_FUZZ=ON (clang) instruments the libraries for coverage-guided fuzzing.
if(PENDREL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
