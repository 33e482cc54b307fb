# Release builds get the hardening Debian gives its own packages: stack protector, fortified libc
# calls, full RELRO with immediate binding, and a position-independent executable. Sanitizer builds
# keep their own instrumentation only (fortified calls would bypass the sanitizers' interceptors).
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE _vorlix_pie_message LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(WARNING "The linker cannot make position-independent executables: ${_vorlix_pie_message}")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# True (1) in the configurations that are hardened; tests read it to know what to expect.
if(VORLIX_SANITIZE)
  set(VORLIX_HARDENED_GENEX "0")
else()
  set(VORLIX_HARDENED_GENEX "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${VORLIX_HARDENED_GENEX}:-fstack-protector-strong>")
  # The compiler may come with its own level; ours replaces it instead of warning about a redefinition.
  add_compile_options("$<${VORLIX_HARDENED_GENEX}:-U_FORTIFY_SOURCE>"
                      "$<${VORLIX_HARDENED_GENEX}:-D_FORTIFY_SOURCE=2>")
  add_link_options("$<${VORLIX_HARDENED_GENEX}:LINKER:-z,relro,-z,now>")
endif()
