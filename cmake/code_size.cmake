# Release builds on Linux keep only the code and data the program reaches: every function and
# object in a section of its own, the unreferenced ones dropped at link time. A smaller executable
# is a smaller resident one, as the kernel maps the pages around every touched page. Sanitizer
# builds keep their instrumentation as it is; other platforms keep their toolchain's defaults.
# vorlix_order_startup(target): see below; a no-op where the lean build does not apply.
function(vorlix_order_startup target)
endfunction()
set(VORLIX_STARTUP_ORDERED_GENEX "0")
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

# The gold linker lays out sections in a given order: the program's start-up code goes together
# (cmake/startup_order.txt, written by scripts/startup_order.py), so that starting touches a few
# contiguous blocks of the executable instead of every block of it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=gold" VORLIX_HAVE_GOLD)
if(VORLIX_HAVE_GOLD)
  add_link_options("$<${_vorlix_lean}:-fuse-ld=gold>")
  set(VORLIX_STARTUP_ORDERED_GENEX "${_vorlix_lean}")
  function(vorlix_order_startup target)
    set(order ${PROJECT_SOURCE_DIR}/cmake/startup_order.txt)
    target_link_options(${target} PRIVATE "$<${_vorlix_lean}:LINKER:--section-ordering-file,${order}>")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endfunction()
endif()
