// lumi utt: the utterance the voice builds for a text, as JSON: phrases with
// their end tones, words with their class, syllables and segments, and the
// whole segment sequence with end times.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command.h"
#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "plugin/voice.h"
#include "host/utterance_builder.h"
#include "latin9.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

using json = nlohmann::json;

// Gives the string found at path as UTF-8, or JSON null when the value there is not a string. The
// voice works in Latin-9, and the JSON library throws on dumping a string that is not valid UTF-8,
// so the conversion cannot be left out.
json text_of(const item *it, const char *path) {
    val *v = path_value(it, path);
    if (v->type != VT_STRING) return json(nullptr);
    return json(latin9_to_utf8(value_as_string(v)));
}

// A stored feature as text, or null when absent or "NONE".
json tone_of(const item *syl) {
    // The feature is looked up on the item itself. A missing one comes back as a null pointer,
    // which has to be tested before its type is read.
    val *v = item_feature(syl, "endtone");
    if (v == nullptr || v->type != VT_STRING || std::strcmp(v->v.s, "NONE") == 0) return nullptr;
    return json(v->v.s);
}

// End time of a segment in seconds, or JSON null when the segment has no "end" feature.
json end_of(const item *seg) {
    val *v = item_feature(seg, "end");
    if (v == nullptr) return nullptr;
    // Times are stored as float, and widening them to double brings out digits that mean nothing:
    // 0.1 would print as 0.10000000149. Rounding to six decimals gives 0.1 again.
    return std::round(static_cast<double>(value_as_float(v)) * 1e6) / 1e6;
}

// Used both inside syllables and for the flat list, so a segment looks the same in either place.
json segment_json(const item *seg) {
    return json{{"name", text_of(seg, "name")}, {"end", end_of(seg)}};
}

// Walks three relations of the utterance one after the other. The three arrays are created first,
// so they appear in the output even when a relation has no items.
json utterance_json(utterance *utt) {
    json out{{"phrases", json::array()}, {"words", json::array()}, {"segments", json::array()}};
    // The daughters of a phrase are its words. Only their names are listed here, the details
    // follow under "words".
    for (item *p = utterance_relation(utt, "Phrase")->head; p != nullptr; p = item_next(p)) {
        json words = json::array();
        for (item *w = item_first_daughter(p); w != nullptr; w = item_next(w)) {
            words.push_back(text_of(w, "name"));
        }
        // A phrase takes its end tone from its last syllable, and gets null when it has none.
        item *last = lumi_host::phrase_last_syllable(p);
        out["phrases"].push_back({{"name", text_of(p, "name")},
                                  {"endtone", last ? tone_of(last) : json(nullptr)},
                                  {"words", words}});
    }
    for (item *w = utterance_relation(utt, "Word")->head; w != nullptr; w = item_next(w)) {
        json syllables = json::array();
        // In the Word relation a word has only neighbours. Its syllables hang under the same
        // word's node in SylStructure, so the walk has to change relation first; the segments are
        // then the daughters of each syllable.
        for (item *s = item_first_daughter(item_in_relation(w, "SylStructure")); s != nullptr;
             s = item_next(s)) {
            json segments = json::array();
            for (item *seg = item_first_daughter(s); seg != nullptr; seg = item_next(seg)) {
                segments.push_back(segment_json(seg));
            }
            syllables.push_back({{"stress", path_int(s, "stress")},
                                 {"endtone", tone_of(s)},
                                 {"segments", segments}});
        }
        out["words"].push_back(
            {{"name", text_of(w, "name")}, {"gpos", text_of(w, "gpos")}, {"syllables", syllables}});
    }
    // This list comes from the Segment relation and not from the syllables above, so a segment
    // that belongs to no syllable is still in it, in its place.
    for (item *s = utterance_relation(utt, "Segment")->head; s != nullptr; s = item_next(s)) {
        out["segments"].push_back(segment_json(s));
    }
    return out;
}

// Converts the text to the voice's encoding, builds the utterance, turns it into JSON and frees
// everything before printing.
int run_utt(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi utt", "[--voice DIR] [--encoding ENC] [--indent N] [--] [TEXT...]",
        "Builds the utterance for TEXT (the arguments joined by blanks, or standard\n"
        "input when there are none) as the reference host drives the voice, and\n"
        "prints it as JSON: \"phrases\" (name, endtone, words), \"words\" (name, gpos,\n"
        "syllables with stress, endtone and segments) and \"segments\" (every segment\n"
        "in order with its end time in seconds).");
    std::string voice_dir;
    int indent = 2;
    std::vector<std::string> texts;
    lumi_cli::text_encoding encoding;
    opts.app()
        .add_option("--voice", voice_dir,
                    "register the voice from DIR (its database); by default the\n"
                    "voice is built without a database, which text analysis\n"
                    "and durations do not need")
        ->type_name("DIR");
    opts.encoding(&encoding,
                  "input encoding: utf-8 (default) or iso-8859-15; the JSON\n"
                  "is always UTF-8");
    // An indent of -1 makes the JSON library write a single line, while 0 still breaks lines. The
    // empty description keeps the range out of the help text, which explains the values itself.
    opts.app()
        .add_option("--indent", indent, "indentation of the JSON (default 2; -1 for one line)")
        ->type_name("N")
        ->check(CLI::Range(-1, 16).description(""));
    opts.operands("TEXT", &texts, "the text");
    if (int code = opts.parse(argc, argv); code >= 0) return code;

    // The conversion may drop characters the voice cannot represent. That does not stop the run,
    // but opts remembers it for the exit code at the end.
    const std::string input = opts.to_voice(lumi_cli::operands_text(texts));
    voice *v = voice_dir.empty() ? voice_without_database() : register_voice(voice_dir.c_str());
    if (v == nullptr) {
        std::fprintf(stderr, "lumi utt: cannot register the voice from %s\n", voice_dir.c_str());
        return lumi_cli::kExitFailure;
    }
    utterance *utt = lumi_host::build_utterance(v, input.c_str());
    // The JSON holds its own copies of the texts, so the utterance can go afterwards. The
    // utterance is deleted before the voice it was built with is unregistered, and that order has
    // to stay.
    std::string out = utterance_json(utt).dump(indent);
    utterance_delete(utt);
    unregister_voice(v);
    std::printf("%s\n", out.c_str());
    // Output of a text with characters dropped is not that of the text given.
    return opts.dropped() ? lumi_cli::kExitFailure : lumi_cli::kExitOk;
}

const lumi_cli::Command kUtt("utt", "the utterance for a text: phrases, words, segments (JSON)",
                             run_utt);

}  // namespace
