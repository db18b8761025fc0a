#!/usr/bin/env bash
# Runs a program as a user without privileges: as nobody when started as
# root (setpriv is in util-linux), else as the user who started it.
#   as_unprivileged_user.sh <program> <args...>
set -eu
if [ "$(id -u)" -ne 0 ]; then exec "$@"; fi
exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all -- "$@"
