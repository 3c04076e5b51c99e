#!/usr/bin/env bash
# tk52ctl reaches the module through the console's own request/reply client
# on Qt Core's event loop: it links neither Qt Serial Bus nor the virtual
# clock the tests run on.
#
#   links_check.sh <tk52ctl>
set -euo pipefail
bin=$1
symbols=$(nm -C "$bin")
# The check sees the program's own symbols, or it proves nothing.
if ! grep -q 'tk52::Client::Submit' <<<"$symbols"; then
    echo "no symbols of the client in $bin: nothing to check against" >&2
    exit 1
fi
fail=0
if ldd "$bin" | grep -q 'libQt6SerialBus'; then
    echo "$bin links Qt Serial Bus" >&2
    fail=1
fi
if grep -q 'tk52::VirtualEventLoop' <<<"$symbols"; then
    echo "$bin holds the virtual event loop" >&2
    fail=1
fi
exit $fail
