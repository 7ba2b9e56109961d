// espeak-ng rendering of the voice's phone sequences and the alignment of its
// phoneme events to the phones.
#include "espeak_render.h"

#include <espeak-ng/speak_lib.h>

#include "lazy_libs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace espeak_render {

namespace {

// Keep each phoneme string well below espeak-ng's limit of about 700 bytes.
constexpr size_t kPieceBytes = 500;

// `events` lists what must come back for a phone, in order, and can differ from what is written:
// "mh" is written "m#|h" and gives the two events m# and h, while "ee" is written "E:|:" and gives
// just E:. A wrong entry makes render_piece fail, because it compares event names exactly.
const std::vector<PhoneMapping> kMappings = {
    {"a", "a", "a", "-"},         {"aa", "a:", "a:", "-"},        {"b", "b", "b", "-"},
    {"c", "c", "c", "-"},         {"cj", "J", "J", "-"},          {"cs", "C", "C", "-"},
    {"d", "d", "d", "-"},         {"dh", "D", "D", "-"},          {"e", "E", "E", "-"},
    {"ee", "E:|:", "E:", "-"},    {"f", "f", "f", "-"},           {"g", "g", "g", "-"},
    {"gh", "Q", "Q", "-"},        {"hh", "h", "h", "-"},          {"hx", "x", "x", "-"},
    {"i", "i", "i", "-"},         {"ih", "I", "I", "-"},          {"ii", "i:", "i:", "-"},
    {"iih", "I:", "I:", "-"},     {"j", "j", "j", "-"},           {"k", "k", "k", "-"},
    {"l", "l", "l", "-"},         {"lh", "l#", "l#", "-"},        {"m", "m", "m", "-"},
    {"mh", "m#|h", "m# h", "-"},  {"n", "n", "n", "-"},           {"ng", "N", "N", "-"},
    {"ngh", "N#|h", "N# h", "-"}, {"nh", "n#|h", "n# h", "h|n#"}, {"ni", "n^", "n^", "-"},
    {"o", "O", "O", "-"},         {"oe", "W", "W", "-"},          {"oo", "O:", "O:", "-"},
    {"ooe", "W:|:", "W:", "-"},   {"p", "p", "p", "-"},           {"pau", "_:", "_:", "-"},
    {"r", "r", "r", "-"},         {"rh", "r#", "r#", "h|r#"},     {"s", "s", "s", "-"},
    {"t", "t", "t", "-"},         {"th", "T", "T", "-"},          {"u", "u", "u", "-"},
    {"ue", "y", "y", "-"},        {"uu", "u:", "u:", "-"},        {"uue", "y:", "y:", "-"},
    {"v", "v", "v", "-"},         {"w", "w", "w", "-"},
};

// Only a final '1' sets the stress flag, but any trailing 0 to 3 is removed: "a1" gives "a" and
// true, "a0" gives "a" and false.
std::string strip_stress(const std::string &phone, bool *stressed) {
    *stressed = !phone.empty() && phone.back() == '1';
    std::string name = phone;
    while (!name.empty() && std::strchr("1230", name.back()) != nullptr) name.pop_back();
    return name;
}

std::vector<std::string> split_blanks(const std::string &s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Mnemonics of a written string: "h|n#" gives h and n#; length marks give none.
std::vector<std::string> mnemonics_of(const std::string &written) {
    // Used for word-initial replacements, whose events are derived from the written form instead
    // of being listed in the table.
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= written.size()) {
        size_t bar = written.find('|', start);
        if (bar == std::string::npos) bar = written.size();
        std::string m = written.substr(start, bar - start);
        if (!m.empty() && m != ":") out.push_back(m);
        start = bar + 1;
    }
    return out;
}

// One entry per awaited event. A phone with two events has two entries with the same phone index,
// and only the one marked `first` sets the phone's start.
struct Expected {
    size_t phone;       // index into the rendering's phones
    std::string event;  // the event name
    bool first;         // the phone's first event
};

// Gathers the output of one Synth call. It lives on the stack of render_piece and reaches the
// callback through the user data pointer that espeak-ng copies into its events.
struct Collector {
    std::vector<int16_t> samples;
    std::vector<espeak_EVENT> events;
};

// Called by espeak-ng with successive chunks of audio, so samples and events are appended. Events
// are copied by value because the array belongs to espeak-ng.
int synth_callback(short *wav, int numsamples, espeak_EVENT *events) {
    Collector *c = nullptr;
    for (espeak_EVENT *e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        c = static_cast<Collector *>(e->user_data);
        if (e->type == espeakEVENT_PHONEME) c->events.push_back(*e);
    }
    // A chunk may carry audio but no event before the list terminator; the collector is then taken
    // from the terminator itself.
    if (c == nullptr && events != nullptr) c = static_cast<Collector *>(events->user_data);
    if (c != nullptr && wav != nullptr && numsamples > 0) {
        c->samples.insert(c->samples.end(), wav, wav + numsamples);
    }
    // Zero tells espeak-ng to go on with the synthesis.
    return 0;
}

// The name sits in a fixed-size field that may be filled to the last byte without a terminating
// zero, hence the bounded length.
std::string event_name(const espeak_EVENT &e) {
    return std::string(e.id.string, strnlen(e.id.string, sizeof e.id.string));
}

}  // namespace

const std::vector<PhoneMapping> &phone_mappings() { return kMappings; }

const PhoneMapping *find_mapping(const std::string &phone) {
    for (const PhoneMapping &m : kMappings) {
        if (phone == m.phone) return &m;
    }
    return nullptr;
}

// Words are joined by blanks and phones by '|', with the stress mark directly before the stressed
// phone: {"hh", "a1"} gives "h|'a". *error is written only on failure, so callers tell an empty
// result from a failed one by looking at *error, which must therefore be empty on entry.
std::string phoneme_string(const std::vector<Word> &words, std::string *error) {
    std::string out;
    for (const Word &word : words) {
        std::string w;
        bool first = true;
        for (const std::string &phone : word) {
            if (phone == "-") continue;
            bool stressed;
            std::string name = strip_stress(phone, &stressed);
            const PhoneMapping *m = find_mapping(name);
            if (m == nullptr) {
                *error = "no espeak-ng mnemonic for phone '" + phone + "'";
                return "";
            }
            // `first` is cleared only by a real phone, so a leading "-" does not cost a word its
            // initial form. A word that starts with "nh" is written "h|n#", elsewhere the phone is
            // "n#|h".
            std::string written =
                first && std::strcmp(m->word_initial, "-") != 0 ? m->word_initial : m->espeak;
            if (!w.empty()) w += '|';
            if (stressed) w += '\'';
            w += written;
            first = false;
        }
        if (w.empty()) continue;
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

std::unique_ptr<Renderer> Renderer::open(const Options &options, std::string *error) {
    if (options.rate < espeakRATE_MINIMUM || options.rate >= espeakRATE_MAXIMUM) {
        *error = "espeak-ng rate must be at least 80 and below 450";
        return nullptr;
    }
    // espeak-ng is loaded here, the first time a renderer is opened.
    const lumi_tools::EspeakCalls *es = lumi_tools::espeak_calls(error);
    if (!es) return nullptr;
    // Synchronous output makes Synth return only after the callbacks have run, which render_piece
    // relies on when it reads its local Collector. The don't-exit option makes missing espeak-ng
    // data an error return instead of ending the process. The result is the sample rate in Hz.
    int rate = es->Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                 espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        *error = "espeak-ng could not be initialised";
        return nullptr;
    }
    if (es->SetVoiceByName(options.voice.c_str()) != EE_OK) {
        // No Renderer exists yet whose destructor would do this, so the initialised library has to
        // be shut down here.
        es->Terminate();
        *error = "espeak-ng has no voice '" + options.voice + "'";
        return nullptr;
    }
    es->SetParameter(espeakRATE, options.rate, 0);
    es->SetSynthCallback(synth_callback);
    return std::unique_ptr<Renderer>(new Renderer(rate));
}

// Only open() creates a Renderer, after the library has loaded, so the call table is there to use.
Renderer::~Renderer() { lumi_tools::espeak_calls()->Terminate(); }

// Appends piece after piece to *out, which is emptied first. After a failure *out can still hold
// earlier pieces, so its contents count only when the result is true.
bool Renderer::render(const std::vector<Word> &words, Rendering *out, std::string *error) {
    out->sample_rate = sample_rate_;
    out->samples.clear();
    out->phones.clear();
    // Split before pauses so that every piece stays short.
    size_t begin = 0;
    size_t bytes = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        // Converting each word alone gives its length in bytes and also reports an unknown phone
        // before the piece that holds it is synthesised.
        std::string one = phoneme_string({words[i]}, error);
        if (!error->empty()) return false;
        bool pause = words[i].size() == 1 && words[i][0] == "pau";
        // The pause opens the next piece. With 499 bytes counted, a pause "_:" makes 501, so the
        // words before it are rendered and counting restarts at the pause. The i > begin test
        // prevents an empty piece.
        if (pause && i > begin && bytes + one.size() > kPieceBytes) {
            std::vector<Word> piece(words.begin() + begin, words.begin() + i);
            if (!render_piece(piece, out, error)) return false;
            begin = i;
            bytes = 0;
        }
        bytes += one.size() + 1;
    }
    if (begin < words.size()) {
        std::vector<Word> piece(words.begin() + begin, words.end());
        if (!render_piece(piece, out, error)) return false;
    }
    return true;
}

// Synthesises one piece, matches its events to the phones in order and appends audio and phones to
// *out. Positions in *out count from the start of the whole rendering, so everything from
// espeak-ng is shifted by the samples already there.
bool Renderer::render_piece(const std::vector<Word> &words, Rendering *out, std::string *error) {
    std::string text = phoneme_string(words, error);
    if (!error->empty()) return false;
    if (text.empty()) return true;

    // The events that the phones should give, in order.
    std::vector<Expected> expected;
    const size_t first_phone = out->phones.size();
    for (const Word &word : words) {
        bool first = true;
        for (const std::string &phone : word) {
            if (phone == "-") continue;
            AlignedPhone p;
            p.name = strip_stress(phone, &p.stressed);
            // Not null here: phoneme_string has already looked up every phone of these words.
            const PhoneMapping *m = find_mapping(p.name);
            bool initial = first && std::strcmp(m->word_initial, "-") != 0;
            // This must choose the same form as phoneme_string did, or the awaited events would
            // not fit the text that was sent.
            std::vector<std::string> names =
                initial ? mnemonics_of(m->word_initial) : split_blanks(m->events);
            for (size_t k = 0; k < names.size(); ++k) {
                expected.push_back({out->phones.size(), names[k], k == 0});
            }
            out->phones.push_back(p);
            first = false;
        }
    }

    Collector c;
    // Double square brackets mark phoneme input for espeak-ng, together with the espeakPHONEMES
    // flag below.
    std::string input = "[[" + text + "]]";
    const lumi_tools::EspeakCalls *es = lumi_tools::espeak_calls();
    espeak_ERROR rc = es->Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0,
                                espeakCHARS_UTF8 | espeakPHONEMES, nullptr, &c);
    if (rc != EE_OK) {
        *error = "espeak-ng failed on " + input;
        return false;
    }

    // Walk the events against the expected names.
    const int64_t offset = static_cast<int64_t>(out->samples.size());
    size_t next = 0;
    int64_t piece_end = -1;
    for (const espeak_EVENT &e : c.events) {
        std::string name = event_name(e);
        if (next < expected.size() && name == expected[next].event) {
            if (expected[next].first) out->phones[expected[next].phone].start = offset + e.sample;
            ++next;
        } else if (name == ";" && next > 0 && next < expected.size()) {
            // A glide espeak-ng inserts after an i-vowel before a vowel: part
            // of the vowel.
        } else if (next == expected.size() && (name == "_:" || name == "_")) {
            // Once all phones are matched, the first pause event marks the end of the speech;
            // later ones are accepted but do not move it.
            if (piece_end < 0) piece_end = offset + e.sample;
        } else {
            *error = "espeak-ng event '" + name + "' does not match the phones of " + input;
            return false;
        }
    }
    if (next != expected.size()) {
        *error = "espeak-ng dropped phones of " + input;
        return false;
    }
    if (piece_end < 0) piece_end = offset + static_cast<int64_t>(c.samples.size());
    // Keeps the end within the audio received, since it bounds the copy below.
    piece_end = std::min<int64_t>(piece_end, offset + static_cast<int64_t>(c.samples.size()));

    // The first phone also takes any lead-in silence (a stop's closure).
    out->phones[first_phone].start = offset;
    // Each phone ends where the next starts, so the piece has no gaps. With offset 1000, a second
    // phone at event sample 900 and the end at 2000, the phones cover 1000 to 1900 and 1900 to
    // 3000. An empty or reversed span is an error.
    for (size_t i = first_phone; i < out->phones.size(); ++i) {
        out->phones[i].end = i + 1 < out->phones.size() ? out->phones[i + 1].start : piece_end;
        if (out->phones[i].end <= out->phones[i].start) {
            *error = "phone '" + out->phones[i].name + "' has no duration in " + input;
            return false;
        }
    }
    // Audio after piece_end is left out, so the next piece starts exactly where the last phone
    // ends.
    out->samples.insert(out->samples.end(), c.samples.begin(),
                        c.samples.begin() + (piece_end - offset));
    return true;
}

size_t give_closures_to_stops(Rendering *r,
                              const std::function<bool(const std::string &)> &is_stop) {
    // At 22050 Hz a block is 22 samples and the shortest closure 110. The minimum of 1 keeps the
    // backward search moving at rates under 1000 Hz.
    const int64_t block = std::max(1, r->sample_rate / 1000);
    const int64_t shortest = 5 * block;
    size_t moved = 0;
    for (size_t i = 1; i < r->phones.size(); ++i) {
        AlignedPhone &stop = r->phones[i], &before = r->phones[i - 1];
        if (!is_stop(stop.name) || before.name == "pau") continue;
        // For a preceding phone from 1000 to 2000 the limit is 1500. Steps of 22 samples can then
        // bring the boundary back to 1516 at most, as one more block would cross the limit.
        const int64_t limit = before.start + (before.end - before.start) / 2;
        int64_t from = stop.start;
        while (from - block >= limit) {
            bool quiet = true;
            for (int64_t k = from - block; k < from && quiet; ++k)
                quiet = std::abs(r->samples[static_cast<size_t>(k)]) <= kClosureLevel;
            if (!quiet) break;
            from -= block;
        }
        if (stop.start - from < shortest) continue;
        // Both sides of the boundary move together, so the phones stay adjacent; the samples
        // themselves are not changed.
        before.end = stop.start = from;
        ++moved;
    }
    return moved;
}

bool set_pause_length(Rendering *r, size_t i, int64_t samples) {
    if (i >= r->phones.size() || r->phones[i].name != "pau" || samples < 0) return false;
    AlignedPhone &p = r->phones[i];
    int64_t delta = samples - (p.end - p.start);
    // Working from the middle keeps the edges of the pause, next to the speech, as they were where
    // possible.
    int64_t middle = p.start + (p.end - p.start) / 2;
    if (delta > 0) {
        r->samples.insert(r->samples.begin() + middle, static_cast<size_t>(delta), 0);
    } else if (delta < 0) {
        // Cuts evenly around the middle. A pause from 100 to 300 set to 50 samples has delta -150
        // and middle 200, so samples 125 to 274 go and the pause ends at 150.
        int64_t from = middle + delta / 2;
        if (from < p.start) from = p.start;
        r->samples.erase(r->samples.begin() + from, r->samples.begin() + from - delta);
    }
    p.end += delta;
    // Phones after the pause move by the same amount, which keeps them on their audio; those
    // before it are unaffected.
    for (size_t k = i + 1; k < r->phones.size(); ++k) {
        r->phones[k].start += delta;
        r->phones[k].end += delta;
    }
    return true;
}

}  // namespace espeak_render
