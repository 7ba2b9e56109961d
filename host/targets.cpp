/*
 * Turns phone records into the target records that the unit search reads. A PhoneTable holds the
 * phone names and, in vectors running parallel to them, three phone-set values for each, so one id
 * indexes all four. Building the table copies the strings out of the phone set; afterwards ids are
 * resolved against the table alone. fill_target then joins a record's numbers with strings
 * borrowed from the table, so the table must stay alive and unchanged while a filled target is in
 * use.
 */
#include "host/targets.h"

#include <cstring>

namespace lumi_host {

namespace {

// A feature of a phone through the published record: the phone's row of the
// feature table gives the index of the shared value.
const char *feature_of(const phoneset *ps, const char *phone, const char *feature) {
    // Every failure (no phone set, unknown feature or phone, a value that is not a string) ends in
    // "0", so callers never get null.
    if (!ps || !phone) return "0";
    int f = -1;
    for (int i = 0; ps->featnames[i]; ++i)
        if (std::strcmp(ps->featnames[i], feature) == 0) f = i;
    if (f < 0) return "0";
    for (int p = 0; p < ps->num_phones; ++p)
        if (std::strcmp(ps->phonenames[p], phone) == 0) {
            // The row holds an index into featvals, not the value itself, which lets phones share
            // one value.
            const val &v = ps->featvals[ps->fvtable[p][f]];
            return v.type == VT_STRING && v.v.s ? v.v.s : "0";
        }
    return "0";
}

}  // namespace

PhoneTable::PhoneTable(const phoneset *ps) {
    // A null phone set leaves the list empty, and so the table too: each id then reads as "" or
    // "0".
    std::vector<std::string> names;
    for (int p = 0; ps && p < ps->num_phones; ++p) names.emplace_back(ps->phonenames[p]);
    *this = PhoneTable(ps, names);
}

PhoneTable::PhoneTable(const phoneset *ps, const std::vector<std::string> &names) : names_(names) {
    // One entry goes into each vector per name, even for a name the phone set lacks, which keeps
    // the positions aligned.
    for (const std::string &n : names_) {
        vc_.emplace_back(feature_of(ps, n.c_str(), "vc"));
        cvox_.emplace_back(feature_of(ps, n.c_str(), "cvox"));
        ctype_.emplace_back(feature_of(ps, n.c_str(), "ctype"));
    }
}

const char *PhoneTable::name(uint8_t id) const {
    return id < names_.size() ? names_[id].c_str() : "";
}
const char *PhoneTable::vc(uint8_t id) const { return id < vc_.size() ? vc_[id].c_str() : "0"; }
const char *PhoneTable::cvox(uint8_t id) const {
    return id < cvox_.size() ? cvox_[id].c_str() : "0";
}
const char *PhoneTable::ctype(uint8_t id) const {
    return id < ctype_.size() ? ctype_[id].c_str() : "0";
}

// The search stops before index 255 because 0xFF is the answer for "absent"; of duplicate names
// the lowest id wins.
uint8_t PhoneTable::id(const char *name) const {
    if (!name) return 0xFF;
    // The first byte tells most names apart without a call.
    for (size_t i = 0; i < names_.size() && i < 0xFF; ++i)
        if (names_[i][0] == name[0] && std::strcmp(names_[i].c_str(), name) == 0)
            return static_cast<uint8_t>(i);
    return 0xFF;
}

// Fits PhoneIdFn: the context pointer passed along with it must point to a PhoneTable.
uint8_t PhoneTable::lookup(const char *name, const void *table) {
    return static_cast<const PhoneTable *>(table)->id(name);
}

void fill_target(phone_target &t, const PhoneRecord &r, const PhoneTable &phones) {
    // Clears whatever the assignments below do not set.
    std::memset(&t, 0, sizeof t);
    t.measure = r.measure;
    t.name_pp = phones.name(r.phones[0]);
    t.name_p = phones.name(r.phones[1]);
    t.name = phones.name(r.phones[2]);
    t.name_n = phones.name(r.phones[3]);
    t.name_nn = phones.name(r.phones[4]);
    t.pos1_start = r.b48;
    t.pos1_end = r.b49;
    t.pos1_third = r.b50;
    t.vowel_critical = r.b53;
    t.pos2_start = r.b56;
    t.pos2_end = r.b57;
    t.level58 = r.b58;
    t.level59 = r.b59;
    t.equal62 = r.b62;
    t.equal63 = r.b63;
    // A label past the last class falls back to "content". A pause has label 0 and so also reads
    // "content", while its b63 stays 0.
    const char *label = r.label < word_class_count() ? word_class_labels()[r.label] : "content";
    t.context_label = label;
    t.diff72 = r.b72;
    t.label96 = label;
    t.equal104 = r.b104;
    t.level105 = r.b105;
    t.level106 = r.b106;
    t.equal120 = r.b120;
    t.equal124 = r.b124;
    t.level125 = r.b125;
    t.level126 = r.b126;
    t.end_tone = tone_label(r.tone);
    t.equal138 = r.b138;
    t.equal139 = r.b139;
    t.equal140 = r.b140;
    // The phone-set values describe the segment itself, slot 2 of the five phones, not its
    // neighbours.
    t.vc = phones.vc(r.phones[2]);
    t.cvox = phones.cvox(r.phones[2]);
    t.ctype = phones.ctype(r.phones[2]);
}

}  // namespace lumi_host
