#include "cli_options.h"

#include <iostream>
#include <iterator>
#include <sstream>

namespace lumi_cli {

options::options(std::string program, std::string synopsis, std::string description)
    : program_(std::move(program)),
      synopsis_(std::move(synopsis)),
      description_(std::move(description)) {}

static std::vector<std::string> split_names(const char *names) {
    std::vector<std::string> out;
    std::stringstream ss(names);
    for (std::string n; std::getline(ss, n, ',');) out.push_back(n);
    return out;
}

void options::flag(const char *names, bool *out, const char *help) {
    options_.push_back({split_names(names), nullptr, help, out, nullptr, nullptr});
}

void options::value(const char *names, const char *metavar, std::string *out, const char *help) {
    options_.push_back({split_names(names), metavar, help, nullptr, out, nullptr});
}

void options::encoding(text_encoding *out) {
    *out = text_encoding::utf8;
    options_.push_back({{"--encoding"},
                        "ENC",
                        "text encoding of input and output: utf-8 (default) or iso-8859-15",
                        nullptr,
                        nullptr,
                        out});
}

const options::option *options::find(const std::string &name) const {
    for (const option &o : options_)
        for (const std::string &n : o.names)
            if (n == name) return &o;
    return nullptr;
}

int options::usage_error(const std::string &message) const {
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for usage.\n", program_.c_str(), message.c_str(),
                 program_.c_str());
    return kExitUsage;
}

void options::print_usage(FILE *out) const {
    std::fprintf(out, "usage: %s%s%s%s\n", program_.c_str(), options_.empty() ? "" : " [OPTIONS]",
                 synopsis_.empty() ? "" : " [--] ", synopsis_.c_str());
    if (!description_.empty()) std::fprintf(out, "\n%s\n", description_.c_str());
    std::fprintf(out, "\noptions (before the operands; \"--\" ends them):\n");
    std::vector<std::pair<std::string, const char *>> rows = {{"-h, --help", "show this help"}};
    for (const option &o : options_) {
        std::string left;
        for (const std::string &n : o.names) left += (left.empty() ? "" : ", ") + n;
        if (o.metavar) left += std::string(" ") + o.metavar;
        rows.push_back({left, o.help});
    }
    for (const auto &r : rows) std::fprintf(out, "  %-22s %s\n", r.first.c_str(), r.second);
}

int options::parse(int argc, char **argv, std::vector<std::string> *operands) {
    operands->clear();
    int i = 1;
    for (; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--") {
            i++;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') break;  // the first operand ("-" included)
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return kExitOk;
        }
        std::string name = arg, value;
        bool has_value = false;
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        const option *o = find(name);
        if (!o) return usage_error("unknown option '" + name + "'");
        if (!o->metavar) {
            if (has_value) return usage_error("option '" + name + "' takes no value");
            *o->flag_out = true;
            continue;
        }
        if (!has_value) {
            if (i + 1 >= argc) return usage_error("option '" + name + "' needs a value");
            value = argv[++i];
        }
        if (o->encoding_out) {
            if (!parse_text_encoding(value, o->encoding_out))
                return usage_error("unknown encoding '" + value + "' (use utf-8 or iso-8859-15)");
        } else {
            *o->value_out = value;
        }
    }
    for (; i < argc; i++) operands->push_back(argv[i]);
    return -1;
}

std::string operands_text(const std::vector<std::string> &operands) {
    if (operands.empty()) return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::string text = operands[0];
    for (size_t k = 1; k < operands.size(); k++) text += " " + operands[k];
    return text;
}

}  // namespace lumi_cli
