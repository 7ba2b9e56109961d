// The two exported entry points: register_voice builds the voice's features
// in a fixed order (each set puts its entry in front of the earlier ones, so
// the order is visible to the host), unregister_voice frees them.
#include "voice_is_lumi.h"

#include "core/val.h"
#include "plugin/voice.h"
#include "lang/lexicon.h"
#include "lang/syllabify.h"
#include "lang/tokentowords.h"
#include "lang/xsampa.h"
#include "unitsel/cart.h"
#include "unitsel/duration.h"
#include "unitsel/ffuncs.h"
#include "unitsel/graph.h"
#include "unitsel/phoneset.h"
#include "unitsel/tones.h"
#include "voxdb/voxdb.h"

namespace lumi {

// The five checksums of the voice's database build. The first one names the
// directory level of the database path; a database file is accepted when its
// header checksum is one of them.
static const char kChecksums[] = "1340036401;-1186201263;905527812;1571203548;-309447161";

// The beam the voice proposes to the host's unit search: units kept per
// candidate node, by target cost.
constexpr int32_t kViterbiBeam = 50;

// The engine version the voice was made for, reported to the host.
constexpr char kEngineVersion[] = "1.6.38";

// " \t\n\v\f\r", NEL and no-break space in ISO-8859-15.
static const char kWhitespace[] = " \t\n\v\f\r\x85\xa0";

// Features 1 to 8: identity, database location, duration model.
static void set_identity(features *f) {
    featureset_set_string(f, "name", "vox_is_lumi");
    featureset_set_string(f, "voxdbname", "vox_is_lumi");
    featureset_set_string(f, "checksum", kChecksums);
    featureset_set_string(f, "voxdb_format", "22v");
    // The voice lexicon for the host (addenda only); a constant record.
    featureset_set(f, "vox_lexicon",
                   make_typed_value(VT_LEXICON, const_cast<lexicon *>(vox_is_lumi_lexicon())));
    featureset_set_float(f, "duration_stretch", 1.0f);
    featureset_set(f, "duration_func",
                   make_typed_value(VT_UTTFUNC, reinterpret_cast<void *>(duration_func)));
    // Before the database, so a tree carried by the database never replaces
    // the built-in one.
    featureset_set(f, "zdur_cart", zdur_cart_value(builtin_zdur_cart()));
}

// Features 9 to 14: candidate graph and settings for the host.
static void set_host_settings(features *f) {
    featureset_set(f, "diphone_graph_func",
                   make_typed_value(VT_USERDATA, reinterpret_cast<void *>(&diphone_graph_func)));
    featureset_set_int(f, "viterbi_beam", kViterbiBeam);
    featureset_set_string(f, "language_code", "is-IS");
    featureset_set_string(f, "voice_name", "L\xc3\xbami");  // UTF-8
    featureset_set_string(f, "voice_gender", "Female");
    featureset_set_string(f, "voice_age", "28");
}

// Features 15 to 31 and the feature functions.
static void set_language(features *f, features *ffuncs) {
    // The main lexicon: its records are constant data, so setting it up
    // writes nothing and cannot race with lookups of another voice.
    (void)is_lex_setup();
    featureset_set_string(f, "encoding", "ISO-8859-15");
    featureset_set_string(f, "language_name", "Icelandic");
    featureset_set(f, "phoneset", phoneset_value(voice_phoneset()));
    featureset_set_string(f, "silence", "pau");
    featureset_set_string(f, "text_postpunctuation", ".,:;!?");
    featureset_set_string(f, "text_prepunctuation", "");
    featureset_set_string(f, "text_singlecharsymbols", "");
    featureset_set_string(f, "text_whitespace", kWhitespace);
    featureset_set(f, "sentence_boundary_func",
                   make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(sentence_boundary_func)));
    featureset_set(f, "tokentowords_func",
                   make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(tokentowords_func)));
    featureset_set(f, "wordtosegments_func",
                   make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(&wordtosegments_func)));
    featureset_set(f, "syl_boundaries_func",
                   make_typed_value(VT_PHONEFUNC, reinterpret_cast<void *>(&syl_boundaries_func)));
    featureset_set(f, "postlex_func",
                   make_typed_value(VT_UTTFUNC, reinterpret_cast<void *>(&postlex_func)));
    featureset_set(
        f, "xsampa_to_xketra_func",
        make_typed_value(VT_XSAMPAFUNC, reinterpret_cast<void *>(&xsampa_to_xketra_func)));
    featureset_set(
        f, "xketra_to_xsampa_rules",
        make_typed_value(VT_USERDATA, const_cast<rewrite_rule *>(xketra_to_xsampa_rules)));
    featureset_set(f, "xketra_stress_info",
                   make_typed_value(VT_USERDATA, const_cast<stress_info *>(xketra_stress_info)));
    featureset_set(f, "phrasesylendtone_func",
                   make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(phrasesylendtone_func)));

    // The linguistic feature functions, in their table's order.
    for (const feature_function_entry *e = voice_feature_functions(); e->name != nullptr; ++e) {
        featureset_set_ffunc(ffuncs, e->name, e->fn);
    }
}

// The one assembly of the voice. With a database, it is loaded between
// features 8 and 9, and a failed load deletes the voice (null).
static voice *assemble_voice(bool with_database, const char *voxdir) {
    voice *v = static_cast<voice *>(mem_alloc(1, sizeof(voice)));
    v->features = featureset_new();
    v->ffuncs = featureset_new();
    set_identity(v->features);
    if (with_database && !voxdb_load(v->features, voxdir)) {
        unregister_voice(v);
        return nullptr;
    }
    set_host_settings(v->features);
    set_language(v->features, v->ffuncs);
    featureset_set_string(v->features, "eng_version", kEngineVersion);
    return v;
}

voice *voice_without_database() { return assemble_voice(false, nullptr); }

}  // namespace lumi

// The C entry points, at global scope.
extern "C" __attribute__((visibility("default"))) voice *register_voice(const char *voxdir) {
    return lumi::assemble_voice(true, voxdir);
}

extern "C" __attribute__((visibility("default"))) void unregister_voice(voice *v) {
    if (!v) return;
    lumi::featureset_delete(v->features);
    lumi::featureset_delete(v->ffuncs);
    lumi::mem_free(v);
}
