#include "testutil.h"

#include <xlsxwriter.h>
#include <zip.h>

#include "excel/files/zippackage.h"

namespace rankora::testing {

std::map<std::string, ZipEntry> zipEntries(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) throw std::runtime_error("cannot open " + path);
    std::map<std::string, ZipEntry> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        ZipEntry e;
        e.crc = st.crc;
        e.method = st.comp_method;
        for (const zip_flags_t flags : {ZIP_FL_COMPRESSED, zip_flags_t{0}}) {
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), flags);
            std::string& target = flags ? e.raw : e.data;
            char buf[8192];
            zip_int64_t n;
            while ((n = zip_fread(f, buf, sizeof buf)) > 0)
                target.append(buf, static_cast<std::size_t>(n));
            zip_fclose(f);
        }
        out[st.name] = std::move(e);
    }
    zip_discard(z);
    return out;
}

std::vector<std::string> zipOrder(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        out.push_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    zip_discard(z);
    return out;
}

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    files::ZipWriter w;
    for (const auto& [name, data] : entries) w.add(name, data, name == "mimetype");
    return w.finish();
}

namespace {

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void appendBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFFu);
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    appendBig32(out, crc32(body));
}

}  // namespace

void writeBookWithChart(const std::string& path) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    worksheet_write_number(ws, 0, 0, 1, nullptr);
    worksheet_write_number(ws, 1, 0, 3, nullptr);
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_LINE);
    chart_add_series(chart, nullptr, "=Data!$A$1:$A$2");
    worksheet_insert_chart(ws, 1, 3, chart);
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

std::string tinyPng(std::uint32_t width, std::uint32_t height) {
    std::string header;
    appendBig32(header, width);
    appendBig32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    // Each row: filter 0, then the pixels.
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < width; ++x) raw += "\x30\x60\xC0";
    }
    // A zlib stream of stored deflate blocks, with its Adler-32.
    std::string z = "\x78\x01";
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<std::uint8_t>(ch)) % 65521u;
        b = (b + a) % 65521u;
    }
    appendBig32(z, (b << 16) | a);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", z);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace rankora::testing
