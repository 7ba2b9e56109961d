/*
 * Wraps a CLI11 app so that commands share one help layout, one way of reporting usage errors and
 * one text encoding setting. The constructor sets the parsing rules, the command then declares its
 * options and operands, and parse() turns CLI11's exceptions and any leftover arguments into exit
 * codes. The encoding is stored in the object during parsing, so to_voice() and from_voice()
 * follow the user's choice only after parse().
 */
#include "cli_options.h"

#include <iostream>
#include <iterator>
#include <memory>

namespace lumi_cli {

namespace {

// The help of every command: the usage line, what the command does, then
// its operands and options.
class help_format : public CLI::Formatter {
   public:
    explicit help_format(std::string synopsis) : synopsis_(std::move(synopsis)) {
        label("Usage", "usage");
        column_width(26);
    }
    std::string make_usage(const CLI::App *app, std::string name) const override {
        if (synopsis_.empty()) return CLI::Formatter::make_usage(app, name);
        return "usage: " + name + " " + synopsis_ + "\n";
    }
    // Replaces CLI11's whole page, so a footer set on the app would not be printed.
    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode mode) const override {
        std::string out = make_usage(app, name);
        if (!app->get_description().empty()) out += "\n" + app->get_description() + "\n";
        return out + make_positionals(app) + make_groups(app, mode);
    }

   private:
    std::string synopsis_;
};

}  // namespace

// app_ is built from program_, which works because program_ is declared before it in the class.
options::options(std::string program, std::string synopsis, std::string description)
    : program_(std::move(program)), app_(std::move(description), program_) {
    app_.formatter(std::make_shared<help_format>(std::move(synopsis)));
    app_.set_help_flag("-h,--help", "show this help");
    app_.positionals_at_end(false);
    // Leftovers are reported by parse(), with a message naming them.
    app_.allow_extras();
    // A flag takes no value: "--quiet=1" is a usage error.
    app_.option_defaults()->disable_flag_override();
}

// CLI11 fills *out during parse(), so the vector must live until then. The empty type name keeps a
// type label out of the help.
CLI::Option *options::operands(const char *name, std::vector<std::string> *out, const char *help) {
    return app_.add_option(name, *out, help)->type_name("");
}

void options::encoding(text_encoding *out, const char *help) {
    // *out receives the default at once, so it is valid even when the option is not given. The
    // pointer is kept for the callback and must stay valid through parse().
    encoding_out_ = out;
    *out = encoding_;
    app_.add_option_function<std::string>(
            "--encoding",
            [this](const std::string &name) {
                // The result can be ignored: CLI11 runs the check below first, and an unknown name
                // never gets here.
                parse_text_encoding(name, &encoding_);
                *encoding_out_ = encoding_;
            },
            help)
        ->type_name("ENC")
        ->check(CLI::Validator(
            [](std::string &name) {
                text_encoding e;
                // A CLI11 validator accepts by returning an empty string; other text is the error
                // message.
                return parse_text_encoding(name, &e)
                           ? std::string()
                           : "unknown encoding '" + name + "' (use utf-8 or iso-8859-15)";
            },
            ""));
}

int options::parse(int argc, char **argv) {
    try {
        app_.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        // CallForHelp is itself a ParseError, so it must be caught first, or --help would end as a
        // usage error.
        std::fputs(app_.help().c_str(), stdout);
        return kExitOk;
    } catch (const CLI::ParseError &e) {
        return usage_error(e.what());
    }
    // What no option or operand took: an unknown option, or one operand
    // too many.
    std::vector<std::string> left = app_.remaining();
    // A separator left here would otherwise be reported as an unknown option.
    std::erase(left, "--");
    for (const std::string &arg : left) {
        // A lone "-" counts as an operand. The loop ends before operands are reported, so for "x
        // --foo" the message names --foo.
        if (arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + arg +
                               "' (a text that begins with \"-\" goes after \"--\")");
    }
    if (!left.empty()) return usage_error("unexpected operand '" + left.front() + "'");
    return -1;
}

int options::usage_error(const std::string &message) const {
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for usage.\n", program_.c_str(), message.c_str(),
                 program_.c_str());
    return kExitUsage;
}

std::string options::to_voice(std::string_view text) {
    size_t count = 0;
    std::string out = text_to_voice(text, encoding_, program_.c_str(), stderr, &count);
    // Set but not cleared here, so a command can convert many texts and ask once at the end.
    if (count) dropped_ = true;
    return out;
}

std::string options::from_voice(std::string_view bytes) const {
    return text_from_voice(bytes, encoding_);
}

std::string operands_text(const std::vector<std::string> &operands) {
    // Reads to the end of input and keeps line breaks. An empty operand is still an operand and
    // does not lead here.
    if (operands.empty()) return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::string text = operands[0];
    for (size_t k = 1; k < operands.size(); k++) text += " " + operands[k];
    return text;
}

}  // namespace lumi_cli
