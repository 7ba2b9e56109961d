#!/usr/bin/env python3
"""Writes the sentences and word transcriptions that the duration tree is
trained on until a recorded corpus exists.

Sentences are random sequences of pronunciation-dictionary words, seeded, so
the output is the same on every run: statements, exclamations, questions
(yes/no, question-word, alternative), one to three phrases each. Function words
of the word classes are mixed in so that every class occurs.

    tools/prosody/make_duration_corpus.py DICTIONARY OUTDIR [--seed N] [--count N]

DICTIONARY is the standard pronunciation dictionary (word TAB transcription);
OUTDIR receives sentences.txt. The trainer takes the words' transcriptions
from the same dictionary.
"""
import argparse
import random
import sys

FUNCTION_WORDS = (
    "af að auk eftir frá fyrir hjá með meðal milli til um undir við yfir á í úr "
    "hin hinn það þeir þessi þetta því þá þær sá sú "
    "hann hún ég þú mér þig okkur henni honum "
    "minn mín sinn sitt þinn "
    "mun skal myndi skulu "
    "ef en eða og sem síðan þótt "
    "er eru var voru hafa hefur hafði sé væri"
).split()
QUESTION_WORDS = "hvar hvað hvenær hver hvernig hvers hvort hvaða".split()
LEADS = ["og", "en", "að"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dictionary")
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=1000)
    args = ap.parse_args()

    lexicon = {}
    with open(args.dictionary, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 2:
                continue
            word, trans = parts
            try:
                word.encode("iso8859_15")
            except UnicodeEncodeError:
                continue
            if word.isalpha() and word.islower():
                lexicon.setdefault(word, " ".join(trans.split()))
    content = sorted(w for w in lexicon if w not in FUNCTION_WORDS and w not in QUESTION_WORDS)
    function = [w for w in FUNCTION_WORDS if w in lexicon]
    questions = [w for w in QUESTION_WORDS if w in lexicon]
    rng = random.Random(args.seed)

    def phrase(n):
        return [rng.choice(function) if rng.random() < 0.3 else rng.choice(content)
                for _ in range(n)]

    sentences = []
    for _ in range(args.count):
        kind = rng.choices(["statement", "exclamation", "yesno", "wh", "alternative"],
                           weights=[50, 8, 14, 20, 8])[0]
        phrases = [phrase(rng.randint(1, 6)) for _ in range(rng.choices([1, 2, 3],
                                                                        weights=[5, 4, 1])[0])]
        end = "."
        if kind == "exclamation":
            end = "!"
        elif kind == "yesno":
            end = "?"
            phrases[0].insert(0, rng.choice(["er", "var", "hefur", "mun"]))
        elif kind == "wh":
            end = "?"
            lead = [rng.choice(LEADS)] if rng.random() < 0.2 else []
            phrases[0][:0] = lead + [rng.choice(questions)]
        elif kind == "alternative":
            end = "?"
            if len(phrases) < 2:
                phrases.append(phrase(rng.randint(1, 3)))
            phrases[-1].insert(0, "eða")
        text = ", ".join(" ".join(p) for p in phrases) + end
        sentences.append(text)

    used = {w for s in sentences for w in s.replace(",", " ").rstrip(".?!").split()}
    with open(f"{args.outdir}/sentences.txt", "w", encoding="utf-8") as f:
        for s in sentences:
            f.write(s + "\n")
    print(f"{len(sentences)} sentences, {len(used)} words", file=sys.stderr)


if __name__ == "__main__":
    main()
