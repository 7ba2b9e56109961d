// The values of <prosody> and <emphasis>: keywords and relative values
// turned into factors, kept inside the bounds the prosody modification
// handles without audible damage.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/ssml.h"

namespace lumi_host {

namespace {

struct Keyword {
    const char *name;
    double value;
};

// Speaking-rate factors of the rate keywords.
constexpr Keyword kRateKeywords[] = {{"x-slow", 0.6}, {"slow", 0.8},   {"medium", 1.0},
                                     {"fast", 1.25},  {"x-fast", 1.6}, {"default", 1.0}};
// Semitones of the pitch keywords.
constexpr Keyword kPitchKeywords[] = {{"x-low", -4.0}, {"low", -2.0},   {"medium", 0.0},
                                      {"high", 2.0},   {"x-high", 4.0}, {"default", 0.0}};
// Decibels of the volume keywords ("silent" is a gain of 0).
constexpr Keyword kVolumeKeywords[] = {{"x-soft", -12.0}, {"soft", -6.0},  {"medium", 0.0},
                                       {"loud", 4.0},     {"x-loud", 8.0}, {"default", 0.0}};
// Relative pitch in Hz is taken against this f0, the voice's usual level.
constexpr double kNominalF0Hz = 200.0;

// Duration and f0 factors of the emphasis levels.
struct EmphasisLevel {
    const char *name;
    double duration_scale, semitones;
};
constexpr EmphasisLevel kEmphasisLevels[] = {
    {"strong", 1.2, 2.0}, {"moderate", 1.1, 1.0}, {"none", 1.0, 0.0}, {"reduced", 0.9, -1.0}};

template <size_t N>
bool keyword(const Keyword (&table)[N], const std::string &value, double &out) {
    for (const Keyword &k : table)
        if (value == k.name) {
            out = k.value;
            return true;
        }
    return false;
}

// A number followed by `unit` (which may be empty); `sign` tells whether it
// began with + or -.
bool number_with_unit(const std::string &value, const char *unit, double &out, bool &sign) {
    if (value.empty()) return false;
    sign = value[0] == '+' || value[0] == '-';
    const char *s = value.c_str();
    char *end = nullptr;
    out = std::strtod(s, &end);
    if (end == s || !std::isfinite(out)) return false;
    return std::strcmp(end, unit) == 0;
}

double clamp_flag(double v, double lo, double hi, bool &clamped) {
    const double c = std::clamp(v, lo, hi);
    clamped = c != v;
    return c;
}

double semitones_factor(double st) { return std::pow(2.0, st / 12.0); }

}  // namespace

bool prosody_rate(const std::string &value, double &rate, bool &clamped) {
    double v = 0.0;
    bool sign = false;
    if (keyword(kRateKeywords, value, v)) {
    } else if (number_with_unit(value, "%", v, sign)) {
        v = sign ? 1.0 + v / 100.0 : v / 100.0;
    } else if (number_with_unit(value, "", v, sign) && !sign) {
    } else {
        return false;
    }
    if (v <= 0.0) {
        rate = kMinRate;
        clamped = true;
    } else {
        rate = clamp_flag(v, kMinRate, kMaxRate, clamped);
    }
    return true;
}

bool prosody_pitch(const std::string &value, double &factor, bool &clamped) {
    double v = 0.0, st = 0.0;
    bool sign = false;
    if (keyword(kPitchKeywords, value, v)) {
        st = v;
    } else if (number_with_unit(value, "st", v, sign) && sign) {
        st = v;
    } else if (number_with_unit(value, "%", v, sign)) {
        const double f = sign ? 1.0 + v / 100.0 : v / 100.0;
        st = f > 0.0 ? 12.0 * std::log2(f) : -1e9;
    } else if (number_with_unit(value, "Hz", v, sign)) {
        const double hz = sign ? kNominalF0Hz + v : v;
        st = hz > 0.0 ? 12.0 * std::log2(hz / kNominalF0Hz) : -1e9;
    } else {
        return false;
    }
    factor = semitones_factor(clamp_flag(st, -kMaxPitchSemitones, kMaxPitchSemitones, clamped));
    return true;
}

bool prosody_volume(const std::string &value, double &gain, bool &clamped) {
    double v = 0.0, db = 0.0;
    bool sign = false;
    clamped = false;
    if (value == "silent") {
        gain = 0.0;
        return true;
    }
    if (keyword(kVolumeKeywords, value, v)) {
        db = v;
    } else if (number_with_unit(value, "dB", v, sign) && sign) {
        db = v;
    } else if (number_with_unit(value, "", v, sign) && !sign) {
        if (v > 100.0) {
            v = 100.0;
            clamped = true;
        }
        gain = v / 100.0;
        return true;
    } else {
        return false;
    }
    if (db > kMaxGainDb) {
        db = kMaxGainDb;
        clamped = true;
    }
    gain = std::pow(10.0, db / 20.0);
    return true;
}

bool emphasis_scales(const std::string &level, double &duration_scale, double &f0_scale) {
    for (const EmphasisLevel &e : kEmphasisLevels)
        if (level == e.name) {
            duration_scale = e.duration_scale;
            f0_scale = semitones_factor(e.semitones);
            return true;
        }
    return false;
}

}  // namespace lumi_host
