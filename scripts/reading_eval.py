#!/usr/bin/env python3
"""Scores `lumi words` on the reading sets in tests/data/reading/.

Each set line is: category TAB text TAB reading. A reading is lower-case
words; "{a|b}" accepts either alternative ("{a|}" makes a optional). A
sentence counts as right when the words of all its tokens, joined by single
blanks, are exactly one of the accepted readings.

    scripts/reading_eval.py [--lumi build/lumi] [--seed-rules] [--show-wrong] SET...

prints the share read exactly per category and overall. With --changed it
also runs the seed rules and reports the share of tokens whose reading
(words or punctuation) the reading layer changes.
"""
import argparse
import collections
import re
import subprocess
import sys


def reading_regex(reading):
    out, i = [], 0
    for m in re.finditer(r"\{([^{}]*)\}", reading):
        out.append(re.escape(reading[i:m.start()]))
        out.append("(?:" + "|".join(re.escape(a) for a in m.group(1).split("|")) + ")")
        i = m.end()
    out.append(re.escape(reading[i:]))
    return re.compile("".join(out).replace("\\ ", " ").strip() + r"\Z")


def lumi_lines(lumi, text, seed):
    args = [lumi, "words"] + (["--seed-rules"] if seed else []) + ["--", text]
    r = subprocess.run(args, capture_output=True, text=True)
    return [l.split("\t") for l in r.stdout.splitlines()]


def spoken(lines):
    words = " ".join(f[3] for f in lines if len(f) > 3 and f[3])
    return re.sub(r" +", " ", words).strip().lower()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("sets", nargs="+")
    ap.add_argument("--lumi", default="build/lumi")
    ap.add_argument("--seed-rules", action="store_true")
    ap.add_argument("--changed", action="store_true")
    ap.add_argument("--show-wrong", action="store_true")
    a = ap.parse_args()
    right, total = collections.Counter(), collections.Counter()
    tokens = changed = 0
    for path in a.sets:
        for line in open(path, encoding="utf-8"):
            if line.startswith("#") or not line.strip():
                continue
            cat, text, reading = line.rstrip("\n").split("\t")
            lines = lumi_lines(a.lumi, text, a.seed_rules)
            got = spoken(lines)
            total[cat] += 1
            if reading_regex(reading).match(got):
                right[cat] += 1
            elif a.show_wrong:
                print(f"{cat}\t{text}\n  want {reading}\n  got  {got}")
            if a.changed:
                seed = lumi_lines(a.lumi, text, True)
                tokens += len(lines)
                changed += sum(1 for x, y in zip(lines, seed) if x != y)
    for cat in sorted(total):
        print(f"{cat:10} {right[cat]:4}/{total[cat]:<4} {100.0 * right[cat] / total[cat]:5.1f}%")
    n, r = sum(total.values()), sum(right.values())
    print(f"{'all':10} {r:4}/{n:<4} {100.0 * r / n:5.1f}%")
    if a.changed and tokens:
        print(f"tokens changed by the reading layer: {changed}/{tokens} "
              f"({100.0 * changed / tokens:.1f}%)")


if __name__ == "__main__":
    sys.exit(main())
