/*
 * Picks texts greedily until the wanted diphones reach a target count or no text can add more.
 * Phone sequences become string keys, either plain pairs or pairs tagged by phrase position, and
 * the wanted keys get dense integer ids. A priority queue of scores drives the choice, while a
 * shared count of missing examples per id falls with each text taken and so lowers the scores
 * still queued.
 */
#include "corpus_select.h"

#include <queue>
#include <unordered_map>

namespace lumi_tools {

std::vector<std::string> diphones_of(const std::vector<std::string> &phones) {
    std::vector<std::string> out;
    // Comparing i + 1 with the size keeps the unsigned arithmetic from wrapping on an empty
    // sequence; fewer than two phones give no diphones.
    for (size_t i = 0; i + 1 < phones.size(); ++i) out.push_back(phones[i] + "-" + phones[i + 1]);
    return out;
}

std::vector<std::string> diphones_in_context(const std::vector<std::string> &phones) {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < phones.size(); ++i) {
        if (phones[i] == "pau" || phones[i + 1] == "pau") continue;
        // In "pau a t pau" the pair a-t is followed by a pause and becomes "a-t@end". A sequence
        // that simply stops counts as a phrase end too, and testing that first keeps the index in
        // range.
        const bool end = i + 2 >= phones.size() || phones[i + 2] == "pau";
        out.push_back(phones[i] + "-" + phones[i + 1] + (end ? "@end" : "@in"));
    }
    return out;
}

CorpusChoice choose_corpus(const std::vector<CorpusCandidate> &candidates,
                           const std::vector<std::string> &wanted, int target) {
    std::vector<std::vector<std::string>> keys;
    for (const CorpusCandidate &c : candidates) keys.push_back(diphones_of(c.phones));
    return choose_corpus(candidates, keys, wanted, target);
}

CorpusChoice choose_corpus(const std::vector<CorpusCandidate> &candidates,
                           const std::vector<std::vector<std::string>> &keys,
                           const std::vector<std::string> &wanted, int target) {
    std::unordered_map<std::string, int> id;
    // A repeated wanted name leaves the map unchanged, so the ids stay dense and can index
    // `missing`.
    for (const std::string &w : wanted) id.emplace(w, static_cast<int>(id.size()));
    std::vector<int> missing(id.size(), target);

    // Each candidate as the wanted diphone ids it contains (repeats kept).
    std::vector<std::vector<int>> parts(candidates.size());
    // `keys` must have an entry for every candidate, as it is indexed without a check.
    for (size_t c = 0; c < candidates.size(); ++c)
        for (const std::string &d : keys[c]) {
            auto it = id.find(d);
            if (it != id.end()) parts[c].push_back(it->second);
        }

    // Repeats count only up to what is missing: a diphone that occurs three times in a text adds 2
    // when two examples are still needed.
    auto gain = [&](size_t c) {
        std::unordered_map<int, int> used;
        int g = 0;
        for (int d : parts[c])
            if (used[d]++ < missing[static_cast<size_t>(d)]) ++g;
        return g;
    };
    // Scores only fall as the choice grows, so a stale score is an upper
    // bound: re-score the top entry and take it when it still leads.
    struct Entry {
        double score;
        size_t len;
        size_t index;
        bool operator<(const Entry &o) const {
            if (score != o.score) return score < o.score;
            if (len != o.len) return len > o.len;
            return index > o.index;
        }
    };
    auto score_of = [&](size_t c, int g) {
        return static_cast<double>(g) / static_cast<double>(candidates[c].phones.size() + 1);
    };
    std::priority_queue<Entry> queue;
    for (size_t c = 0; c < candidates.size(); ++c) {
        int g = gain(c);
        if (g > 0) queue.push({score_of(c, g), candidates[c].phones.size(), c});
    }
    CorpusChoice result;
    while (!queue.empty()) {
        Entry top = queue.top();
        queue.pop();
        int g = gain(top.index);
        // Gains never rise again, so a text with nothing to add is dropped for good.
        if (g == 0) continue;
        double s = score_of(top.index, g);
        if (!queue.empty() && s < queue.top().score) {
            queue.push({s, top.len, top.index});
            continue;
        }
        result.chosen.push_back(top.index);
        for (int d : parts[top.index])
            if (missing[static_cast<size_t>(d)] > 0) --missing[static_cast<size_t>(d)];
    }
    for (const auto &[name, i] : id) {
        // `missing` is not lowered past zero, so coverage stops at the target even when the chosen
        // texts hold more.
        result.coverage[name] = target - missing[static_cast<size_t>(i)];
        if (missing[static_cast<size_t>(i)] > 0) result.short_of.push_back(name);
    }
    return result;
}

}  // namespace lumi_tools
