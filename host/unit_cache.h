// A bounded cache of decoded unit audio: the same unit is chosen again and
// again across the sentences of a text (common diphones in common
// contexts), and decoding is most of the work of the coded databases. The
// least recently used units go first once the samples held would pass the
// budget. A unit may be held in part: the samples from its start up to where
// the audio of a join needed them. Units are numbered from 0 (a database's
// unit indexes): the cache finds them in a table by number, as long as the
// largest number held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

namespace lumi_host {

class UnitCache {
   public:
    // Budget in bytes of samples held; 0 switches the cache off.
    explicit UnitCache(size_t budget_bytes = kDefaultBytes) : budget_(budget_bytes) {}

    static constexpr size_t kDefaultBytes = size_t{32} << 20;

    void set_budget(size_t bytes);
    size_t budget() const { return budget_; }

    // The unit's samples when held with at least `at_least` of them (counted
    // as a hit), else null. The pointer is valid until the next put or
    // set_budget.
    const std::vector<int16_t> *get(uint32_t unit, size_t at_least = 0);
    // Holds a copy of the unit's samples (when they fit the budget at all),
    // in place of fewer samples of it held before.
    void put(uint32_t unit, const std::vector<int16_t> &samples);
    // The same without the copy: the cache takes `samples` (which is left
    // empty) and returns what it now holds of the unit; when it does not
    // take them (over the budget, or as many held already) `samples` stays
    // as it was and the result is null.
    const std::vector<int16_t> *take(uint32_t unit, std::vector<int16_t> &samples);

    size_t lookups() const { return lookups_; }
    size_t hits() const { return hits_; }
    size_t held_bytes() const { return held_; }

   private:
    struct Entry {
        uint32_t unit;
        std::vector<int16_t> samples;
    };
    // Where a unit is held: its entry, when `held`.
    struct Slot {
        std::list<Entry>::iterator entry;
        bool held = false;
    };
    Slot *held_slot(uint32_t unit) {
        return unit < where_.size() && where_[unit].held ? &where_[unit] : nullptr;
    }
    void hold(uint32_t unit);  // the entry at the front of order_
    void shrink_to(size_t bytes);
    // Drops what is held of the unit and older units until `count` more
    // samples fit; false (nothing dropped) when they never fit or at least
    // as many of the unit are held.
    bool make_room(uint32_t unit, size_t count);

    size_t budget_;
    size_t held_ = 0;
    size_t lookups_ = 0, hits_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::vector<Slot> where_;  // by unit
};

}  // namespace lumi_host
