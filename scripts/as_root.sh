# Sourced by the scripts that install: as_root COMMAND... runs the command as root, directly in a
# root shell and through sudo in a user's shell.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "This needs root: $*" >&2
    echo "Run it in a root shell, or install sudo, then run this again." >&2
    return 1
  fi
}
