#!/usr/bin/env bash
# Regenerates app/link_order.txt, the order in which the linker lays out the program's functions:
# first those the demo runs from exec until its window rests, then those a short journey through
# the window adds (hovering the sessions, clicking the Terminal switch, the More menu, the agents
# tab, typing a search). Laid out together, the code a resting window has run sits in a few
# megabytes instead of spread over the whole program, and only those pages are mapped; a first
# click maps a few pages more instead of one for each function it runs. Functions the list lacks
# follow in the linker's own order, so a stale list costs memory, never correctness.
# Runs the built program under callgrind on a virtual display; needs valgrind, xvfb and xdotool.
# CI does not run this, it links with the committed list.
#   scripts/link_order.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$(realpath -m "$build/bin/vantorell-connect")
command -v valgrind >/dev/null || { echo "link_order: install valgrind (apt-get install valgrind)" >&2; exit 1; }
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null ||
  { echo "link_order: install xvfb and xdotool" >&2; exit 1; }
[ -x "$program" ] || { echo "link_order: build first: $program is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

# The journey, on the display xvfb-run gives it. Under callgrind the program runs some fifty
# times slower, so every step waits long enough for its frames.
cat > "$work/journey.sh" <<'SH'
set -euo pipefail
work=$1 program=$2
export XDG_RUNTIME_DIR=$work/runtime
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/cg.%p" "$program" --demo \
  >"$work/program.log" 2>&1 &
pid=$!
echo $pid > "$work/pid"
window=
for _ in $(seq 1 300); do
  window=$(xdotool search --name "Vantorell Zadevid" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 1
done
[ -n "$window" ] || { echo "link_order: the window did not open" >&2; kill -INT $pid; exit 1; }
# The start-up animation, then rest.
sleep 40
callgrind_control --dump=rest $pid >/dev/null
at() { xdotool mousemove --window "$window" "$1" "$2"; sleep "${3:-6}"; }
at 440 175
at 440 227
# A quick click on the Terminal switch, as the click benchmark makes it.
at 253 388 2; xdotool click 1; sleep 10
at 700 22 2; xdotool click 1; sleep 10
xdotool key Escape; sleep 8
at 640 66 2; xdotool click 1; sleep 10
at 430 66 2; xdotool click 1; sleep 10
at 400 115 2; xdotool click 1; sleep 4
# Escape would close the window: the journey ends on the typed search.
xdotool type --delay 300 "fix"; sleep 8
kill -INT $pid
wait $pid || true
SH
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/journey.sh" "$work" "$program"

# Function names of the program's own object, part by part: the rest's first, each part's
# costliest first, a name once.
python3 - "$work" "$program" "$root/app/link_order.txt" <<'PY'
import collections, os, re, subprocess, sys
work, program, out = sys.argv[1:]
def part(path):
    obs, fns, cost, owner = {}, {}, collections.Counter(), {}
    ob = fn = None
    after_calls = False
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            called, kind, i, name = m.groups()
            table = obs if kind == "ob" else fns
            if name:
                table[i] = name
            if not called:
                if kind == "ob":
                    ob = obs.get(i)
                else:
                    fn = fns.get(i)
                    owner[fn] = ob
            continue
        if line.startswith("calls="):
            after_calls = True
            continue
        if line[:1].isdigit() or line[:1] in "+-*":
            if after_calls:
                after_calls = False
                continue
            fields = line.split()
            if fn and len(fields) >= 2:
                cost[fn] += int(fields[1])
    mine = [f for f in cost if cost[f] > 0 and (owner.get(f) or "") == program]
    return sorted(mine, key=lambda f: -cost[f])
# The program's own process (its helpers write files of their own): the dump at rest is part 1,
# the journey the part written at exit.
pid = open(os.path.join(work, "pid")).read().strip()
parts = [os.path.join(work, "cg.%s.1" % pid), os.path.join(work, "cg.%s" % pid)]
for p in parts:
    if not os.path.exists(p):
        sys.exit("link_order: callgrind did not write " + os.path.basename(p))
seen, names = set(), []
for p in parts:
    for f in part(p):
        f = re.sub(r"'\d+$", "", f)  # callgrind's mark of a recursion level
        if f not in seen:
            seen.add(f)
            names.append(f)
# SDL's entry points are one jump through its dispatch table, and callgrind books that jump to
# the table's target at times: those the last list held and the program still defines keep their
# place after the name they followed there.
defined = set(l.split()[-1] for l in subprocess.run(["nm", "--defined-only", program], capture_output=True,
                                                      text=True).stdout.splitlines() if l.split())
last = [l.rstrip("\n") for l in open(out)] if os.path.exists(out) else []
kept = set(names)
after = {}
for i, f in enumerate(last):
    if not f.startswith("SDL_") or f in kept or f not in defined:
        continue
    j = i - 1
    while j >= 0 and last[j] not in kept:
        j -= 1
    after.setdefault(last[j] if j >= 0 else None, []).append(f)
placed = after.get(None, [])
for f in names:
    placed.append(f)
    placed.extend(after.get(f, []))
names = placed
with open(out, "w") as o:
    o.write("# Written by scripts/link_order.sh: the program's functions in the order the linker lays\n")
    o.write("# them out. Regenerate it after large changes to what the window runs.\n")
    o.write("\n".join(names) + "\n")
print("link_order: %d functions in %s" % (len(names), out))
PY
