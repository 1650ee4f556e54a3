#!/usr/bin/env python3
"""The profile's table from a few samples as `perf script -F ip,sym,dso`
prints them: the module's own routines and the host services they call
count as the module's work; the host's own routines, and the simulator's
event sink even where a service the module called reported an event, count
as the host's."""
import os
import subprocess
import sys

TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts", "lib", "profile_table.py")
SINK = ("std::_Function_handler<void (wgs::event const&), sim::(anonymous namespace)::engine::run()::"
        "{lambda(wgs::event const&)#1}>::_M_invoke")
LIB = "/b/host/runtime/libwgserver.so"
MODULE = "/b/modules/QUELLANS.DLL"
PROGRAM = "/b/host/wgserver/wgserver"

# Each sample from the sampled routine outwards: (routine, file).
SAMPLES = [
    # the module's own routine, from the host's clock
    [("poll_channels", MODULE), ("wgs::host_advance_to", LIB), ("main", PROGRAM)],
    # a host service the module called, with a library routine under it
    [("__memcmp_evex_movbe", "/usr/lib/libc.so.6"), ("read_by_key", LIB), ("count_event", MODULE),
     ("wgs::host_logon", LIB), ("main", PROGRAM)],
    # the sink, told of an audit entry the module wrote
    [(SINK, PROGRAM), ("wgs::host_audit", LIB), ("audit_entry_args", LIB), ("bump_victim", MODULE),
     ("main", PROGRAM)],
    # a routine the sink calls, told of output the module sent to another line
    [("__memcmp_evex_movbe", "/usr/lib/libc.so.6"), (SINK, PROGRAM), ("send_output_to_other", LIB),
     ("bump_victim", MODULE), ("main", PROGRAM)],
    # the host's own work, and the sink called by the host
    [("wgs::refresh_weights", LIB), ("wgs::host_advance_to", LIB), ("main", PROGRAM)],
    [(SINK, PROGRAM), ("wgs::host_logon", LIB), ("main", PROGRAM)],
]


def perf_script(samples):
    out = []
    for sample in samples:
        out += [f"\t{0x1000 + i:16x} {name}+0x{i + 16:x} ({path})" for i, (name, path) in enumerate(sample)]
        out.append("")
    return "\n".join(out) + "\n"


def main():
    table = subprocess.run([sys.executable, TABLE, "QUELLANS.DLL"], input=perf_script(SAMPLES), text=True,
                           capture_output=True, check=True).stdout
    lines = table.splitlines()
    expected = ["6 samples", "  33.3%  the module's routines with the host services they call",
                "  66.7%  the host and the simulator (2.00x the module's work)"]
    if lines[:3] != expected:
        sys.exit(f"profile table: expected\n{chr(10).join(expected)}\ngot\n{table}")
    by_routine = [line for line in lines[5:] if line.strip()]
    for name in ("wgs::refresh_weights", "__memcmp_evex_movbe", "std::_Function_handler<void (wgs::event const&)"):
        if not any(name in line for line in by_routine):
            sys.exit(f"profile table: {name} is not among the host's routines:\n{table}")
    if any("read_by_key" in line or "poll_channels" in line for line in by_routine):
        sys.exit(f"profile table: module work listed as the host's:\n{table}")
    print("ok")


if __name__ == "__main__":
    main()
