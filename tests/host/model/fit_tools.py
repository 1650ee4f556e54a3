"""What the fit's script tests share: the built wgserver run on the shipped
module, and the fitted model's period lines read back."""
import os
import re
import subprocess

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]

PERIOD = re.compile(r"^#     period (\d\d):(\d\d)-(\d\d):(\d\d): .* per hour \(95%: ([\d.]+) to ([\d.]+)\)")


def wgserver(*args):
    """Its standard output; any status but 0 fails the test."""
    run = subprocess.run([WGSERVER, *args, "--modules", MODULES], capture_output=True, timeout=240,
                         stdin=subprocess.DEVNULL)
    assert run.returncode == 0, (args, run.stderr.decode())
    return run.stdout.decode()


def period_of(line):
    """(first quarter hour, quarter hour after the last, low, high) of a period line, or None."""
    m = PERIOD.match(line)
    if not m:
        return None
    first = int(m.group(1)) * 4 + int(m.group(2)) // 15
    end = int(m.group(3)) * 4 + int(m.group(4)) // 15 or 96
    return first, end, float(m.group(5)), float(m.group(6))


def quarter_rates(rates):
    """A model's calls_per_hour, one number per quarter hour."""
    rates = rates if isinstance(rates, list) else [rates]
    return [r for r in rates for _ in range(96 // len(rates))]


def wgserver_refused(*args):
    """Its one line on standard error, for a run that must end with status 2."""
    run = subprocess.run([WGSERVER, *args, "--modules", MODULES], capture_output=True, timeout=240,
                         stdin=subprocess.DEVNULL)
    assert run.returncode == 2, (args, run.returncode, run.stderr.decode())
    return run.stderr.decode()
