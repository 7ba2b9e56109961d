// lumi voice script: a recording script for a person, chosen for diphone
// coverage and prosodic variety.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "tool_paths.h"
#include "plugin/voice.h"
#include "recording_script.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so its bytes reach out unchanged. Returns false, with out
// untouched, only when the file can't be opened; an empty file gives true and an empty string.
bool read_file(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Works in three stages: gather sentences from --from or the word list, let the voice turn them
// into candidates, then choose among those and write the result. Messages about failures go to
// stderr and the coverage report to stdout, so the report can be redirected on its own.
int run_script(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi voice script", "",
        "Writes a recording script: sentences chosen one by one for the diphones they add\n"
        "(each wanted --units times), with questions, lists and exclamations mixed in,\n"
        "from a text file of candidate sentences, or from the pronunciation dictionary's\n"
        "words made into lists and questions when none is given. Each line of the script\n"
        "is a recording name, a TAB and the sentence; --texts also writes NAME.txt files\n"
        "for `lumi voice align`. Prints the coverage reached.");
    CLI::App &app = opts.app();
    std::string out, from, texts;
    // Set before the option is added below, because capture_default_str() copies the value at that
    // moment for the help text.
    std::string dictionary =
        lumi_tools::data_file("iceprondict/dictionaries/ice_pron_dict_standard_clear.csv");
    lumi_tools::ScriptOptions opt;
    app.add_option("--out", out, "the script file")->required();
    app.add_option("--sentences", opt.sentences, "sentences at most")->capture_default_str();
    app.add_option("--from", from, "candidate sentences (UTF-8 text)");
    app.add_option("--words", dictionary, "word list used without --from (first column)")
        ->capture_default_str();
    app.add_option("--units", opt.target, "examples wanted per diphone")->capture_default_str();
    app.add_option("--texts", texts, "also write NAME.txt per sentence into DIR");
    // A negative code means carry on; zero or above is the exit code to leave with.
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    if (opt.target < 1) return opts.usage_error("--units must be at least 1");

    // The voice stays registered from here until unregister_voice, so each early return in between
    // has to unregister it first.
    voice *v = voice_without_database();
    std::vector<std::string> sentences;
    std::string text;
    if (!from.empty()) {
        if (!read_file(from, text)) {
            std::fprintf(stderr, "lumi voice script: cannot read %s\n", from.c_str());
            unregister_voice(v);
            return lumi_cli::kExitFailure;
        }
        sentences = lumi_tools::split_sentences(text);
    } else {
        if (!read_file(dictionary, text)) {
            std::fprintf(stderr, "lumi voice script: cannot read %s\n", dictionary.c_str());
            unregister_voice(v);
            return lumi_cli::kExitFailure;
        }
        std::vector<std::string> words;
        std::istringstream lines(text);
        // Keeps what stands before the first TAB: "hestur<TAB>x" gives "hestur". A line with no
        // TAB is kept whole, since find then returns npos and substr runs to the end. Empty lines
        // and those starting with '#' are skipped.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#') words.push_back(line.substr(0, line.find('\t')));
        sentences = lumi_tools::word_list_sentences(v, words, opt.sentences);
    }
    // This is the last step that needs the voice. Choosing and writing work on the candidates
    // alone, which is why it can be unregistered before the emptiness check.
    const std::vector<lumi_tools::ScriptCandidate> candidates =
        lumi_tools::script_candidates(v, sentences);
    unregister_voice(v);
    if (candidates.empty()) {
        std::fprintf(stderr, "lumi voice script: no sentence the voice can read\n");
        return lumi_cli::kExitFailure;
    }
    // The choice holds indexes into candidates, not copies of them, so that vector must stay alive
    // and in the same order until the script is written.
    const lumi_tools::ScriptChoice choice = lumi_tools::choose_script(candidates, opt);

    std::ofstream script(out);
    // Passing an error_code makes create_directories report a failure through ec instead of
    // throwing. A directory that already exists is not an error.
    std::error_code ec;
    if (!texts.empty()) fs::create_directories(texts, ec);
    size_t phones = 0;
    for (size_t i = 0; i < choice.chosen.size(); ++i) {
        const lumi_tools::ScriptCandidate &c = candidates[choice.chosen[i]];
        char name[32];
        // Names count from one and are padded to five digits: index 0 gives s00001 and index 41
        // gives s00042, so sorting by name keeps script order up to s99999. The same name goes
        // into the script line and the .txt file, which ties the two together.
        std::snprintf(name, sizeof name, "s%05zu", i + 1);
        script << name << '\t' << c.text << '\n';
        if (!texts.empty())
            std::ofstream((fs::path(texts) / (std::string(name) + ".txt"))) << c.text << '\n';
        // The sum feeds the reading time printed at the end: 7200 phones / 12 / 60 is 10 minutes.
        phones += c.phones.size();
    }
    // Closing flushes the buffer, so the test after it catches a failed open as well as a failed
    // write. Testing before the close could miss text still waiting in the buffer.
    script.close();
    if (!script) {
        std::fprintf(stderr, "lumi voice script: cannot write %s\n", out.c_str());
        return lumi_cli::kExitFailure;
    }
    // Builds one list of counts and kind names, with ", " before each entry but the first.
    std::string kinds;
    for (const auto &[k, n] : choice.kinds)
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(n) + " " +
                 lumi_tools::sentence_kind_name(k);
    std::printf("candidates   %zu sentences\n", candidates.size());
    std::printf("script       %zu sentences (%s), %zu phones\n", choice.chosen.size(),
                kinds.c_str(), phones);
    // With 150 of 200 diphones covered this prints 75.0%. When no diphone is wanted the percentage
    // is given as 0.0, which avoids dividing by zero.
    std::printf(
        "coverage     %zu of %zu diphones of the candidates (%.1f%%), %zu with %d or more\n",
        choice.covered, choice.wanted,
        choice.wanted
            ? 100.0 * static_cast<double>(choice.covered) / static_cast<double>(choice.wanted)
            : 0.0,
        choice.at_target, opt.target);
    // About 12 phones a second when read aloud, with pauses.
    std::printf("reading      about %.0f minutes of speech\n",
                static_cast<double>(phones) / 12 / 60);
    return lumi_cli::kExitOk;
}

// The constructor adds this object to the registry before main looks a command up. The name has
// two words, so run_script gets "script" as argv[0] and the options after it.
const lumi_cli::Command script_command("voice script", "write a recording script for a speaker",
                                       run_script);

}  // namespace
