# cmake -DTS=<catalogue> -P Tk52CheckTranslations.cmake
#
# Fails when the catalogue, as lupdate has just brought it up to date with the
# sources, holds a text without its translation (new, unfinished or empty) or
# a translation whose text is no longer in the sources.
file(READ "${TS}" ts)
string(REGEX MATCHALL "<translation type=\"(unfinished|vanished|obsolete)\"" unfinished "${ts}")
string(REGEX MATCHALL "<translation>\n? *</translation>|<translation/>" empty "${ts}")
list(LENGTH unfinished n_unfinished)
list(LENGTH empty n_empty)
if(n_unfinished GREATER 0 OR n_empty GREATER 0)
  # Name the texts concerned.
  string(REGEX MATCHALL "<source>[^<]*(<byte[^>]*>[^<]*)*</source>\n *<translation type=\"(unfinished|vanished|obsolete)\"" bad "${ts}")
  set(names "")
  foreach(b IN LISTS bad)
    string(REGEX REPLACE "^<source>(.*)</source>.*type=\"([a-z]+)\"$" "  \\2: \\1" line "${b}")
    string(APPEND names "${line}\n")
  endforeach()
  message(FATAL_ERROR
    "The English translation is not finished (${n_unfinished} texts unfinished or gone, "
    "${n_empty} empty):\n${names}"
    "Bring the catalogue up to date with `cmake --build <build> --target tk52_update_translations`, "
    "then translate the new texts in ui/i18n/tk52_en.ts (Qt Linguist, or by hand).")
endif()
