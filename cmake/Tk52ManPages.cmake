# Manual pages: every docs/man/<name>.<section> (written in roff with the man
# macros) is compressed at build time and installed into the man folder of its
# section. A program's page is docs/man/<program>.1; adding the file is enough.
include(GNUInstallDirs)
find_program(TK52_GZIP gzip REQUIRED)

file(GLOB TK52_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.[1-8])
set(TK52_MAN_PAGES)
foreach(src ${TK52_MAN_SOURCES})
  get_filename_component(page ${src} NAME)
  if(NOT TK52_BUILD_UI AND page MATCHES "^tk52-console\\.")
    continue()  # no console without the window
  endif()
  string(REGEX REPLACE ".*\\.([1-8])$" "\\1" section ${page})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  # gzip -n: no name or time stamp inside, so the package is reproducible.
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "${TK52_GZIP} -9nc \"$0\" > \"$1\"" ${src} ${out}
    DEPENDS ${src}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND TK52_MAN_PAGES ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(tk52_man_pages ALL DEPENDS ${TK52_MAN_PAGES})
