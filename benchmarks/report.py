"""Turns the benchmark outputs of ./bench into the results table (benchmarks/results.md)."""
import datetime
import json
import os
import re
import sys

out, dest = sys.argv[1], sys.argv[2]
cpu = "unknown CPU"
with open("/proc/cpuinfo") as f:
    for line in f:
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break

rows = []
for name in ("core", "import", "vault", "desktop", "screens"):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        continue
    for b in json.load(open(path))["benchmarks"]:
        per_second = f"{b['items_per_second']:,.0f} per second" if "items_per_second" in b else ""
        rows.append((b["name"], f"{b['real_time']:.3f} {b['time_unit']}", per_second))

lines = ["# Benchmark results", "",
         f"Machine: {cpu}, {os.cpu_count()} cores. Date: {datetime.date.today()}.", "",
         "| benchmark | time per operation | throughput |", "|---|---|---|"]
lines += [f"| {n} | {t} | {e} |" for n, t, e in rows]

gui = {}
for label in ("vorlix", "bare-quick-software", "bare-quick-opengl"):
    p = os.path.join(out, f"gui-{label}.txt")
    if not os.path.exists(p):
        continue
    medians = [l for l in open(p) if l.startswith("median:")]
    if medians:
        gui[label] = dict(re.findall(r"(\w+)=([\w./-]+)", medians[-1]))
if gui:
    lines += ["", "Programs under Xvfb (gui-metrics, medians of the runs):", "",
              "| program | first_draw_ms | startup_ms | rss_mb | idle_cpu_pct |", "|---|---|---|---|---|"]
    lines += [f"| {l} | {k.get('first_draw_ms')} | {k.get('startup_ms')} | {k.get('rss_mb')} | {k.get('idle_cpu_pct')} |"
              for l, k in gui.items()]
    try:
        ratio = float(gui["vorlix"]["first_draw_ms"]) / float(gui["bare-quick-software"]["first_draw_ms"])
        lines += ["", f"First paint of vorlix over the bare Quick window (software scene graph): {ratio:.2f}x"]
    except (KeyError, ValueError, ZeroDivisionError):
        pass

text = "\n".join(lines) + "\n"
with open(dest, "w") as f:
    f.write(text)
print(text)
