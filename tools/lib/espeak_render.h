// Renders the voice's own phone sequences with espeak-ng (Icelandic) through
// its phoneme input, and aligns espeak-ng's phoneme events back to the
// phones: samples at 22050 Hz plus the start and end sample of every phone.
// Used for demo recordings and for duration training data until a recorded
// corpus exists. The phone-to-mnemonic mapping is data/espeak/phones_to_espeak.tsv.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace espeak_render {

// One phone of the voice with the espeak-ng mnemonics that render it.
struct PhoneMapping {
    const char *phone;         // the voice's phone name
    const char *espeak;        // what to write, mnemonics joined by '|'
    const char *events;        // the event names that come back, blank-separated
    const char *word_initial;  // replacement for the first phone of a word, or "-"
};
// All 47 phones, "pau" included.
const std::vector<PhoneMapping> &phone_mappings();
const PhoneMapping *find_mapping(const std::string &phone);

// A word: phone names of the voice, a trailing '1' marking a stressed vowel,
// "-" marking syllable boundaries (ignored here). A pause is the word {"pau"}.
using Word = std::vector<std::string>;

struct AlignedPhone {
    std::string name;  // without the stress mark
    bool stressed = false;
    int64_t start = 0;  // first sample
    int64_t end = 0;    // one past the last sample
};

struct Rendering {
    int sample_rate = 0;
    std::vector<int16_t> samples;
    std::vector<AlignedPhone> phones;
};

// The espeak-ng phoneme string for words (without the "[[" "]]").
std::string phoneme_string(const std::vector<Word> &words, std::string *error);

struct Options {
    // espeak-ng voice: Icelandic with a female variant.
    std::string voice = "is+f1";
    int rate = 175;  // words per minute, below 450 (event positions break above)
};

// espeak-ng keeps process-wide state: one Renderer at a time per process.
class Renderer {
   public:
    // Null and a message in *error when espeak-ng cannot start or the voice or
    // rate is refused.
    static std::unique_ptr<Renderer> open(const Options &options, std::string *error);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Renders and aligns the words. Long input is rendered in several pieces,
    // split before pauses. False and a message when a phone is unknown or the
    // events do not match the phones.
    bool render(const std::vector<Word> &words, Rendering *out, std::string *error);

    int sample_rate() const { return sample_rate_; }

   private:
    explicit Renderer(int sample_rate) : sample_rate_(sample_rate) {}
    bool render_piece(const std::vector<Word> &words, Rendering *out, std::string *error);
    int sample_rate_;
};

// espeak-ng's events start a stop at its burst, so the silence of its
// closure ends the phone before it. Moves the start of every phone for
// which `is_stop` holds (except after a pause or at the start) back to where
// that silence begins: the run of 1 ms blocks, ending at the stop's start,
// whose samples all stay within +-kClosureLevel, when the run lasts at least
// 5 ms; the phone before keeps at least half its length. Returns how many
// boundaries moved.
constexpr int kClosureLevel = 64;
size_t give_closures_to_stops(Rendering *r, const std::function<bool(const std::string &)> &is_stop);

// Sets the length of phone i, a pause, to `samples` samples by inserting or
// removing silence in its middle; later phones shift. False if phone i is not
// "pau".
bool set_pause_length(Rendering *r, size_t i, int64_t samples);

}  // namespace espeak_render
