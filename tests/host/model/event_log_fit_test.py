#!/usr/bin/env python3
"""The module's event log as an input of the fit: beside the recording of the
same two days, with the recording's accounts, it names each group's bumps and
refused log-ons, and they are the ones the replay finds. A bad or cut-off log,
a log naming an account not given, a log without --accounts and a log alone
are each one line naming the file (and the line), status 2, and the model
written earlier stays as it was."""
import os
import re
import tempfile

from fit_tools import wgserver, wgserver_refused

SOURCE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(SOURCE, "..", "simulate", "models", "busy-all-day.toml")

LOGGED = re.compile(r"^#   the module's event log names (\d+) warnings, (\d+) bumps and (\d+) refused log-ons")
CALLS = re.compile(r"^#   calls: \d+ answered, (\d+) refused by the module")
LENGTHS = re.compile(r"^#   call length, from the \d+ calls that ended of themselves and the (\d+) bumped")


def by_group(text):
    """Per group: (bumps, refusals) as the log names them, and as the replay found them."""
    groups, name = {}, None
    for line in text.splitlines():
        if line.startswith("# Group "):
            name = line.split()[2].rstrip(":")
            groups[name] = {}
        elif name and (m := LOGGED.match(line)):
            groups[name]["logged"] = (int(m.group(2)), int(m.group(3)))
        elif name and (m := CALLS.match(line)):
            groups[name]["refused"] = int(m.group(1))
        elif name and (m := LENGTHS.match(line)):
            groups[name]["bumped"] = int(m.group(1))
    return groups


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-fit-log-") as work:
        recording, data, out = (os.path.join(work, n) for n in ("busy.scn", "data", "fitted.toml"))
        wgserver("simulate", MODEL, "--days", "2", "--record", recording, "--data", data)
        log = os.path.join(data, "quellans.log")
        text = wgserver("model", "fit", recording, log, "--accounts", recording)
        assert re.search(r"^# From .*quellans\.log \(the module's event log\): \d+ warnings, \d+ bumps and \d+ "
                         r"refused log-ons over 2\.00 days\.$", text, re.M), text
        groups = by_group(text)
        bumped = 0
        for name, g in groups.items():
            assert g["logged"] == (g["bumped"], g["refused"]), (name, g)
            bumped += g["bumped"]
        assert bumped > 100, groups

        with open(log) as f:
            lines = f.read().splitlines(keepends=True)
        entry = next(i for i, line in enumerate(lines) if " disconnected by Quellan" in line)
        user = lines[entry].split()[0]

        def changed(at, to):
            return lines[:at] + [to] + lines[at + 1:]

        cases = [
            (changed(entry, "a line the module never writes\n"), [recording], f":{entry + 1}: expected a line of the module's event log"),
            (changed(entry, lines[entry].replace("Date: 06/0", "Date: 02/3")), [recording], f":{entry + 1}: expected a real date"),
            (changed(entry, lines[entry].replace(user, "nobody-1")), [recording], f":{entry + 1}: the log names nobody-1, but the accounts"),
            (lines[:entry] + [lines[entry][:30]], [recording], f":{entry + 1}: expected a line of the module's event log"),
            (lines, [], "cannot give the rates alone"),
        ]
        with open(out, "w") as f:
            f.write("# the sysop's earlier model\n")
        bad = os.path.join(work, "bad.log")
        for content, others, message in cases:
            with open(bad, "w") as f:
                f.writelines(content)
            said = wgserver_refused("model", "fit", *others, bad, "--accounts", recording, "--out", out)
            assert message in said and said.count("\n") == 1, (message, said)
            assert "bad.log" in said or not others, said
        said = wgserver_refused("model", "fit", recording, log, "--out", out)
        assert "quellans.log: the module's event log names user-IDs only: give --accounts" in said, said
        with open(out) as f:
            assert f.read() == "# the sysop's earlier model\n"
        assert not [n for n in os.listdir(work) if n.endswith(".part")]
        print("ok")


if __name__ == "__main__":
    main()
