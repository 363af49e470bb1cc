#!/usr/bin/env python3
"""slovomer-report's bash completion as a person meets it: a real interactive bash on a terminal
with bash-completion loaded, keys typed one case at a time, and the command line read back as
readline holds it after Tab (one completion) or Alt+* (every completion, inserted).

    tests/report_completion_test.py COMPLETION-FILE
"""
import fcntl
import os
import pty
import re
import select
import struct
import sys
import tempfile
import termios
import time

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
TAB, ALL = "\t", "\x1b*"  # complete; insert every completion
CMD = "slovomer-report "

# What is typed, the key, and the line readline then holds.
CASES = [
    ("", ALL, "line sentence text word"),
    ("w", TAB, "word "),
    ("-n 3 s", TAB, "-n 3 sentence "),
    ("--line=3 w", TAB, "--line=3 word "),
    ("--li 3 w", TAB, "--li 3 word "),
    ("-an 3 l", TAB, "-an 3 line "),
    ("--from utf-8 w", TAB, "--from utf-8 word "),
    ("--js", TAB, "--json "),
    ("--li", TAB, "--line="),
    ("--files0", TAB, "--files0-from="),
    ("word a.txt --ev", TAB, "word a.txt --every-line "),
    ("--from=u", TAB, "--from=utf-8 "),
    ("--from u", TAB, "--from utf-8 "),
    ("--fr=", ALL, "--fr=cp1251 utf-8"),
    ("-f ", ALL, "-f cp1251 utf-8"),
    ("-jf ", ALL, "-jf cp1251 utf-8"),
    ("-n ", TAB, "-n "),  # a number: nothing is offered
    ("-an ", TAB, "-an "),
    ("--files0-from=li", TAB, "--files0-from=list0 "),
    ("--files0-from li", TAB, "--files0-from list0 "),
    ("--files0-from=./s", TAB, "--files0-from=./sub/"),
    ("-n 3 word a", TAB, "-n 3 word a.txt "),
    ("-aj word a.txt ", ALL, "-aj word a.txt -dash.txt a.txt b.txt list0 sub"),
    ("word -- -", TAB, "word -- -dash.txt "),
    ("-- w", TAB, "-- word "),
    ("-- word -n ", ALL, "-- word -n -dash.txt a.txt b.txt list0 sub"),
]


class Terminal:
    """An interactive bash on a pseudo-terminal of its own."""

    def __init__(self, folder):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
                   "TERM": "dumb", "LC_ALL": "C.UTF-8", "INPUTRC": "/dev/null", "PS1": "$ "}
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
        self.seen = b""

    def send(self, text):
        os.write(self.fd, text.encode())

    def wait_for(self, pattern, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            match = re.search(pattern, self.seen, re.S)
            if match:
                self.seen = self.seen[match.end():]
                return match
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise TimeoutError(f"no {pattern!r} in {self.seen[-400:]!r}")
            try:
                self.seen += os.read(self.fd, 65536)
            except OSError as error:
                raise TimeoutError(f"bash has gone: {self.seen[-400:]!r}") from error

    def run(self, command):
        """Runs a shell command and waits until it is done."""
        self.send(command + "; echo DONE$((6*7))\n")
        self.wait_for(rb"DONE42")

    def close(self):
        os.close(self.fd)
        os.waitpid(self.pid, 0)


def main():
    completion = os.path.abspath(sys.argv[1])
    if not os.path.exists(BASH_COMPLETION):
        print(f"no {BASH_COMPLETION}: scripts/deps.sh --test installs bash-completion")
        return 1
    with tempfile.TemporaryDirectory() as folder:
        for name in ("a.txt", "b.txt", "list0", "-dash.txt"):
            open(os.path.join(folder, name), "w").close()
        os.mkdir(os.path.join(folder, "sub"))
        bash = Terminal(folder)
        failed = 0
        try:
            bash.run(f"source {BASH_COMPLETION} && source '{completion}'")
            # Ctrl+X Ctrl+L shows the line as readline holds it, between marks.
            bash.run("bind -x '\"\\C-x\\C-l\": printf \"\\n<<%s>>\\n\" \"$READLINE_LINE\"'")
            for typed, key, expected in CASES:
                bash.send(CMD + typed + key + "\x18\x0c")
                line = bash.wait_for(rb"<<([^\n]*)>>\r?\n").group(1).decode()
                bash.send("\x05\x15")  # Ctrl+E Ctrl+U: an empty line for the next case
                shown = "Alt+*" if key == ALL else "Tab"
                if line.rstrip() == (CMD + expected).rstrip():
                    print(f"ok   {CMD}{typed}<{shown}>: {line}")
                else:
                    print(f"FAIL {CMD}{typed}<{shown}>: {line!r} instead of {CMD + expected!r}")
                    failed = 1
        finally:
            bash.send("exit\n")
            bash.close()
    return failed


if __name__ == "__main__":
    sys.exit(main())
