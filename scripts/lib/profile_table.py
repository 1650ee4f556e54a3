"""Reads `perf script -F ip,sym,dso` on standard input and prints where a
run's CPU time went: the share of samples with a frame of the module (the
argument, a library's file name) on their stack, which is the module's own
work with every host service it calls, and the rest by routine."""
import collections
import sys

module = sys.argv[1]
samples = module_samples = 0
rest = collections.Counter()
frames = []


def take(frames):
    global samples, module_samples
    if not frames:
        return
    samples += 1
    if any(dso.endswith(module) for _, dso in frames):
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
