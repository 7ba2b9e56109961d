/*
 * Opens each shared library with dlopen on first request and hands out a table of function
 * pointers found with dlsym. Every accessor keeps a function-local static that load() fills
 * through an Opener, so a failure is remembered too: later calls report the same error without
 * trying again. answer() turns that stored result into a table pointer or null.
 */
#include "lazy_libs.h"

#include <dlfcn.h>

namespace lumi_tools {

namespace {

// The Debian packages' shared-library names.
constexpr const char *kSndfile = "libsndfile.so.1";
constexpr const char *kSoxr = "libsoxr.so.0";
constexpr const char *kEspeak = "libespeak-ng.so.1";

// One library, opened once; `ok` is false when it or one of its calls is
// missing, with the reason in `error`.
template <typename Calls>
struct Loaded {
    Calls calls{};
    bool ok = false;
    std::string error;
};

class Opener {
   public:
    // RTLD_NOW makes an unresolved dependency fail here, not at the first call into the library.
    explicit Opener(const char *soname)
        : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) fail(dlerror());
    }
    // Sets `fn` to the library's call `name`.
    template <typename F>
    void get(F &fn, const char *name) {
        // On Linux a null handle is RTLD_DEFAULT, so dlsym would search the whole process and
        // could hide the failed open.
        if (!handle_) return;
        void *p = dlsym(handle_, name);
        if (!p) fail(std::string("no ") + name);
        fn = reinterpret_cast<F>(p);
    }
    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

   private:
    // Keeps the first reason only: with sf_open and sf_close both absent, the error ends in "no
    // sf_open".
    void fail(const std::string &why) {
        if (error_.empty()) error_ = std::string("cannot load ") + soname_ + ": " + why;
    }
    const char *soname_;
    void *handle_;  // kept open for the life of the process
    std::string error_;
};

template <typename Calls, typename Fill>
Loaded<Calls> load(const char *soname, Fill fill) {
    Loaded<Calls> out;
    // Opener has no destructor that closes the handle, so the pointers stay valid after it goes
    // out of scope.
    Opener lib(soname);
    fill(lib, out.calls);
    out.ok = lib.ok();
    out.error = lib.error();
    return out;
}

// The result points into `l`, which must therefore outlive it; on success *error is left
// untouched.
template <typename Calls>
const Calls *answer(const Loaded<Calls> &l, std::string *error) {
    if (!l.ok && error) *error = l.error;
    return l.ok ? &l.calls : nullptr;
}

}  // namespace

const SndfileCalls *sndfile_calls(std::string *error) {
    static const Loaded<SndfileCalls> l =
        load<SndfileCalls>(kSndfile, [](Opener &lib, SndfileCalls &c) {
            lib.get(c.open, "sf_open");
            lib.get(c.open_virtual, "sf_open_virtual");
            lib.get(c.strerror, "sf_strerror");
            lib.get(c.readf_short, "sf_readf_short");
            lib.get(c.readf_float, "sf_readf_float");
            lib.get(c.write_short, "sf_write_short");
            lib.get(c.close, "sf_close");
        });
    return answer(l, error);
}

const SoxrCalls *soxr_calls(std::string *error) {
    static const Loaded<SoxrCalls> l = load<SoxrCalls>(kSoxr, [](Opener &lib, SoxrCalls &c) {
        lib.get(c.io_spec, "soxr_io_spec");
        lib.get(c.quality_spec, "soxr_quality_spec");
        lib.get(c.oneshot, "soxr_oneshot");
    });
    return answer(l, error);
}

const EspeakCalls *espeak_calls(std::string *error) {
    static const Loaded<EspeakCalls> l =
        load<EspeakCalls>(kEspeak, [](Opener &lib, EspeakCalls &c) {
            // The cast in get() accepts any type, so a name paired with the wrong member would
            // still compile.
            lib.get(c.Initialize, "espeak_Initialize");
            lib.get(c.SetVoiceByName, "espeak_SetVoiceByName");
            lib.get(c.SetParameter, "espeak_SetParameter");
            lib.get(c.SetSynthCallback, "espeak_SetSynthCallback");
            lib.get(c.Synth, "espeak_Synth");
            lib.get(c.Terminate, "espeak_Terminate");
        });
    return answer(l, error);
}

}  // namespace lumi_tools
