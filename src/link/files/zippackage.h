#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Zip packages (.xlsx, .ods) read and written with libzip, which stays inside
// zippackage.cpp.
namespace rankora::files {

// What one package may expand to. The XML parts of a workbook compress
// tenfold, rarely a hundredfold; a part claiming far more is a bomb.
struct PackageLimits {
    std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;  // all entries read, uncompressed
    std::uint64_t maxRatio = 250;  // uncompressed / compressed; XML parts rarely pass 100
    std::uint64_t ratioExemptBytes = std::uint64_t{1} << 20;  // small entries may be sparse
};

class ZipReader {
  public:
    // displayName names the file in error texts.
    static ZipReader openFile(const std::string& path, const std::string& displayName);
    // The bytes must outlive the reader.
    static ZipReader openMemory(const void* data, std::size_t size, const std::string& displayName);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    const std::string& displayName() const;
    std::int64_t entryCount() const;
    std::string entryName(std::int64_t index) const;
    // The uncompressed size its header records (0 when it records none).
    std::uint64_t entrySize(std::int64_t index) const;
    // Index of the entry of a part name ("xl/workbook.xml", a leading '/' allowed),
    // letter case ignored as part names are; -1 when there is none.
    std::int64_t find(std::string_view partName) const;
    // The uncompressed size the entry's header claims (0 when it claims none):
    // a hint for sizing, never trusted.
    std::uint64_t claimedSize(std::int64_t index) const;

    // The whole uncompressed entry. Throws rankora::Error for damaged or
    // oversized entries.
    std::string read(std::int64_t index);
    // The entry in pieces, for parts too large to hold twice.
    void read(std::int64_t index, const std::function<void(std::string_view)>& sink);

    void setLimits(const PackageLimits& limits);

  private:
    friend class ZipWriter;
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Builds a package in memory.
class ZipWriter {
  public:
    ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    // Copies an entry of another package as it is: its compressed bytes,
    // checksum and time are not touched. The reader must stay open until finish().
    void copyRaw(ZipReader& from, std::int64_t index);
    // Adds an entry, deflated (stored when store is true, as a package's
    // first "mimetype" entry must be): by libzip at zlib's default level, or
    // past kDeflateApart bytes (a large sheet rewritten) by deflatePart()
    // on the machine's cores, at the fastest level.
    void add(const std::string& name, std::string data, bool store = false);
    static constexpr std::size_t kDeflateApart = std::size_t{1} << 20;
    // The finished package.
    std::string finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rankora::files
