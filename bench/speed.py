#!/usr/bin/env python3
"""Whole-process speed of qsx against the usual tools, measured in one run.

    python3 bench/speed.py [--build build] [--rounds 5] [--full] [--only PART] [--markdown FILE]

Each comparison runs its commands alternately, round after round, and prints
the median time of each command and the median of the ratios taken round by
round (qsx's time over the other's), so that a busy machine slows both sides of
a ratio alike. The peers work from qsx's own PDF (its default 300 dpi) and SVG
exports of the same slides. What it measures (PART):

  render   one thread: `qsx render -j 1` to PNG against `mutool draw` and
           `pdftoppm` on the PDF and `rsvg-convert` on the SVGs (a process
           per slide, as it takes one file), on the example show at 1024x768,
           2048x1536 and 4000x3000; the 60-slide gradient show against mutool
           at the same sizes; a generated 1,000-slide show at 1024x768 and
           4000x3000 against all three (slides 1-100 unless --full);
  cores    all cores (N: the cores this process may use): `qsx render -j N`
           against N `mutool draw` processes, each drawing its share of the
           same pages, on the example and the gradient show at the three
           sizes; and `-j N` against `-j 1` of qsx;
  memory   peak memory (maximum resident set) and page faults of the gradient
           show at 4000x3000, at -j 1 and -j N;
  slide    one 4000x3000 slide (slide 1 of each show), `-j N` against `-j 1`;
  levels   the PNG writer level by level on the example show's slides at
           4000x3000 (build/png_levels): time per slide, one thread and N,
           and bytes;
  web      the web viewer's first painted slide against `qsx render -p 1`
           (bench/web_first_slide.js; needs `make web` first);
  jobs     `qsx render -j N` against -j 1 on the 1,000-slide show at 1024x768;
  info     `qsx info` time per slide at 10,000 slides against 1,000, and its
           peak memory on a show of 36 MiB of bitmaps;
  start    `qsx info` of a one-slide show against `pdfinfo` of a one-page PDF.

Needs mupdf-tools, poppler-utils and librsvg2-bin (`make speed` installs them
and runs this) and a release build with qsx, make_tour, make_bench_shows and
png_levels.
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

SIZES = [(1024, 768), (2048, 1536), (4000, 3000)]
MANY_SIZES = [(1024, 768), (4000, 3000)]
GRADIENT_SLIDES = 60
SCREEN_DPI = 96


def run(cmd, cwd=None, cpu=None, faults=None):
    """Runs `cmd` (a list, or a string for sh); answers (seconds, max RSS in KiB).
    `cpu`, a list, gets the process's user and system seconds appended; `faults`
    its page faults (minor and major)."""
    shell = isinstance(cmd, str)
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, shell=shell, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    if cpu is not None:
        cpu.append(usage.ru_utime + usage.ru_stime)
    if faults is not None:
        faults.append(usage.ru_minflt + usage.ru_majflt)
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


PARTS = ["render", "cores", "memory", "slide", "levels", "web", "jobs", "info", "start"]


def shares(pages, n):
    """`pages` (1-based, in order) cut into at most `n` runs of near-equal length."""
    n = max(1, min(n, len(pages)))
    size, extra = divmod(len(pages), n)
    out, at = [], 0
    for k in range(n):
        take = size + (1 if k < extra else 0)
        out.append(pages[at:at + take])
        at += take
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build", help="the release build folder")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--start-rounds", type=int, default=40, help="rounds of the start-up case")
    ap.add_argument("--full", action="store_true",
                    help="all 1,000 slides at 4000x3000 too (long: the other tools take minutes)")
    ap.add_argument("--only", choices=PARTS, action="append",
                    help="run only these parts (repeatable)")
    ap.add_argument("--markdown", help="also write the figures as Markdown to this file")
    args = ap.parse_args()
    parts = set(args.only or PARTS)

    build = os.path.abspath(args.build)
    qsx = os.path.join(build, "qsx")
    for binary in ("qsx", "make_tour", "make_bench_shows", "png_levels"):
        if not os.access(os.path.join(build, binary), os.X_OK):
            sys.exit(f"speed.py: {build}/{binary} is missing: build the release first")
    mutool, pdftoppm, rsvg, pdfinfo = (tool(t) for t in
                                       ("mutool", "pdftoppm", "rsvg-convert", "pdfinfo"))
    cores = len(os.sched_getaffinity(0))
    has_jobs = qsx_has_jobs(qsx)
    one_thread = ["-j", "1"] if has_jobs else []
    all_threads = ["-j", str(cores)] if has_jobs else []

    work = tempfile.mkdtemp(prefix="qsx-speed-")
    md = [f"Cores this process may use: {cores}. Rounds: {args.rounds}. Load average at the "
          f"start: {os.getloadavg()[0]:.1f}.", ""]
    try:
        def path(name):
            return os.path.join(work, name)

        def make(*a):
            subprocess.run([os.path.join(build, a[0])] + list(a[1:]), check=True)

        def clean_out():
            out = path("out")
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)

        make("make_tour", path("tour.qsx"))
        make("make_bench_shows", "many", "1000", path("many1000.qsx"))
        make("make_bench_shows", "gradients", str(GRADIENT_SLIDES), path("gradients.qsx"))
        slide_counts = {"tour": None, "gradients": GRADIENT_SLIDES, "many1000": 1000}
        exported = set()

        def export(show):
            """qsx's own PDF and SVGs of `show`, as a user gets them; the slide count."""
            src = path(show + ".qsx")
            if show not in exported:
                run([qsx, "render", src, "-o", path(show + ".pdf")])
                os.mkdir(path(show + "-svg"))
                run([qsx, "render", src, "-o", os.path.join(path(show + "-svg"), "s-%d.svg")])
                exported.add(show)
                slide_counts[show] = len(os.listdir(path(show + "-svg")))
            return slide_counts[show]

        def qsx_cmd(show, w, h, threads, pages=None):
            cmd = [qsx, "render", path(show + ".qsx"), "-s", f"{w}x{h}", "-o",
                   path("out") + "/q-%d.png"] + threads
            if pages:
                cmd += ["-p", f"{pages[0]}-{pages[-1]}"]
            return cmd

        def mutool_cmd(show, w, h, pages=None, prefix="m"):
            cmd = [mutool, "draw", "-q", "-w", str(w), "-h", str(h), "-o",
                   path("out") + f"/{prefix}-%d.png", path(show + ".pdf")]
            if pages:
                cmd.append(f"{pages[0]}-{pages[-1]}")
            return cmd

        def ratio_row(label, rows, peer):
            for n, med, ratio in rows[1:]:
                if n == peer:
                    return f"| {label} | {rows[0][1]:.3f} | {n} | {med:.3f} | {ratio:.2f} |"
            return ""

        if "render" in parts:
            md += ["One thread (`qsx render -j 1`):", "",
                   "| show, size | qsx (s) | against | its time (s) | qsx / it |",
                   "|---|---|---|---|---|"]
            for show, sizes, peers in (("tour", SIZES, "all"), ("gradients", SIZES, "mutool"),
                                       ("many1000", MANY_SIZES, "all")):
                export(show)
                svgdir = path(show + "-svg")
                for (w, h) in sizes:
                    pages = None
                    if show == "many1000" and not args.full:
                        pages = list(range(1, 101))
                    commands = {"qsx render": qsx_cmd(show, w, h, one_thread, pages),
                                "mutool draw (PDF)": mutool_cmd(show, w, h, pages)}
                    if peers == "all":
                        p = [pdftoppm, "-png", "-scale-to-x", str(w), "-scale-to-y", str(h),
                             path(show + ".pdf"), path("out") + "/p"]
                        # The SVGs by slide number, whatever padding qsx gave the numbers.
                        numbered = sorted((int(re.sub(r"\D", "", n)), n)
                                          for n in os.listdir(svgdir))
                        if pages:
                            p[1:1] = ["-f", str(pages[0]), "-l", str(pages[-1])]
                            numbered = [(k, n) for k, n in numbered if pages[0] <= k <= pages[-1]]
                        svgs = " ".join(n for _, n in numbered)
                        r = (f"cd {svgdir} && for f in {svgs}; do {rsvg} -w {w} -h {h} "
                             f"-o {path('out')}/r-${{f%.svg}}.png $f || exit 1; done")
                        commands["pdftoppm (PDF)"] = p
                        commands["rsvg-convert (SVG)"] = r
                    label = f"{show}{' 1-100' if pages else ''} {w}x{h}"
                    rows = compare(f"one thread: {label}", commands, args.rounds, before=clean_out)
                    for n, med, ratio in rows[1:]:
                        md.append(f"| {label} | {rows[0][1]:.3f} | {n} | {med:.3f} | {ratio:.2f} |")
            md.append("")

        if "cores" in parts:
            md += [f"All {cores} cores: `qsx render -j {cores}` against {cores} `mutool draw` "
                   "processes, each drawing its share of the pages; and against `qsx render -j 1`:",
                   "", f"| show, size | qsx -j {cores} (s) | {cores} mutool (s) | qsx / mutool | "
                   f"qsx -j 1 (s) | -j {cores} over -j 1 |", "|---|---|---|---|---|---|"]
            for show in ("tour", "gradients"):
                count = export(show)
                for (w, h) in SIZES:
                    parallel = " & ".join(
                        " ".join(mutool_cmd(show, w, h, share, prefix=f"m{k}"))
                        for k, share in enumerate(shares(list(range(1, count + 1)), cores)))
                    rows = compare(f"all cores: {show} {w}x{h}",
                                   {f"qsx -j {cores}": qsx_cmd(show, w, h, all_threads),
                                    f"{cores} mutool": parallel + " & wait",
                                    "qsx -j 1": qsx_cmd(show, w, h, one_thread)},
                                   args.rounds, before=clean_out)
                    over = 1 / rows[2][2]  # round by round: (-j 1) / (-j N)
                    print(f"  -j {cores} over -j 1: {over:.2f} x")
                    md.append(f"| {show} {w}x{h} | {rows[0][1]:.3f} | {rows[1][1]:.3f} | "
                              f"{rows[1][2]:.2f} | {rows[2][1]:.3f} | {over:.2f} |")
            md.append("")

        if "memory" in parts:
            w, h = 4000, 3000
            md += [f"Peak memory, gradient show at {w}x{h}:", "",
                   "| threads | peak (MiB) | page faults | seconds |", "|---|---|---|---|"]
            print(f"\npeak memory and page faults, gradient show at {w}x{h}")
            for threads in (["-j", "1"], all_threads):
                peaks, faults, secs = [], [], []
                for _ in range(3):
                    clean_out()
                    t, rss = run(qsx_cmd("gradients", w, h, threads), faults=faults)
                    peaks.append(rss)
                    secs.append(t)
                peak = statistics.median(peaks) / 1024
                fault = statistics.median(faults)
                print(f"  {' '.join(threads):<8} {peak:8.1f} MiB {fault:9.0f} page faults "
                      f"{statistics.median(secs):7.3f} s")
                md.append(f"| {' '.join(threads)} | {peak:.1f} | {fault:.0f} | "
                          f"{statistics.median(secs):.3f} |")
            md.append("")

        if "slide" in parts:
            w, h = 4000, 3000
            md += [f"One {w}x{h} slide:", "",
                   f"| show, slide | -j 1 (s) | -j {cores} (s) | -j {cores} over -j 1 |",
                   "|---|---|---|---|"]
            for show in ("tour", "gradients"):
                rows = compare(f"one slide: {show} slide 1 at {w}x{h}",
                               {"-j 1": qsx_cmd(show, w, h, one_thread, [1]),
                                f"-j {cores}": qsx_cmd(show, w, h, all_threads, [1])},
                               max(args.rounds, 7), before=clean_out)
                print(f"  -j {cores} over -j 1: {rows[1][2]:.2f} x")
                md.append(f"| {show}, 1 | {rows[0][1]:.3f} | {rows[1][1]:.3f} | {rows[1][2]:.2f} |")
            md.append("")

        if "levels" in parts:
            print()
            out = subprocess.run([os.path.join(build, "png_levels"), path("tour.qsx"),
                                  "4000x3000", str(cores), str(args.rounds)],
                                 check=True, capture_output=True, text=True).stdout
            print(out, end="")
            md += ["```", out.rstrip(), "```", ""]

        if "web" in parts:
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_first_slide.js")
            dist = os.path.join(os.path.dirname(script), "..", "web", "dist", "qsx-core.wasm")
            print("\nweb viewer, first slide against qsx render -p 1")
            if not os.path.exists(dist) or not shutil.which("node"):
                print("  not measured: `make web` first (web/dist), and node")
                md += ["web viewer: not measured (no web/dist).", ""]
            else:
                done = subprocess.run(["node", script, build], capture_output=True, text=True)
                lines = [l for l in done.stdout.splitlines() if l.strip()]
                for l in lines:
                    print("  " + l)
                if done.returncode != 0:
                    tail = done.stderr.strip().splitlines()[-1:] or ["no message"]
                    print(f"  failed ({done.returncode}): {tail[0]}")
                md += ["web viewer (bench/web_first_slide.js):", "", "```"] + lines + ["```", ""]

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
