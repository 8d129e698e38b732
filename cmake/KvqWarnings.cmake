# Warnings and sanitizers for everything the project compiles.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(KVQ_WERROR)
  add_compile_options(-Werror)
endif()
if(KVQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links the several hundred test programs in a fraction of the default
# linker's time. --warn-backrefs (made fatal) keeps the floors' order checked
# as the default linker's one pass over the archives does: a call from the
# core or the platform to anything above it still fails to link.
# Each link runs in one thread: the programs link side by side, and even the
# largest library here links in less CPU time (and no more wall time) alone
# than with a thread a core.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KVQ_HAVE_LLD)
if(KVQ_HAVE_LLD)
  add_link_options(-fuse-ld=lld LINKER:--threads=1 LINKER:--warn-backrefs LINKER:--fatal-warnings)
endif()
