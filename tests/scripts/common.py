"""What the script tests share: where the sources and the built program
are, and a run of the program in a scratch directory."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ.get("OXLIP_SOURCE") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = os.path.join(SOURCE, "scripts")
EXAMPLES = os.path.join(SOURCE, "examples")
RESULTS = os.path.join(SOURCE, "tests", "results")
sys.path.insert(0, SCRIPTS)


def program():
    """The command that runs the built oxlip (with the cross build's runner)."""
    binary = os.environ.get("OXLIP_BINARY")
    if not binary:
        raise RuntimeError("OXLIP_BINARY names no program: run the tests through ctest")
    return shlex.split(os.environ.get("OXLIP_RUNNER", "")) + [binary]


def script(name, *args, cwd=None, stdin=None):
    """Runs scripts/NAME with this Python: (status, stdout, stderr)."""
    p = subprocess.run([sys.executable, os.path.join(SCRIPTS, name)] + list(args), cwd=cwd,
                       input=stdin, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


class Scratch:
    """A temporary directory, removed at the end of a `with`."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="oxlip-scripts-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def with_iout(input_text, iout):
    """./input text with its iout record replaced."""
    lines = input_text.split("\n")
    nsel = max(int(lines[4][:10]), 0)
    k = 8 + nsel  # record 9 + nsel
    lines[k] = "%10d" % iout + lines[k][10:]
    return "\n".join(lines)


def run_example(directory, example, iout=None, domain=None):
    """Copies an example into `directory` (its iout or ./domain replaced when
    given) and runs the program there: (status, stdout, stderr)."""
    with open(os.path.join(EXAMPLES, example, "input")) as f:
        text = f.read()
    if iout is not None:
        text = with_iout(text, iout)
    with open(os.path.join(directory, "input"), "w") as f:
        f.write(text)
    if domain is None:
        shutil.copy(os.path.join(EXAMPLES, example, "domain"), directory)
    else:
        with open(os.path.join(directory, "domain"), "w") as f:
            f.write(domain)
    p = subprocess.run(program(), cwd=directory, capture_output=True, text=True, timeout=600)
    return p.returncode, p.stdout, p.stderr
