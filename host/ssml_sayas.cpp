// <say-as> kinds the voice does not read itself, rewritten into tokens it
// reads. The voice's own kinds ("characters", "number", "cardinal",
// "ordinal", "digits", "fraction", "date", durations as "time") pass
// through untouched.
#include <cctype>
#include <cstring>

#include "host/ssml_speech.h"

namespace lumi_host {

namespace {

// Currency codes written beside an amount, and the symbol the voice reads
// (ISO-8859-15 bytes).
constexpr struct {
    const char *code;
    const char *symbol;
} kCurrencyCodes[] = {{"EUR", "\xA4"}, {"USD", "$"}, {"GBP", "\xA3"}, {"JPY", "\xA5"}};

const char *currency_symbol(const std::string &code) {
    for (const auto &c : kCurrencyCodes)
        if (code == c.code) return c.symbol;
    return nullptr;
}

bool has_digit(const std::string &s) {
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) return true;
    return false;
}

// A duration the voice reads under "time": digits ' digits ".
bool is_duration(const std::string &s) {
    const size_t q = s.find('\'');
    return q != std::string::npos && q > 0 && !s.empty() && s.back() == '"' && has_digit(s);
}

// A telephone number: each run of digits said digit by digit, "+" as "plús",
// separators dropped.
void telephone(const SayAsToken &t, std::vector<SayAsToken> &out) {
    const size_t first = out.size();
    std::string run;
    auto flush = [&]() {
        if (run.empty()) return;
        out.push_back({run, "", "digits", "", t.origin});
        run.clear();
    };
    for (char c : t.name) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            run += c;
            continue;
        }
        flush();
        if (c == '+') out.push_back({"pl\xFAs", "", "", "", t.origin});  // ISO-8859-15
    }
    flush();
    if (out.size() == first) {
        out.push_back({t.name, t.punc, "", "", t.origin});
        return;
    }
    out.back().punc = t.punc;
}

}  // namespace

std::vector<SayAsToken> rewrite_say_as(const std::vector<SayAsToken> &tokens) {
    std::vector<SayAsToken> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        SayAsToken t = tokens[i];
        const std::string k = t.interpret_as;
        if (k == "spell-out") {
            t.interpret_as = "characters";
        } else if (k == "telephone") {
            telephone(t, out);
            continue;
        } else if (k == "time" && !is_duration(t.name)) {
            // Clock times are read by the general reading.
            t.interpret_as.clear();
        } else if (k == "currency") {
            t.interpret_as.clear();
            const bool next_same = i + 1 < tokens.size() && tokens[i + 1].interpret_as == k;
            const char *sym = currency_symbol(t.name);
            if (sym && next_same && has_digit(tokens[i + 1].name)) {  // "EUR 5"
                t.name = sym + tokens[i + 1].name;
                t.punc = tokens[i + 1].punc;
                ++i;
            } else if (next_same && has_digit(t.name) && t.punc.empty() &&
                       (sym = currency_symbol(tokens[i + 1].name))) {  // "5 EUR"
                t.name += sym;
                t.punc = tokens[i + 1].punc;
                ++i;
            }
        }
        out.push_back(t);
    }
    return out;
}

}  // namespace lumi_host
