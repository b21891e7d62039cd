#!/usr/bin/env python3
"""The input limits of the fuzz targets and one large valid input for each.

  fuzz-seed.py max-len <target>                 the -max_len of the target
  fuzz-seed.py tools <target>                   build targets the seed needs
  fuzz-seed.py make <target> <out-dir> <build>  writes the large seed into
                                                out-dir (tools from build)
  fuzz-seed.py targets                          every target named here

The large seeds are made at run time, from a committed seed whose
repeatable part is repeated (a data line, a RUN block, an XML element) or by
the example generator and convall for the binary formats, so that a campaign
starts from an input of some MB and size faults lie within reach. A target
without an entry here is refused.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
MiB = 1 << 20

# target: (max_len, recipe). Recipes:
#   ("repeat", seed, first, last, size): the lines from the first line that
#     matches first through the first line from there on that matches last
#     (up to the line before it when last begins with "until:") are repeated
#     after themselves until the file holds size bytes
#   ("rge", size): an implantation profile of as many rows as size holds
#   ("generate", format, convall-format or None): a run of 16 histograms of
#     65536 bins by the example generator, converted by convall if asked
TEXT = 4 * MiB
BINARY = 8 * MiB
TARGETS = {
    "datahandler_text_fuzz": (TEXT, ("repeat", "datahandler/text/table.dat", r"^10 0\.1", r"^20 0\.2", 2 * MiB)),
    "runlist_fuzz": (TEXT, ("repeat", "batch/runlist_seeds/runlist_file.txt", r"^2043", r"^2043", 2 * MiB)),
    "yfl2yfl_fuzz": (TEXT, ("repeat", "batch/yfl2yfl_seeds/old_syntax.yfl", r"^RUN", "until:^STATISTIC", 2 * MiB)),
    "YflReaderFuzz": (TEXT, ("repeat", "yfl/seeds/full.yfl", r"^RUN data/deltat_tdc_gps_2874", "until:^RUN", 2 * MiB)),
    "xelostep_fuzz": (TEXT, ("repeat", "xeloStep/fuzz_seeds/fitted.yfl", r"^\s+2\s", r"^\s+2\s", 2 * MiB)),
    "vesk_fuzz": (TEXT, ("repeat", "vesk/fuzz_seeds/db.txt", r"^dataT = ", r"^\d+,,,", 2 * MiB)),
    "vesk_handoff_fuzz": (TEXT, ("repeat", "vesk/handoff_seeds/data.dat", r"^10, 2,", r"^10, 2,", 2 * MiB)),
    "vesk_script_fuzz": (MiB, ("repeat", "vesk/script_seeds/lambda.vsk", r"^var lambda_nm ", r"^var lambda_nm ",
                               MiB // 2)),
    "vesk_startup_fuzz": (TEXT, ("repeat", "vesk/startup_seeds/recent.xml", r"<path_file_name>/data/b",
                                 r"<path_file_name>/data/b", 2 * MiB)),
    "vesk_plot_startup_fuzz": (TEXT, ("repeat", "vesk/startup_seeds/default.xml", r"<marker_list>", r"<marker_list>",
                                      2 * MiB)),
    "xeloedit_prefs_fuzz": (TEXT, ("repeat", "xeloedit/prefs_seeds/used.xml", r"<path_file_name>/home/u/2042",
                                   r"<path_file_name>/home/u/2042", 2 * MiB)),
    "startup_fuzz": (TEXT, ("repeat", "yfl/startup_seeds/default.xml", r"<data_path>/data/xelo/psi/bin",
                            r"<data_path>/data/xelo/psi/bin", 2 * MiB)),
    "plugin_startup_fuzz": (TEXT, ("repeat", "plugins/startup_seeds/nonlocal.xml", r"<data_path>", r"<data_path>",
                                   2 * MiB)),
    "xelowiz_defs_fuzz": (TEXT, ("repeat", "xeloWiz/fuzz_seeds/xelofit_funcs.xml", r"^  <func>", r"^  </func>",
                                 2 * MiB)),
    "xelolines_fuzz": (TEXT, ("repeat", "runheader/fuzz_lines/good.txt", r"^008 - ", r"^008 - ", 2 * MiB)),
    "function_fuzz": (TEXT, ("repeat", "functions/fuzz_seeds/block1.txt", r"^fun1 ", r"^fun1 ", 2 * MiB)),
    # the target takes at most 4096 bytes
    "theory_fuzz": (4096, ("repeat", "theory/fuzz_seeds/kt.txt", r".", r".", 4000)),
    "rge_fuzz": (TEXT, ("rge", 2 * MiB)),
    "convert_qht_fuzz": (BINARY, ("generate", "xelo-root", "qht")),
    "mud_fuzz": (BINARY, ("generate", "xelo-root", "mud")),
    "datahandler_kxn_fuzz": (BINARY, ("generate", "kxn-bin", None)),
    "kxn_fuzz": (BINARY, ("generate", "kxn-bin", None)),
    "datahandler_root_fuzz": (BINARY, ("generate", "xelo-root", None)),
    "rootio_fuzz": (BINARY, ("generate", "xelo-root", None)),
}


def fail(text):
    sys.stderr.write("fuzz-seed: " + text + "\n")
    sys.exit(2)


def entry(target):
    if target not in TARGETS:
        fail("no limits or large seed for the target '%s': add it to scripts/fuzz-seed.py" % target)
    return TARGETS[target]


def repeat(seed, first, last, size):
    with open(os.path.join(DATA, seed), "rb") as f:
        lines = f.read().decode("latin-1").splitlines(keepends=True)
    start = next((i for i, l in enumerate(lines) if re.search(first, l)), None)
    if start is None:
        fail("%s holds no line matching %r" % (seed, first))
    before = last.startswith("until:")
    pattern = last[len("until:"):] if before else last
    end = next((i for i in range(start + 1 if before else start, len(lines)) if re.search(pattern, lines[i])), None)
    if end is None:
        fail("%s holds no line matching %r after line %d" % (seed, pattern, start + 1))
    block = lines[start:end] if before else lines[start:end + 1]
    text = "".join(block)
    fixed = len("".join(lines))
    copies = max(1, (size - fixed) // max(1, len(text)))
    out = lines[:start] + block + [text] * copies + lines[start + len(block):]
    return "".join(out).encode("latin-1")


def rge(size):
    rows = [" synthetic implantation profile\n", " Energy Sigma ...\n", "\n", "   DEPTH   PARTICLES\n"]
    n, depth = 0, 1.0
    text_size = sum(len(r) for r in rows)
    while text_size < size:
        row = "%.4f  %d\n" % (depth, 1000 + (n * 7919) % 50000)
        rows.append(row)
        text_size += len(row)
        depth += 1e5 / (size / 16.0)
        n += 1
    return "".join(rows).encode("ascii")


def run(args, cwd):
    r = subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        fail("%s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace")[-2000:]))


def generate(fmt, convert, out, build):
    gen = os.path.join(build, "tests", "bin", "xelo_make_example")
    run([gen, out, "large", "--format", fmt, "--histos", "16", "--bins", "65536"], out)
    ext = {"kxn-bin": ".bin", "xelo-root": ".root"}[fmt]
    made = os.path.join(out, "large" + ext)
    os.remove(os.path.join(out, "large.yfl"))
    if convert is None:
        return
    run([os.path.join(build, "bin", "convall"), "-f", "large" + ext, "-c", {"kxn-bin": "kxn-bin",
                                                                          "xelo-root": "xeloroot"}[fmt], convert,
         "-p", out], out)
    os.remove(made)


def main(argv):
    if len(argv) == 2 and argv[1] == "targets":
        print("\n".join(sorted(TARGETS)))
        return 0
    if len(argv) == 3 and argv[1] == "max-len":
        print(entry(argv[2])[0])
        return 0
    if len(argv) == 3 and argv[1] == "tools":
        recipe = entry(argv[2])[1]
        if recipe[0] == "generate":
            print("xelo_make_example convall" if recipe[2] else "xelo_make_example")
        return 0
    if len(argv) == 5 and argv[1] == "make":
        target, out, build = argv[2], os.path.abspath(argv[3]), os.path.abspath(argv[4])
        recipe = entry(target)[1]
        os.makedirs(out, exist_ok=True)
        if os.listdir(out):
            return 0  # made before
        if recipe[0] == "repeat":
            data = repeat(*recipe[1:])
        elif recipe[0] == "rge":
            data = rge(recipe[1])
        else:
            generate(recipe[1], recipe[2], out, build)
            return 0
        with open(os.path.join(out, "large" + os.path.splitext(recipe[1] if recipe[0] == "repeat" else "x.rge")[1]),
                  "wb") as f:
            f.write(data)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
