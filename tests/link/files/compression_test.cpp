// The compression of large parts: deflated in pieces on several threads
// (ISA-L where the build has it, else zlib), inflated by ISA-L on reading;
// what comes out of either must be what went in, as zlib reads it.

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "link/files/deflate.h"
#include "link/files/zippackage.h"
#include "testutil.h"

namespace rankora {
namespace {

// The bytes a raw deflate stream stands for, as zlib reads it.
std::string zlibInflate(const std::string& deflated, std::size_t size) {
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, -MAX_WBITS), Z_OK);
    std::string out(size + 1, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    s.avail_in = static_cast<uInt>(deflated.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(s.avail_in, 0u) << "bytes after the stream's end";
    out.resize(out.size() - s.avail_out);
    inflateEnd(&s);
    return out;
}

// Around the piece size (one mebibyte) and across several pieces; text as a
// sheet is, and bytes that do not compress.
TEST(PartCompression, PiecesMakeOneStreamOfTheSameBytes) {
    std::mt19937 random(9);
    std::string sheetLike;
    for (int r = 1; sheetLike.size() < (std::size_t{7} << 20) / 2; ++r)
        sheetLike += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                     "\"><v>" + std::to_string(random() % 100000) + "</v></c></row>";
    std::string noise(std::size_t{5} << 19, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::size_t mib = std::size_t{1} << 20;
    for (const std::string* source : {&sheetLike, &noise})
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, mib - 1, mib, mib + 1,
                                       2 * mib + 12345, source->size()}) {
            const std::string bytes = source->substr(0, size);
            const files::DeflatedPart part = files::deflatePart(bytes);
            EXPECT_EQ(part.size, bytes.size());
            EXPECT_EQ(part.crc, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                      static_cast<uInt>(bytes.size())))
                << size;
            EXPECT_TRUE(zlibInflate(part.data, bytes.size()) == bytes) << size;
        }
}

// A large part written goes in as compressed data made here: the package
// reads back with libzip and with our reader, and libzip finds its
// checksum right.
TEST(PartCompression, ALargePartWrittenReadsBack) {
    std::string big;
    for (std::int64_t i = 0; big.size() < (std::size_t{3} << 20); ++i)
        big += std::to_string(i * 7919) + ",";
    files::ZipWriter w;
    w.add("small.txt", "small");
    w.add("big.txt", big);
    const std::string zip = w.finish();
    files::ZipReader r = files::ZipReader::openMemory(zip.data(), zip.size(), "t.zip");
    EXPECT_TRUE(r.read(r.find("big.txt")) == big);
    EXPECT_EQ(r.read(r.find("small.txt")), "small");
    testing::ScratchDir dir;
    const std::string path = dir / "t.zip";
    testing::writeAll(path, zip);
    const auto entries = testing::zipEntries(path);  // libzip, checksums checked
    EXPECT_TRUE(entries.at("big.txt").data == big);
    EXPECT_EQ(entries.at("big.txt").method, ZIP_CM_DEFLATE);
}

// A deflated part whose data is damaged is refused in the words the reader
// has always had for it, whoever inflates it: its own when the data runs
// past the size its header gives, else libzip's.
TEST(PartCompression, DamagedDataIsNamedInLibzipsWords) {
    std::string big;
    for (int i = 0; big.size() < (std::size_t{2} << 20); ++i) big += std::to_string(i) + ";";
    files::ZipWriter w;
    w.add("big.txt", big);
    std::string zip = w.finish();
    ASSERT_LT(big.size(), std::size_t{8} << 20);
    // Bytes in the middle of the compressed data, far from the headers.
    for (std::size_t i = zip.size() / 2; i < zip.size() / 2 + 64; ++i)
        zip[i] = static_cast<char>(~zip[i]);
    testing::ScratchDir dir;
    const std::string path = dir / "damaged.zip";
    testing::writeAll(path, zip);
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "big.txt", 0, &st), 0);
    zip_file_t* f = zip_fopen(z, "big.txt", 0);
    ASSERT_NE(f, nullptr);
    std::vector<char> buf(1 << 16);  // as the reader takes a part of this size
    std::string libzipSays;
    std::uint64_t total = 0;
    for (zip_int64_t n; (n = zip_fread(f, buf.data(), buf.size())) != 0;) {
        if (n < 0) {
            libzipSays = zip_file_strerror(f);
            break;
        }
        if ((total += static_cast<std::uint64_t>(n)) > st.size) {
            libzipSays = "it holds more data than its header says";
            break;
        }
    }
    zip_fclose(f);
    zip_discard(z);
    files::ZipReader r = files::ZipReader::openMemory(zip.data(), zip.size(), "damaged.zip");
    try {
        (void)r.read(r.find("big.txt"));
        FAIL() << "read";
    } catch (const Error& e) {
        const std::string expected =
            libzipSays.empty() ? "its compressed data cannot be inflated" : libzipSays;
        EXPECT_EQ(std::string(e.what()),
                  "The workbook 'damaged.zip' is damaged: its part "
                  "'big.txt' cannot be read (" +
                      expected + ")");
    }
}

}  // namespace
}  // namespace rankora
