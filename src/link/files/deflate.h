#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The compression of the parts of a package. A large part written is deflated in
// pieces of a mebibyte on the machine's cores, each piece on its own and all
// but the last ended by a sync flush, so that the pieces one after another
// are one valid deflate stream. The deflater is ISA-L's where the build has
// it (several times zlib's speed, and a smaller result than zlib's fastest
// level), else zlib's. A deflated part read is inflated by ISA-L too where
// the build has it (RawInflater), else by libzip with zlib. This file is the
// one seam between ISA-L and zlib.
namespace rankora::files {

struct DeflatedPart {
    std::string data;        // the raw deflate stream (no zlib or gzip framing)
    std::uint32_t crc = 0;   // CRC-32 of the bytes, as a zip entry records it
    std::uint64_t size = 0;  // the bytes' length
};

DeflatedPart deflatePart(std::string_view bytes);

// The deflater in this build: "ISA-L" or "zlib".
const char* deflaterName();

// The inflation of a raw deflate stream with ISA-L, piece by piece, with the
// CRC-32 of what it gave; only where available() (else the zip reader lets
// libzip inflate).
class RawInflater {
  public:
    static bool available();
    RawInflater();
    ~RawInflater();
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;
    // Inflates from the front of `in` (taking what it reads off it) into
    // out[0, capacity): the bytes written, or -1 when the stream is not valid
    // deflate data. `ended` becomes true with the stream's last block.
    std::int64_t inflate(std::string_view& in, char* out, std::size_t capacity, bool& ended);
    std::uint32_t crc() const { return crc_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::uint32_t crc_ = 0;
};

}  // namespace rankora::files
