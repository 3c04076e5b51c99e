# The distribution's hardening flags, as dpkg-buildflags gives them with every
# hardening feature on (fortified functions, stack protector, format checks,
# read-only relocations, immediate binding), for every target of an optimised
# build. A sanitizer, fuzz or debug build goes without them (fortified
# functions need optimisation and get in the way of AddressSanitizer).
find_program(TK52_DPKG_BUILDFLAGS dpkg-buildflags)
set(tk52_hardening_default OFF)
if(TK52_DPKG_BUILDFLAGS AND NOT TK52_SANITIZE AND NOT TK52_FUZZ AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(tk52_hardening_default ON)
endif()
option(TK52_HARDENING "Build with the hardening flags of dpkg-buildflags" ${tk52_hardening_default})

function(tk52_dpkg_buildflags var kind)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${TK52_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(out UNIX_COMMAND "${out}")
  set(${var} ${out} PARENT_SCOPE)
endfunction()

if(TK52_HARDENING)
  if(NOT TK52_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "TK52_HARDENING needs dpkg-buildflags (package dpkg-dev)")
  endif()
  tk52_dpkg_buildflags(tk52_cppflags CPPFLAGS)
  tk52_dpkg_buildflags(tk52_cxxflags CXXFLAGS)
  tk52_dpkg_buildflags(tk52_ldflags LDFLAGS)
  add_compile_options(${tk52_cppflags} ${tk52_cxxflags})
  add_link_options(${tk52_ldflags})
  message(STATUS "Hardening flags: ${tk52_cppflags} ${tk52_cxxflags} ${tk52_ldflags}")
  # Installed (and packaged) programs are stripped as the distribution strips
  # them.
  set(CMAKE_STRIP ${PROJECT_SOURCE_DIR}/cmake/tk52-strip.sh)
endif()
