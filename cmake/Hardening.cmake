# Hardening, as Debian builds its own packages (the flags of dpkg-buildflags): checked buffer
# functions (fortify), format strings checked and a format that is not a literal refused, a stack
# protector, a position-independent program, and relocations made read-only and bound at start
# (full RELRO, bind-now). On by default in Release builds, the type the package is built with.
# The sanitizer build (Debug) goes without: fortified functions need optimisation.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(slovomer_hardening_default ON)
else()
  set(slovomer_hardening_default OFF)
endif()
option(SLOVOMER_HARDENING "Build with Debian's hardening flags" ${slovomer_hardening_default})

if(SLOVOMER_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  # Executables get -fPIE and -pie. Qt asks -fPIC of the code that uses it, which is no less
  # position-independent.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
