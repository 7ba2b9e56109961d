// Target records for the unit search, filled from phone records.
#pragma once

#include <string>
#include <vector>

#include "host/target_features.h"
#include "lumi/unitsel.h"

namespace lumi_host {

// The phones the records' ids refer to, with the phone-set values the target
// records carry. Read from the voice's published "phoneset" record, or from a
// database's phone table (looked up in the phone set by name).
class PhoneTable {
   public:
    PhoneTable() = default;
    explicit PhoneTable(const phoneset *ps);
    PhoneTable(const phoneset *ps, const std::vector<std::string> &names);

    int size() const { return static_cast<int>(names_.size()); }
    const char *name(uint8_t id) const;  // "" for an unknown id
    uint8_t id(const char *name) const;  // 0xFF when absent
    const char *vc(uint8_t id) const;
    const char *cvox(uint8_t id) const;
    const char *ctype(uint8_t id) const;

    // For segment_record and label_records.
    static uint8_t lookup(const char *name, const void *table);

   private:
    std::vector<std::string> names_, vc_, cvox_, ctype_;
};

// Fills a target record from a phone record. The strings point into the table
// and into static storage, which outlive every graph.
void fill_target(phone_target &t, const PhoneRecord &r, const PhoneTable &phones);

}  // namespace lumi_host
