# Every target of ours builds warning-free with these.
add_library(kelvane_warnings INTERFACE)
target_compile_options(kelvane_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
