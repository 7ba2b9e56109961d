/*
 * Turns one labelled recording into diphone units, each running from a cut point inside one phone
 * to the cut point inside the next. label_records makes one record per phone and cut_units copies
 * two of them into each unit, so both must be given the same labels. Label times become sample
 * positions first; the boundary and the pitch marks of a unit are then counted from the start of
 * its left margin.
 */
#include "unit_cutter.h"

#include <algorithm>
#include <cmath>

namespace lumi_tools {

std::vector<lumi_host::PhoneRecord> label_records(const std::vector<Label> &labels,
                                                  lumi_host::PhoneIdFn phone_id, const void *ctx) {
    std::vector<lumi_host::PhoneRecord> out(labels.size());
    auto id = [&](long i) -> uint8_t {
        if (i < 0 || i >= static_cast<long>(labels.size())) return 0xFF;
        return phone_id(labels[static_cast<size_t>(i)].phone.c_str(), ctx);
    };
    for (size_t i = 0; i < labels.size(); ++i) {
        lumi_host::PhoneRecord &r = out[i];
        const long k = static_cast<long>(i);
        // The phone's own id lands at index 2, between two neighbours on each side; neighbours
        // past either end of the recording get 0xFF.
        for (int j = 0; j < 5; ++j) r.phones[j] = id(k - 2 + j);
        double start = i == 0 ? 0.0 : labels[i - 1].end;
        r.measure = static_cast<float>(std::max(0.0, labels[i].end - start));
    }
    return out;
}

std::vector<CutUnit> cut_units(const std::vector<int16_t> &samples, int rate,
                               const std::vector<Label> &labels,
                               const std::vector<lumi_host::PhoneRecord> &records,
                               uint32_t recording, uint32_t margin) {
    std::vector<CutUnit> units;
    if (labels.size() < 2 || records.size() != labels.size()) return units;
    const int64_t n = static_cast<int64_t>(samples.size());
    auto at = [&](double seconds) {
        return std::clamp<int64_t>(std::llround(seconds * rate), 0, n);
    };
    // bound[i] and bound[i + 1] enclose phone i. At 16000 Hz, labels ending at 0.1, 0.2 and 0.3 s
    // give 0, 1600, 3200 and 4800, and without cut points in the labels the first unit runs from
    // 800 to 2400.
    std::vector<int64_t> bound(labels.size() + 1, 0);
    for (size_t i = 0; i < labels.size(); ++i) bound[i + 1] = at(labels[i].end);
    // A phone's cut point: where its label puts it, else its centre.
    auto centre = [&](size_t i) {
        if (labels[i].cut) return std::clamp(at(*labels[i].cut), bound[i], bound[i + 1]);
        return (bound[i] + bound[i + 1]) / 2;
    };

    const F0Track f0 = track_f0(samples, rate);
    const std::vector<uint32_t> marks = pitch_marks(samples, rate, f0);

    for (size_t i = 0; i + 1 < labels.size(); ++i) {
        const int64_t start = centre(i), end = centre(i + 1);
        if (end - start < 2) continue;
        CutUnit u;
        u.diphone = labels[i].phone + "-" + labels[i + 1].phone;
        u.recording = recording;
        u.position = static_cast<uint32_t>(i);
        const int64_t m = margin, from = start - m, to = end + m;
        u.margin = margin;
        u.samples.assign(static_cast<size_t>(to - from), 0);
        for (int64_t k = std::max<int64_t>(from, 0); k < std::min(to, n); ++k)
            u.samples[static_cast<size_t>(k - from)] = samples[static_cast<size_t>(k)];
        u.middle = static_cast<uint32_t>(
            m + std::clamp<int64_t>(bound[i + 1] - start, 0, end - start));
        for (uint32_t mark : marks)
            if (mark >= from && mark < to) {
                u.pitch_marks.push_back(static_cast<uint32_t>(mark - from));
                u.voiced.push_back(f0.at(mark) > 0.0f ? 1 : 0);
            }
        // Edge features are taken at the cut points in the whole recording, not at the ends of the
        // margins.
        u.left_edge = edge_features(samples, rate, start, f0);
        u.right_edge = edge_features(samples, rate, end, f0);
        u.left = records[i];
        u.right = records[i + 1];
        units.push_back(std::move(u));
    }
    return units;
}

// The division rounds up, so 16000 Hz gives 267 samples rather than 266.
uint32_t unit_margin(int rate) { return static_cast<uint32_t>((rate + 59) / 60); }

}  // namespace lumi_tools
