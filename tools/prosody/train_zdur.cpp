// train_zdur: trains the voice's built-in duration tree and writes its source.
//
//   train_zdur [options] OUTPUT.cpp
//
// Without --labels the corpus is data/duration_corpus/sentences.txt rendered
// with espeak-ng; with --labels DIR, the label files of a recorded corpus.
// Prints the tree's size and the held-out error against the per-phone means.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zdur_corpus.h"

namespace {

// Turns the command line into a zdur_corpus::Config, has zdur_corpus::train build the tree from
// it, and writes the tree out as source. Options not given keep the values Config starts with, so
// the defaults quoted in this text have to be kept in step with those; only the one for
// --source-dir is set in main. Exit code 2 stands for a bad command line, 1 for failed training or
// writing.
const char *kUsage =
    "usage: train_zdur [--source-dir DIR] [--labels DIR] [--seed N] [--held-out F]\n"
    "                  [--min-leaf N] [--min-gain G] [--max-nodes N] [--voice V] [--rate R] "
    "OUTPUT.cpp\n"
    "\n"
    "Trains the built-in duration tree and writes its C++ source to OUTPUT.cpp.\n"
    "  --source-dir DIR  the repository (default: the current directory)\n"
    "  --labels DIR      a recorded corpus: NAME.lab (segment name and duration in\n"
    "                    seconds per line) with NAME.txt (its sentence, UTF-8)\n"
    "  --seed N          selection of the held-out utterances (default 1)\n"
    "  --held-out F      share of utterances held out for the figures (default 0.1)\n"
    "  --min-leaf N      segments per leaf at least (default 5)\n"
    "  --min-gain G      least drop in squared z error for a split (default 1)\n"
    "  --max-nodes N     node budget (default 65535)\n"
    "  --voice V         espeak-ng voice (default is+f1)\n"
    "  --rate R          espeak-ng rate in words per minute (default 175)\n";

}  // namespace

int main(int argc, char **argv) {
    zdur_corpus::Config config;
    std::string source_dir = ".", output;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i past the option to the word after it, so each branch must call this exactly
        // once. The word is taken whatever it looks like: "--min-gain -1" yields "-1", and
        // "--labels --seed" takes "--seed" as the directory. With no word left it ends the
        // program.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "train_zdur: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--source-dir") {
            source_dir = value();
        } else if (a == "--labels") {
            config.labels_dir = value();
        } else if (a == "--seed") {
            config.seed = static_cast<unsigned>(std::stoul(value()));
        } else if (a == "--held-out") {
            config.held_out = std::stod(value());
        } else if (a == "--min-leaf") {
            config.tree.min_leaf = std::stoi(value());
        } else if (a == "--min-gain") {
            config.tree.min_gain = std::stod(value());
        } else if (a == "--max-nodes") {
            config.tree.max_nodes = std::stoi(value());
        } else if (a == "--voice") {
            config.espeak.voice = value();
        } else if (a == "--rate") {
            config.espeak.rate = std::stoi(value());
        } else if (!a.empty() && a[0] == '-') {
            // Must stay behind the known options, since it catches every other word that begins
            // with "-", a lone "-" included.
            std::fprintf(stderr, "train_zdur: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else if (output.empty()) {
            output = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // Also reached when the output was given as an empty word.
    if (output.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Built after the loop so that --source-dir counts wherever it stands on the command line.
    config.sentences = source_dir + "/data/duration_corpus/sentences.txt";
    config.dictionary =
        source_dir + "/data/iceprondict/dictionaries/ice_pron_dict_standard_clear.csv";
    config.mapping = source_dir + "/data/iceprondict/to_phones.tsv";

    zdur_corpus::Result r;
    std::string error;
    if (!zdur_corpus::train(config, &r, &error)) {
        std::fprintf(stderr, "train_zdur: %s\n", error.c_str());
        return 1;
    }
    // Opened only once training has succeeded, so a failed run keeps the earlier source.
    std::ofstream out(output, std::ios::binary);
    out << zdur_train::write_source(r.tree, r.provenance);
    if (!out.good()) {
        std::fprintf(stderr, "train_zdur: cannot write %s\n", output.c_str());
        return 1;
    }
    // The node array holds four elements per node, hence the division: 4000 elements are reported
    // as 1000 nodes.
    std::fprintf(stderr,
                 "%d utterances (%d skipped), %zu training segments; tree of %zu nodes "
                 "(%d leaves, depth %d), %zu strings\n"
                 "held out: %zu segments, RMSE %.2f ms (tree) vs %.2f ms (per-phone mean)\n",
                 r.utterances, r.skipped, r.train_segments, r.tree.nodes.size() / 4, r.tree.leaves,
                 r.tree.depth, r.tree.strings.size(), r.held_out_segments, r.rmse_tree_ms,
                 r.rmse_mean_ms);
    return 0;
}
