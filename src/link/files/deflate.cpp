#include "link/files/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

// The build says whether ISA-L is at hand; a target that compiles this file
// on its own (the fuzzers) takes zlib.
#ifndef RANKORA_WITH_ISAL
#define RANKORA_WITH_ISAL 0
#endif

#if RANKORA_WITH_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include "core/error.h"

namespace rankora::files {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;
// More threads than this gain little for one part and take cores from the
// rest of the machine.
constexpr unsigned kMostThreads = 8;

struct Piece {
    std::string data;
    std::uint32_t crc = 0;
};

#if RANKORA_WITH_ISAL

// One piece at ISA-L's fastest level, ended by a sync flush unless it is
// the last, which ends the stream.
void deflatePiece(std::string_view in, bool last, Piece& out) {
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream s;
    isal_deflate_init(&s);
    s.level = 1;
    s.level_buf = levelBuffer.data();
    s.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    s.end_of_stream = last ? 1 : 0;
    s.flush = last ? NO_FLUSH : SYNC_FLUSH;
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<std::uint32_t>(in.size());
    out.data.resize(in.size() + in.size() / 8 + 1024);
    std::size_t used = 0;
    for (;;) {
        s.next_out = reinterpret_cast<std::uint8_t*>(out.data.data() + used);
        s.avail_out = static_cast<std::uint32_t>(out.data.size() - used);
        if (isal_deflate(&s) != COMP_OK) throw Error("The sheet could not be compressed");
        used = out.data.size() - s.avail_out;
        const bool finished =
            last ? s.internal_state.state == ZSTATE_END : s.avail_in == 0 && s.avail_out > 0;
        if (finished) break;
        out.data.resize(out.data.size() * 2);
    }
    out.data.resize(used);
    out.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(in.data()), in.size());
}

#else

// One piece at zlib's fastest level, ended as above.
void deflatePiece(std::string_view in, bool last, Piece& out) {
    z_stream s{};
    if (deflateInit2(&s, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error("The sheet could not be compressed");
    out.data.resize(deflateBound(&s, static_cast<uLong>(in.size())) + 16);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data.data());
    s.avail_out = static_cast<uInt>(out.data.size());
    const int result = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? result == Z_STREAM_END : result == Z_OK && s.avail_in == 0;
    out.data.resize(out.data.size() - s.avail_out);
    deflateEnd(&s);
    if (!done) throw Error("The sheet could not be compressed");
    out.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size())));
}

#endif

}  // namespace

const char* deflaterName() {
    return RANKORA_WITH_ISAL ? "ISA-L" : "zlib";
}

#if RANKORA_WITH_ISAL

struct RawInflater::State {
    inflate_state s;
};

bool RawInflater::available() {
    return true;
}

RawInflater::RawInflater() : state_(std::make_unique<State>()) {
    isal_inflate_init(&state_->s);
    state_->s.crc_flag = 0;  // a raw stream; the checksum is made below
}

RawInflater::~RawInflater() = default;

std::int64_t RawInflater::inflate(std::string_view& in, char* out, std::size_t capacity,
                                  bool& ended) {
    inflate_state& s = state_->s;
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<std::uint32_t>(in.size());
    s.next_out = reinterpret_cast<std::uint8_t*>(out);
    s.avail_out = static_cast<std::uint32_t>(capacity);
    const int result = isal_inflate(&s);
    const std::size_t written = capacity - s.avail_out;
    in.remove_prefix(in.size() - s.avail_in);
    if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT && result != ISAL_OUT_OVERFLOW)
        return -1;
    ended = s.block_state == ISAL_BLOCK_FINISH;
    crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(out), written);
    return static_cast<std::int64_t>(written);
}

#else

struct RawInflater::State {};

bool RawInflater::available() {
    return false;
}

RawInflater::RawInflater() = default;
RawInflater::~RawInflater() = default;

std::int64_t RawInflater::inflate(std::string_view&, char*, std::size_t, bool&) {
    return -1;
}

#endif

DeflatedPart deflatePart(std::string_view bytes) {
    const std::size_t count = std::max<std::size_t>(1, (bytes.size() + kPiece - 1) / kPiece);
    std::vector<Piece> pieces(count);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (std::size_t i; !failed && (i = next++) < count;) {
            try {
                deflatePiece(bytes.substr(i * kPiece, kPiece), i + 1 == count, pieces[i]);
            } catch (...) {
                if (!failed.exchange(true)) failure = std::current_exception();
            }
        }
    };
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        {count, std::max(1u, std::thread::hardware_concurrency()), kMostThreads}));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    if (failure) std::rethrow_exception(failure);

    DeflatedPart part;
    part.size = bytes.size();
    std::size_t total = 0;
    for (const Piece& p : pieces) total += p.data.size();
    part.data.reserve(total);
    uLong crc = crc32(0, nullptr, 0);
    for (std::size_t i = 0; i < count; ++i) {
        part.data += pieces[i].data;
        const std::size_t length =
            std::min(kPiece, bytes.size() - std::min(bytes.size(), i * kPiece));
        crc = crc32_combine(crc, pieces[i].crc, static_cast<z_off_t>(length));
        pieces[i].data = {};
    }
    part.crc = static_cast<std::uint32_t>(crc);
    return part;
}

}  // namespace rankora::files
