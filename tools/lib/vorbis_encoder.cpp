// Vorbis unit encoder on libvorbis/libvorbisenc (the tools' prefixed copy).
#include "vorbis_encoder.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../vorbisenc/vorbisenc_prefixed.h"
#include "voxdb_writer.h"

namespace lumi_tools {

namespace {

std::vector<uint8_t> packet_bytes(const ogg_packet &op) {
    return std::vector<uint8_t>(op.packet, op.packet + op.bytes);
}

// Memory for libvorbis: blocks taken one after the other from one reserved
// address range, so that a copy of the range taken at one moment, copied back
// later, restores every record libvorbis keeps there, pointers included. Free
// blocks are only reused when they are the last one. When the range is full,
// blocks come from malloc; they are freed at the next restore(), which drops
// everything allocated since save().
class Arena {
   public:
    explicit Arena(size_t reserve) {
        void *p = mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<uint8_t *>(p);
        size_ = reserve;
    }
    ~Arena() {
        drop_outside();
        if (base_) munmap(base_, size_);
    }
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    bool ok() const { return base_ != nullptr; }
    // Whether any block had to come from malloc.
    bool spilled() const { return !outside_.empty(); }

    void *alloc(size_t n) {
        const size_t need = kHeader + round_up(n);
        if (need < n || size_ - used_ < need) {
            void *p = std::malloc(n);
            if (p) outside_.push_back(p);
            return p;
        }
        uint8_t *h = base_ + used_;
        std::memcpy(h, &n, sizeof n);
        used_ += need;
        return h + kHeader;
    }

    void release(void *p) {
        if (!p) return;
        if (!owns(p)) {
            forget_outside(p);
            std::free(p);
            return;
        }
        if (is_last(p)) used_ = static_cast<size_t>(static_cast<uint8_t *>(p) - base_) - kHeader;
    }

    void *resize(void *p, size_t n) {
        if (!p) return alloc(n);
        if (!owns(p)) {
            // A block from malloc stays tracked only if it was (a spilled one).
            const size_t i = outside_index(p);
            void *q = std::realloc(p, n);
            if (q && i < outside_.size()) outside_[i] = q;
            return q;
        }
        const size_t old = block_size(p);
        const size_t at = static_cast<size_t>(static_cast<uint8_t *>(p) - base_);
        if (is_last(p) && round_up(n) >= n && size_ - at >= round_up(n)) {
            std::memcpy(static_cast<uint8_t *>(p) - kHeader, &n, sizeof n);
            used_ = at + round_up(n);
            return p;
        }
        void *q = alloc(n);
        if (q) {
            std::memcpy(q, p, old < n ? old : n);
            release(p);
        }
        return q;
    }

    // Keeps a copy of the memory in use.
    void save() { saved_.assign(base_, base_ + used_); }
    // Puts the saved copy back and drops everything allocated since.
    void restore() {
        drop_outside();
        std::memcpy(base_, saved_.data(), saved_.size());
        used_ = saved_.size();
    }

   private:
    static constexpr size_t kHeader = 16;  // keeps blocks 16-byte aligned, like malloc's
    static size_t round_up(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }
    bool owns(const void *p) const {
        const auto *b = static_cast<const uint8_t *>(p);
        return b >= base_ && b < base_ + size_;
    }
    size_t block_size(const void *p) const {
        size_t n;
        std::memcpy(&n, static_cast<const uint8_t *>(p) - kHeader, sizeof n);
        return n;
    }
    bool is_last(const void *p) const {
        return static_cast<const uint8_t *>(p) + round_up(block_size(p)) == base_ + used_;
    }
    size_t outside_index(const void *p) const {
        size_t i = 0;
        while (i < outside_.size() && outside_[i] != p) ++i;
        return i;
    }
    void forget_outside(const void *p) {
        const size_t i = outside_index(p);
        if (i == outside_.size()) return;
        outside_[i] = outside_.back();
        outside_.pop_back();
    }
    void drop_outside() {
        for (void *p : outside_) std::free(p);
        outside_.clear();
    }

    uint8_t *base_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
    std::vector<uint8_t> saved_;
    std::vector<void *> outside_;
};

// The arena serving libvorbis on this thread; none: plain malloc.
thread_local Arena *t_arena = nullptr;

// Makes an arena serve libvorbis on this thread for a scope.
class UseArena {
   public:
    explicit UseArena(Arena *a) : prev_(t_arena) { t_arena = a; }
    ~UseArena() { t_arena = prev_; }
    UseArena(const UseArena &) = delete;
    UseArena &operator=(const UseArena &) = delete;

   private:
    Arena *prev_;
};

// Address space reserved per encoder (only the pages used take memory): a
// started stream takes a few hundred kilobytes, a unit's encoding little more.
constexpr size_t kArenaReserve = size_t{256} << 20;

}  // namespace

}  // namespace lumi_tools

// libvorbis's allocation functions (the prefixed copy calls these names).
extern "C" {
void *lumienc_malloc(size_t n) {
    return lumi_tools::t_arena ? lumi_tools::t_arena->alloc(n) : std::malloc(n);
}
void *lumienc_calloc(size_t count, size_t size) {
    if (!lumi_tools::t_arena) return std::calloc(count, size);
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void *p = lumi_tools::t_arena->alloc(count * size);
    if (p) std::memset(p, 0, count * size);
    return p;
}
void *lumienc_realloc(void *p, size_t n) {
    return lumi_tools::t_arena ? lumi_tools::t_arena->resize(p, n) : std::realloc(p, n);
}
void lumienc_free(void *p) {
    if (lumi_tools::t_arena)
        lumi_tools::t_arena->release(p);
    else
        std::free(p);
}
}

namespace lumi_tools {

// A started stream in its arena: the records themselves lie in the arena too,
// so that the saved copy holds all of the stream's state.
struct VorbisUnitEncoder::Fresh {
    struct Records {
        vorbis_info vi;
        vorbis_comment vc;
        vorbis_dsp_state vd;
    };
    Arena arena{kArenaReserve};
    Records *records = nullptr;
};

VorbisUnitEncoder::VorbisUnitEncoder(int sample_rate, float quality, int max_packet,
                                     VorbisTuning tuning)
    : fresh_(std::make_unique<Fresh>()),
      sample_rate_(sample_rate),
      quality_(quality),
      max_packet_(max_packet),
      tuning_(tuning) {
    start_fresh();
}

// Ends nothing inside libvorbis: all its memory goes with the arena.
VorbisUnitEncoder::~VorbisUnitEncoder() = default;

bool VorbisUnitEncoder::start_fresh() {
    Arena &arena = fresh_->arena;
    if (!arena.ok()) {
        error_ = "no memory for the Vorbis encoder";
        return false;
    }
    UseArena use(&arena);
    auto *r = static_cast<Fresh::Records *>(arena.alloc(sizeof(Fresh::Records)));
    if (!r) {
        error_ = "no memory for the Vorbis encoder";
        return false;
    }
    vorbis_info_init(&r->vi);
    vorbis_comment_init(&r->vc);
    if (!configure(&r->vi)) return false;
    if (vorbis_analysis_init(&r->vd, &r->vi) != 0) {
        error_ = "the Vorbis encoder cannot start";
        return false;
    }
    ogg_packet id, comment, setup;
    if (vorbis_analysis_headerout(&r->vd, &r->vc, &id, &comment, &setup) != 0) {
        error_ = "the Vorbis encoder gives no headers";
        return false;
    }
    headers_ = {packet_bytes(id), packet_bytes(comment), packet_bytes(setup)};
    // The saved state must lie wholly in the arena.
    if (arena.spilled()) {
        error_ = "the Vorbis encoder's state does not fit its memory";
        return false;
    }
    arena.save();
    fresh_->records = r;
    started_ = true;
    return true;
}

// The same configuration for every stream, so that all units share the
// headers. Variable bitrate at a low quality: at 0.2, 16 to 22 kHz mono
// packets stay near half of 255 bytes even for full-scale white noise, and
// encode() checks every packet against the bound.
bool VorbisUnitEncoder::configure(void *info) {
    auto *vi = static_cast<vorbis_info *>(info);
    if (vorbis_encode_setup_vbr(vi, 1, sample_rate_, quality_) != 0) {
        error_ = "the Vorbis encoder does not support " + std::to_string(sample_rate_) + " Hz";
        return false;
    }
    // Between the mode set-up and its initialisation, as libvorbisenc asks.
    if (!std::isnan(tuning_.impulse_bias)) {
        double bias = tuning_.impulse_bias;
        if (vorbis_encode_ctl(vi, OV_ECTL_IBLOCK_SET, &bias) != 0) {
            error_ = "the Vorbis encoder refuses an impulse-block bias of " +
                     std::to_string(bias) + " dB";
            return false;
        }
    }
    if (!std::isnan(tuning_.lowpass_khz)) {
        double khz = tuning_.lowpass_khz;
        if (vorbis_encode_ctl(vi, OV_ECTL_LOWPASS_SET, &khz) != 0) {
            error_ = "the Vorbis encoder refuses a lowpass of " + std::to_string(khz) + " kHz";
            return false;
        }
    }
    if (vorbis_encode_setup_init(vi) != 0) {
        error_ = "the Vorbis encoder set-up failed";
        return false;
    }
    return true;
}

bool VorbisUnitEncoder::encode(const int16_t *samples, size_t n,
                               std::vector<std::vector<uint8_t>> *packets) {
    packets->clear();
    if (!ok()) return false;
    error_.clear();
    UseArena use(&fresh_->arena);
    // Back to the state of a stream that has just given its headers.
    fresh_->arena.restore();
    vorbis_dsp_state *vd = &fresh_->records->vd;
    vorbis_block vb;
    if (vorbis_block_init(vd, &vb) != 0) {
        error_ = "the Vorbis encoder cannot start a unit";
        return false;
    }
    constexpr size_t kChunk = 1024;
    bool good = true;
    auto drain = [&]() {
        ogg_packet op;
        while (vorbis_analysis_blockout(vd, &vb) == 1) {
            if (vorbis_analysis(&vb, nullptr) != 0 || vorbis_bitrate_addblock(&vb) != 0) {
                if (good) error_ = "the Vorbis encoder failed on a block";
                good = false;
            }
            while (vorbis_bitrate_flushpacket(vd, &op) == 1) {
                if (op.bytes > max_packet_) {
                    error_ = "a Vorbis packet of " + std::to_string(op.bytes) +
                             " bytes is longer than " + std::to_string(max_packet_) +
                             "; split the unit or lower the quality";
                    good = false;
                }
                packets->push_back(packet_bytes(op));
            }
        }
    };
    for (size_t at = 0; at < n; at += kChunk) {
        size_t m = n - at < kChunk ? n - at : kChunk;
        float **buf = vorbis_analysis_buffer(vd, static_cast<int>(m));
        for (size_t i = 0; i < m; i++) buf[0][i] = samples[at + i] / 32768.0f;
        vorbis_analysis_wrote(vd, static_cast<int>(m));
        drain();
    }
    vorbis_analysis_wrote(vd, 0);
    drain();
    // The block's bit buffers come from libogg, outside the arena.
    vorbis_block_clear(&vb);
    if (!good) packets->clear();
    return good;
}

bool vorbis_unit_audio(VorbisUnitEncoder &enc, int coding, int32_t checksum,
                       const std::vector<uint16_t> &frame_ends, const std::vector<int16_t> &samples,
                       std::vector<uint8_t> *out, std::string *error) {
    std::vector<std::vector<uint8_t>> packets;
    if (!enc.encode(samples.data(), samples.size(), &packets)) {
        if (error) *error = enc.error();
        return false;
    }
    if (coding == 8) {
        *out = vorbis_unit_record(frame_ends, packets);
    } else if (coding == 12) {
        *out = masked_vorbis_unit_data(packets, checksum);
    } else {
        if (error) *error = "coding " + std::to_string(coding) + " is not a Vorbis coding";
        return false;
    }
    return true;
}

}  // namespace lumi_tools
