#!/bin/sh
# strip as Debian's packaging strips programs: the symbols, and the compiler's
# version notes (.comment, .note) that nothing reads.
exec strip --remove-section=.comment --remove-section=.note "$@"
