# tk52_pack_after(maker target...): the targets that pack generated files
# into Qt resources (the library and the object libraries qt_add_resources
# makes for it) wait for `maker`, the one target that generates the files.
# Otherwise each packing target runs the generating command itself, and one
# may read a file while another is still writing it. Names that are not
# targets are skipped.
function(tk52_pack_after maker)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      add_dependencies(${t} ${maker})
    endif()
  endforeach()
endfunction()
