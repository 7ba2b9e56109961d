/* A minimal host for the voice_is_lumi plug-in: registers the voice, reads
 * one sentence and prints its words, their phones and the candidate units of
 * each diphone. It uses only the public header; build it with
 *   cc example_host.c -o example_host $(pkg-config --cflags --libs voice_is_lumi)
 * and run it as  example_host VOXDIR ["Sentence."]  (UTF-8 text). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <voice_is_lumi.h>

/* The voice's text is ISO-8859-15; Icelandic letters have the same codes in
 * ISO-8859-1, which these two conversions handle (others are dropped). */
static void to_voice(const char *in, char *out) {
    for (const unsigned char *s = (const unsigned char *)in; *s; s++)
        if (*s < 0x80) *out++ = (char)*s;
        else if ((*s == 0xC2 || *s == 0xC3) && (s[1] & 0xC0) == 0x80) { *out++ = (char)(((*s & 3) << 6) | (s[1] & 0x3F)); s++; }
    *out = 0;
}
static void print_voice(const char *text) {
    for (const unsigned char *s = (const unsigned char *)text; *s; s++)
        if (*s < 0x80) putchar(*s); else { putchar(0xC0 | (*s >> 6)); putchar(0x80 | (*s & 0x3F)); }
}

/* A feature of a set (newest first), or null. */
static val *feature(const features *set, const char *name) {
    for (const feature_entry *e = set->head; e; e = e->next) if (strcmp(e->name, name) == 0) return e->value;
    return NULL; /* (a host would check the type code too) */
}

/* A value the host owns: the voice never counts or deletes a constant. */
static val *constant(int type, void *payload) {
    val *v = calloc(1, sizeof *v);
    v->type = (int16_t)type; v->hold = -1; v->v.p = payload; return v;
}

/* Releases a value of the voice's (held once per holder) and a list of them. */
static void release(val *v) {
    if (v->hold > 0 && --v->hold == 0) { if (v->type == VT_STRING) free(v->v.s); free(v); }
}
static void release_list(val *list) {
    for (val_cons *c = (val_cons *)list, *next; c; c = next) { release(c->head); next = c->tail; free(c); }
}

/* An item with the features "name" and "punc", appended to a relation. The
 * voice may change or add features of a token; it allocates with calloc. */
typedef struct { item it; item_content content; features feats, rels; feature_entry e[2]; val *mine[2]; } host_item;
static item *append(relation *rel, const char *name, const char *punc) {
    host_item *h = calloc(1, sizeof *h);
    h->mine[0] = constant(VT_STRING, (void *)name); h->mine[1] = constant(VT_STRING, (void *)punc);
    h->e[0] = (feature_entry){"name", h->mine[0], &h->e[1]}; h->e[1] = (feature_entry){"punc", h->mine[1], NULL};
    h->feats.head = h->e; h->content.features = &h->feats; h->content.relations = &h->rels;
    h->it.contents = &h->content; h->it.relation = rel; h->it.prev = rel->tail;
    if (rel->tail) rel->tail->next = &h->it; else rel->head = &h->it;
    return rel->tail = &h->it;
}
static void free_items(relation *rel) {
    for (item *it = rel->head, *next; it; it = next) {
        host_item *h = (host_item *)it;
        for (feature_entry *e = h->feats.head, *en; e; e = en) {
            en = e->next; release(e->value); if (e != &h->e[0] && e != &h->e[1]) free(e);
        }
        next = it->next; free(h->mine[0]); free(h->mine[1]); free(h);
    }
}

/* A phone's value of a phone-set feature ("vc", "cvox", "ctype"), or null. */
static const char *phone_feature(const phoneset *ps, const char *phone, const char *name) {
    for (int p = 0; p < ps->num_phones; p++)
        for (int f = 0; strcmp(ps->phonenames[p], phone) == 0 && ps->featnames[f]; f++)
            if (strcmp(ps->featnames[f], name) == 0) return ps->featvals[ps->fvtable[p][f]].v.s;
    return NULL;
}

int main(int argc, char **argv) {
    static char text[4096], copy[4096], puncs[4096];
    if (argc < 2 || strlen(argc > 2 ? argv[2] : "") >= sizeof text) { fprintf(stderr, "usage: example_host VOXDIR [SENTENCE]\n"); return 2; }
    to_voice(argc > 2 ? argv[2] : "G\xc3\xb3\xc3\xb0""an daginn, 3 kettir.", text);
    voice *v = register_voice(argv[1]);
    if (!v) { fprintf(stderr, "example_host: no voice in %s\n", argv[1]); return 1; }
    /* The graph builder needs the host's five join-cost objects; this host
     * only lists candidates, so one placeholder object serves all five. */
    static int join_cost_object;
    const char *costs[] = {"conc_cost_trill", "conc_cost_vowel", "conc_cost_voiced", "conc_cost_glide", "conc_cost_unvoiced"};
    for (int k = 0; k < 5; k++) { /* held by the voice's feature set, which deletes them */
        feature_entry *e = calloc(1, sizeof *e);
        *e = (feature_entry){costs[k], constant(VT_JOIN_COST_FUNC, &join_cost_object), v->features->head};
        e->value->hold = 1; v->features->head = e;
    }
    /* An utterance that answers the voice's features and feature functions. */
    features no_relations = {0};
    utterance utt = {v->features, v->ffuncs, &no_relations, NULL};
    relation tokens = {"Token", &no_relations, &utt, NULL, NULL}, words = {"Word", &no_relations, &utt, NULL, NULL};

    /* Tokens: cut at the voice's white space, its trailing punctuation apart. */
    const char *space = feature(v->features, "text_whitespace")->v.s, *post = feature(v->features, "text_postpunctuation")->v.s;
    char *punc = strcpy(puncs, "");
    strcpy(copy, text);
    for (char *t = strtok(copy, space); t; t = strtok(NULL, space)) {
        size_t end = strlen(t);
        while (end > 1 && strchr(post, t[end - 1])) end--;
        strcpy(punc, t + end); t[end] = 0;
        append(&tokens, t, punc); punc += strlen(punc) + 1;
    }
    /* The voice's functions: words for a token, phones for a word. */
    itemfunc token_words = (itemfunc)feature(v->features, "tokentowords_func")->v.p;
    itemfunc word_phones = (itemfunc)feature(v->features, "wordtosegments_func")->v.p;
    const phoneset *ps = feature(v->features, "phoneset")->v.p;
    enum { kLists = 1024, kTargets = 1024 };
    static val *lists[kLists]; static phone_target targets[kTargets];
    int nlists = 0, count = 1;
    targets[0].name = ps->silence;
    for (item *t = tokens.head; t && nlists < kLists - 1; t = t->next) {
        val *ws = lists[nlists++] = token_words(t);
        for (val_cons *w = (val_cons *)ws; w && nlists < kLists - 1; w = w->tail) {
            const char *name = ((val *)w->head)->v.s;
            item *word = append(&words, name, "");
            val *phones = word_phones(word);
            printf("word "); print_voice(name); printf("\tphones");
            for (val_cons *p = (val_cons *)phones; p && count < kTargets - 1; p = p->tail) {
                char *ph = ((val *)p->head)->v.s; size_t n = strlen(ph);
                printf(" %s", ph);
                if (strcmp(ph, "-") == 0) continue; /* a syllable boundary */
                if (n > 1 && ph[n - 1] == '1') ph[n - 1] = 0; /* the stress mark is not part of the name */
                targets[count++].name = ph;
            }
            printf("\n"); lists[nlists++] = phones;
        }
    }
    targets[count++].name = ps->silence;
    for (int i = 0; i < count; i++) { /* a fixed duration: this host predicts none */
        phone_target *t = &targets[i]; t->measure = 0.08f;
        t->name_pp = i >= 2 ? targets[i - 2].name : ps->silence; t->name_p = i >= 1 ? targets[i - 1].name : ps->silence;
        t->name_n = i + 1 < count ? targets[i + 1].name : ps->silence; t->name_nn = i + 2 < count ? targets[i + 2].name : ps->silence;
        t->vc = phone_feature(ps, t->name, "vc"); t->cvox = phone_feature(ps, t->name, "cvox"); t->ctype = phone_feature(ps, t->name, "ctype");
    }
    diphone_graph *graph = ((diphone_graph_builder)feature(v->features, "diphone_graph_func")->v.p)(v, targets, count);
    /* An index entry: the diphone's name, then (the voice builder's layout)
     * the first unit and the number of units, 32-bit little-endian. */
    for (int i = 0; i < graph->num_nodes; i++) {
        const unsigned char *e = graph->nodes[i].index_entry;
        unsigned units = e[16] | e[17] << 8 | e[18] << 16 | (unsigned)e[19] << 24;
        printf("diphone %s\tunits %u\n", (const char *)e, units);
    }
    printf("%d targets, %d diphones with units\n", count, graph->num_nodes);
    free(graph->nodes); free(graph); /* the graph and its nodes are the host's to free */
    for (int i = 0; i < nlists; i++) release_list(lists[i]);
    free_items(&words); free_items(&tokens); unregister_voice(v);
    return 0;
}
