# Release builds on Linux keep only the code and data the program reaches: every function and
# object in a section of its own, the unreferenced ones dropped at link time. A smaller executable
# is a smaller resident one, as the kernel maps the pages around every touched page. Sanitizer
# builds keep their instrumentation as it is; other platforms keep their toolchain's defaults.
if(VORLIX_SANITIZE OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"
   OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  return()
endif()
set(_vorlix_lean "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${_vorlix_lean}:-ffunction-sections>" "$<${_vorlix_lean}:-fdata-sections>")
# Calls into shared libraries go through the GOT directly: with immediate binding (see
# hardening.cmake) the lazy-binding stubs only cost space.
add_compile_options("$<${_vorlix_lean}:-fno-plt>")
add_link_options("$<${_vorlix_lean}:LINKER:--gc-sections>" "$<${_vorlix_lean}:LINKER:-O1>"
                 "$<${_vorlix_lean}:LINKER:--as-needed>")
# Everything of ours is linked statically into the programs: nothing needs to be seen from
# outside, and position-independent code of hidden symbols calls and inlines them directly.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

