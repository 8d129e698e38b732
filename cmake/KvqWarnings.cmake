# Warnings and sanitizers for everything the project compiles.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(KVQ_WERROR)
  add_compile_options(-Werror)
endif()
if(KVQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
