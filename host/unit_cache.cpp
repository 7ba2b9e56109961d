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
    auto it = where_.find(unit);
    if (it == where_.end() || it->second->samples.size() < at_least) return nullptr;
    ++hits_;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->samples;
}

void UnitCache::put(uint32_t unit, const std::vector<int16_t> &samples) {
    if (!make_room(unit, samples.size())) return;
    order_.push_front({unit, samples});
    where_[unit] = order_.begin();
    held_ += bytes_of(samples);
}

const std::vector<int16_t> *UnitCache::take(uint32_t unit, std::vector<int16_t> &samples) {
    if (!make_room(unit, samples.size())) return nullptr;
    held_ += bytes_of(samples);
    order_.push_front({unit, std::move(samples)});
    samples.clear();
    where_[unit] = order_.begin();
    return &order_.front().samples;
}

bool UnitCache::make_room(uint32_t unit, size_t count) {
    const size_t bytes = count * sizeof(int16_t);
    if (bytes > budget_) return false;
    if (auto it = where_.find(unit); it != where_.end()) {
        if (it->second->samples.size() >= count) return false;
        held_ -= bytes_of(it->second->samples);
        order_.erase(it->second);
        where_.erase(it);
    }
    shrink_to(budget_ - bytes);
    return true;
}

void UnitCache::shrink_to(size_t bytes) {
    while (held_ > bytes && !order_.empty()) {
        held_ -= bytes_of(order_.back().samples);
        where_.erase(order_.back().unit);
        order_.pop_back();
    }
}

}  // namespace lumi_host
