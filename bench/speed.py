#!/usr/bin/env python3
"""Whole-process speed of qsx against the usual tools, measured in one run.

    python3 bench/speed.py [--build build] [--rounds 5] [--full] [--markdown FILE]

Each comparison runs its commands alternately, round after round, and prints
the median time of each command and the median of the ratios taken round by
round (qsx's time over the other's), so that a busy machine slows both sides of
a ratio alike. What it measures:

  render   `qsx render` to PNG against `mutool draw` and `pdftoppm` on qsx's own
           PDF export and `rsvg-convert` on its SVG export (one process per
           slide, as that tool takes one file), on the example show and on a
           generated 1,000-slide show, at 1024x768 and 4000x3000, one thread;
           the other tools take minutes for all 1,000 slides, so the show is
           measured on slides 1-100 unless --full is given (its slides repeat
           one mix of content);
  jobs     `qsx render -j N` (N: the cores this process may use) against -j 1
           on the 1,000-slide show at 1024x768, when qsx has -j;
  info     `qsx info` time per slide at 10,000 slides against 1,000, and its
           peak memory (maximum resident set) on a show of 36 MiB of bitmaps;
  start    `qsx info` of a one-slide show against `pdfinfo` of a one-page PDF.

Needs mupdf-tools, poppler-utils and librsvg2-bin (`make speed` installs them
and runs this) and a release build with qsx, make_tour and make_bench_shows.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = [(1024, 768), (4000, 3000)]
SCREEN_DPI = 96


def run(cmd, cwd=None, cpu=None):
    """Runs `cmd` (a list, or a string for sh); answers (seconds, max RSS in KiB).
    `cpu`, a list, gets the process's user and system seconds appended."""
    shell = isinstance(cmd, str)
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, shell=shell, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    if cpu is not None:
        cpu.append(usage.ru_utime + usage.ru_stime)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"speed.py: {cmd if shell else ' '.join(cmd)} failed ({proc.returncode}): {err}")
    return seconds, usage.ru_maxrss


def compare(title, commands, rounds, reference=0, before=None):
    """Runs `commands` ({name: cmd}) alternately for `rounds` rounds; prints and
    answers the median seconds of each and the median ratio reference/other."""
    names = list(commands)
    times = {n: [] for n in names}
    for r in range(rounds):
        # Alternate the order too, so that no command always runs first.
        order = names if r % 2 == 0 else list(reversed(names))
        for n in order:
            if before:
                before()
            times[n].append(run(commands[n])[0])
    ref = names[reference]
    rows = []
    print(f"\n{title}")
    for n in names:
        med = statistics.median(times[n])
        if n == ref:
            rows.append((n, med, None))
            print(f"  {n:<34} {med:9.3f} s")
        else:
            ratio = statistics.median(a / b for a, b in zip(times[ref], times[n]))
            rows.append((n, med, ratio))
            print(f"  {n:<34} {med:9.3f} s   {ref} / this = {ratio:.3f}")
    return rows


def tool(path):
    found = shutil.which(path)
    if not found:
        sys.exit(f"speed.py: {path} not found (make speed-deps installs it)")
    return found


def qsx_has_jobs(qsx):
    out = subprocess.run([qsx, "render", "--help"], capture_output=True, text=True)
    return "-j" in (out.stdout + out.stderr)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build", help="the release build folder")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--start-rounds", type=int, default=40, help="rounds of the start-up case")
    ap.add_argument("--full", action="store_true",
                    help="all 1,000 slides at 4000x3000 too (long: the other tools take minutes)")
    ap.add_argument("--only", choices=["render", "jobs", "info", "start"], action="append",
                    help="run only these parts (repeatable)")
    ap.add_argument("--markdown", help="also write the figures as Markdown to this file")
    args = ap.parse_args()
    parts = set(args.only or ["render", "jobs", "info", "start"])

    build = os.path.abspath(args.build)
    qsx = os.path.join(build, "qsx")
    for binary in ("qsx", "make_tour", "make_bench_shows"):
        if not os.access(os.path.join(build, binary), os.X_OK):
            sys.exit(f"speed.py: {build}/{binary} is missing: build the release first")
    mutool, pdftoppm, rsvg, pdfinfo = (tool(t) for t in
                                       ("mutool", "pdftoppm", "rsvg-convert", "pdfinfo"))
    cores = len(os.sched_getaffinity(0))
    has_jobs = qsx_has_jobs(qsx)
    one_thread = ["-j", "1"] if has_jobs else []

    work = tempfile.mkdtemp(prefix="qsx-speed-")
    md = [f"Cores this process may use: {cores}. Rounds: {args.rounds}. Load average at the "
          f"start: {os.getloadavg()[0]:.1f}.", ""]
    try:
        def path(name):
            return os.path.join(work, name)

        def make(*a):
            subprocess.run([os.path.join(build, a[0])] + list(a[1:]), check=True)

        make("make_tour", path("tour.qsx"))
        make("make_bench_shows", "many", "1000", path("many1000.qsx"))

        def clean_out():
            out = path("out")
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)

        if "render" in parts:
            md += ["| show | size | qsx render PNG (s) | against | its time (s) | qsx / it |",
                   "|---|---|---|---|---|---|"]
            for show in ("tour", "many1000"):
                src = path(show + ".qsx")
                # qsx's own exports, as a user gets them (PDF at its default resolution).
                run([qsx, "render", src, "-o", path(show + ".pdf")])
                svgdir = path(show + "-svg")
                os.mkdir(svgdir)
                run([qsx, "render", src, "-o", os.path.join(svgdir, "s-%d.svg")])
                for (w, h) in SIZES:
                    pages = None
                    if show == "many1000" and not args.full:
                        pages = (1, 100)
                    out = path("out")
                    q = [qsx, "render", src, "-s", f"{w}x{h}", "-o", out + "/q-%d.png"] + one_thread
                    m = [mutool, "draw", "-q", "-w", str(w), "-h", str(h), "-o", out + "/m-%d.png",
                         path(show + ".pdf")]
                    p = [pdftoppm, "-png", "-scale-to-x", str(w), "-scale-to-y", str(h),
                         path(show + ".pdf"), out + "/p"]
                    # The SVGs by slide number, whatever padding qsx gave the numbers.
                    numbered = sorted((int(re.sub(r"\D", "", n)), n) for n in os.listdir(svgdir))
                    if pages:
                        q += ["-p", f"{pages[0]}-{pages[1]}"]
                        m.append(f"{pages[0]}-{pages[1]}")
                        p[1:1] = ["-f", str(pages[0]), "-l", str(pages[1])]
                        numbered = [(k, n) for k, n in numbered if pages[0] <= k <= pages[1]]
                    svgs = " ".join(n for _, n in numbered)
                    r = (f"cd {svgdir} && for f in {svgs}; do {rsvg} -w {w} -h {h} "
                         f"-o {out}/r-${{f%.svg}}.png $f || exit 1; done")
                    label = f"{show} {w}x{h}" + (f" slides {pages[0]}-{pages[1]}" if pages else "")
                    rows = compare(f"render {label}",
                                   {"qsx render": q, "mutool draw (PDF)": m,
                                    "pdftoppm (PDF)": p, "rsvg-convert (SVG)": r},
                                   args.rounds, before=clean_out)
                    for n, med, ratio in rows[1:]:
                        md.append(f"| {show}{' 1-100' if pages else ''} | {w}x{h} | "
                                  f"{rows[0][1]:.3f} | {n} | {med:.3f} | {ratio:.2f} |")
            md.append("")

        if "jobs" in parts:
            if has_jobs:
                src = path("many1000.qsx")
                base = [qsx, "render", src, "-o", path("out") + "/q-%d.png"]
                load = os.getloadavg()[0]
                rows = compare(f"render many1000 1024x768, -j {cores} against -j 1",
                               {"-j 1": base + ["-j", "1"], f"-j {cores}": base + ["-j", str(cores)]},
                               args.rounds, before=clean_out)
                speedup = rows[1][2]
                # The processor time of each: what the threads cost on top of the work itself,
                # whatever else the machine runs.
                cpu1, cpun = [], []
                for _ in range(3):
                    clean_out()
                    run(base + ["-j", "1"], cpu=cpu1)
                    clean_out()
                    run(base + ["-j", str(cores)], cpu=cpun)
                cost = statistics.median(cpun) / statistics.median(cpu1)
                print(f"  speed-up {speedup:.2f} x on {cores} cores = {speedup / cores:.2f} x the cores"
                      f" (load average {load:.1f} before); processor time -j {cores} / -j 1 = "
                      f"{cost:.2f}")
                md += [f"-j {cores} against -j 1 (many1000, 1024x768): {rows[0][1]:.3f} s against "
                       f"{rows[1][1]:.3f} s, speed-up {speedup:.2f} = {speedup / cores:.2f} x the "
                       f"core count, with a load average of {load:.1f} from other work on the "
                       f"machine before the run; processor time of -j {cores} over -j 1: "
                       f"{cost:.2f}.", ""]
            else:
                print("\njobs: this qsx has no -j (one thread only)")
                md += ["-j: this qsx has no -j.", ""]

        if "info" in parts:
            make("make_bench_shows", "many", "10000", path("many10000.qsx"))
            make("make_bench_shows", "bitmaps", path("bitmaps.qsx"))
            rows = compare("info, 1,000 against 10,000 slides",
                           {"info 1,000": [qsx, "info", path("many1000.qsx")],
                            "info 10,000": [qsx, "info", path("many10000.qsx")]},
                           args.rounds)
            per1k = rows[0][1] / 1000
            per10k = rows[1][1] / 10000
            growth = 1 / (10 * rows[1][2])  # round by round: (t10k / 10,000) / (t1k / 1,000)
            print(f"  per slide: {per1k * 1e6:.1f} us at 1,000, {per10k * 1e6:.1f} us at 10,000; "
                  f"ratio {growth:.2f}")
            peaks = [run([qsx, "info", path("bitmaps.qsx")])[1] for _ in range(3)]
            size_mb = os.path.getsize(path("bitmaps.qsx")) / 1e6
            peak_mb = statistics.median(peaks) / 1024
            print(f"  peak memory of info on a {size_mb:.1f} MB bitmap show: {peak_mb:.1f} MiB")
            md += [f"info: {per1k * 1e6:.1f} us per slide at 1,000 slides, {per10k * 1e6:.1f} us at "
                   f"10,000 (ratio {growth:.2f}); peak memory {peak_mb:.1f} MiB on a "
                   f"{size_mb:.1f} MB bitmap show.", ""]

        if "start" in parts:
            make("make_bench_shows", "plain", path("plain.qsx"))
            run([qsx, "render", path("plain.qsx"), "-o", path("plain.pdf")])
            rows = compare("start-up: qsx info of a one-slide show against pdfinfo of a one-page PDF",
                           {"qsx info": [qsx, "info", path("plain.qsx")],
                            "pdfinfo": [pdfinfo, path("plain.pdf")]},
                           args.start_rounds)
            ratio = rows[1][2]
            print(f"  qsx info / pdfinfo = {ratio:.2f}")
            md += [f"start-up: qsx info {rows[0][1] * 1000:.1f} ms, pdfinfo {rows[1][1] * 1000:.1f} "
                   f"ms, ratio {ratio:.2f}.", ""]
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("\n".join(md) + "\n")


if __name__ == "__main__":
    main()
