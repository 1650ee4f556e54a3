"""Reads `perf script -F ip,sym,dso` on standard input and prints where a
run's CPU time went: the share of samples with a frame of the module (the
argument, a library's file name) on their stack, which is the module's own
work with every host service it calls, and the rest by routine.

A service the module calls may report an event (an audit entry, output to
another line), and the host's event sink then runs beneath the module's
frame: that is the simulator's own work (its tally, its transcript), so a
sample in the sink counts as the host's wherever it was called from."""
import collections
import sys

module = sys.argv[1]
# The event sink as perf names it: the std::function the host calls it by.
SINK = "std::_Function_handler<void (wgs::event const&)"
samples = module_samples = 0
rest = collections.Counter()
frames = []


def module_work(frames):
    """From the sampled routine outwards: the module's work if a frame of
    the module comes before one of the event sink."""
    for name, dso in frames:
        if name.startswith(SINK):
            return False
        if dso.endswith(module):
            return True
    return False


def take(frames):
    global samples, module_samples
    if not frames:
        return
    samples += 1
    if module_work(frames):
        module_samples += 1
    else:
        rest[frames[0]] += 1


for line in sys.stdin:
    line = line.strip()
    if not line:
        take(frames)
        frames = []
        continue
    fields = line.split(None, 1)
    if len(fields) < 2:
        continue
    name, _, dso = fields[1].rpartition(" (")
    frames.append((name.split("+0x")[0] or "?", dso.rstrip(")").rsplit("/", 1)[-1]))
take(frames)

if samples == 0:
    sys.exit("profile: perf recorded no samples")
host = samples - module_samples
print(f"{samples} samples")
print(f"{module_samples / samples:7.1%}  the module's routines with the host services they call")
print(f"{host / samples:7.1%}  the host and the simulator ({host / max(module_samples, 1):.2f}x the module's work)")
print("\nthe host and the simulator, by routine (self time, of the whole run):")
for (name, dso), n in rest.most_common(15):
    shown = name if len(name) <= 90 else name[:87] + "..."
    print(f"{n / samples:7.1%}  {shown}  [{dso}]")
