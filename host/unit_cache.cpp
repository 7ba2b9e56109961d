/*
 * Keeps sample vectors in a list ordered by last use and finds them through a table of list
 * iterators indexed by unit. Storing runs in a fixed order: make_room drops a shorter copy and
 * evicts from the back, the new entry goes to the front, then hold records that front entry. held_
 * follows each entry added or dropped.
 */
#include "host/unit_cache.h"

namespace lumi_host {

namespace {

size_t bytes_of(const std::vector<int16_t> &samples) { return samples.size() * sizeof(int16_t); }

}  // namespace

void UnitCache::set_budget(size_t bytes) {
    budget_ = bytes;
    shrink_to(budget_);
}

const std::vector<int16_t> *UnitCache::get(uint32_t unit, size_t at_least) {
    ++lookups_;
    Slot *slot = held_slot(unit);
    if (!slot || slot->entry->samples.size() < at_least) return nullptr;
    ++hits_;
    order_.splice(order_.begin(), order_, slot->entry);
    return &slot->entry->samples;
}

void UnitCache::put(uint32_t unit, const std::vector<int16_t> &samples) {
    if (!make_room(unit, samples.size())) return;
    order_.push_front({unit, samples});
    hold(unit);
    held_ += bytes_of(samples);
}

const std::vector<int16_t> *UnitCache::take(uint32_t unit, std::vector<int16_t> &samples) {
    if (!make_room(unit, samples.size())) return nullptr;
    // Counted before the move, after which samples no longer has its size.
    held_ += bytes_of(samples);
    order_.push_front({unit, std::move(samples)});
    samples.clear();
    hold(unit);
    return &order_.front().samples;
}

bool UnitCache::make_room(uint32_t unit, size_t count) {
    const size_t bytes = count * sizeof(int16_t);
    if (bytes > budget_) return false;
    if (Slot *slot = held_slot(unit)) {
        if (slot->entry->samples.size() >= count) return false;
        held_ -= bytes_of(slot->entry->samples);
        order_.erase(slot->entry);
        slot->held = false;
    }
    // The check above keeps this subtraction from wrapping: with a budget of 100 bytes and 30
    // samples (60 bytes), the older units shrink to 40.
    shrink_to(budget_ - bytes);
    return true;
}

void UnitCache::hold(uint32_t unit) {
    if (unit >= where_.size()) where_.resize(size_t{unit} + 1);
    where_[unit] = {order_.begin(), true};
}

void UnitCache::shrink_to(size_t bytes) {
    while (held_ > bytes && !order_.empty()) {
        held_ -= bytes_of(order_.back().samples);
        where_[order_.back().unit].held = false;
        order_.pop_back();
    }
}

}  // namespace lumi_host
