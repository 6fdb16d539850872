#include "testutil.h"

#include <xlsxwriter.h>
#include <zip.h>

#include "link/files/zippackage.h"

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

std::string bestDeflatedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) throw std::runtime_error("no zip buffer");
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (z == nullptr) throw std::runtime_error("cannot make a zip");
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (i < 0 ||
            zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9) != 0)
            throw std::runtime_error("cannot add " + name);
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot write the zip");
    zip_stat_t st;
    zip_stat_init(&st);
    std::string out;
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        out.resize(static_cast<std::size_t>(st.size));
        const zip_int64_t n = zip_source_read(buffer, out.data(), out.size());
        zip_source_close(buffer);
        if (n < 0 || static_cast<std::uint64_t>(n) != st.size) out.clear();
    }
    zip_source_free(buffer);
    if (out.empty()) throw std::runtime_error("cannot read the zip back");
    return out;
}

void replaceEntries(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& replacements) {
    const auto entries = zipEntries(path);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& name : zipOrder(path)) {
        std::string data = entries.at(name).data;
        for (const auto& [replaced, with] : replacements)
            if (replaced == name) data = with;
        out.emplace_back(name, std::move(data));
    }
    const std::string bytes = makeZip(out);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      std::uint32_t lastClaimsMore) {
    const auto crc32 = [](const std::string& data) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (const char ch : data) {
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    const auto put = [](std::string& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string out, directory;
    for (const auto& [name, data] : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size()) +
                          (&data == &entries.back().second ? lastClaimsMore : 0);
        const auto nameSize = static_cast<std::uint32_t>(name.size());
        put(out, 0x04034b50, 4);  // local header: version, flags, method 0 (stored), time
        put(out, 10, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 4);
        put(out, crc, 4);
        put(out, size, 4);
        put(out, size, 4);
        put(out, nameSize, 2);
        put(out, 0, 2);
        out += name + data;
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        put(directory, 10, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, crc, 4);
        put(directory, size, 4);
        put(directory, size, 4);
        put(directory, nameSize, 2);
        put(directory, 0, 2);  // extra, comment, disk, attributes
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, offset, 4);
        directory += name;
    }
    const auto count = static_cast<std::uint32_t>(entries.size());
    const auto at = static_cast<std::uint32_t>(out.size());
    out += directory;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, count, 2);
    put(out, count, 2);
    put(out, static_cast<std::uint32_t>(directory.size()), 4);
    put(out, at, 4);
    put(out, 0, 2);
    return out;
}

std::string xlsxPackage(const std::vector<std::string>& sheetParts, const std::string& sheets) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string types =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    std::string list, rels;
    for (std::size_t i = 1; i <= sheetParts.size(); ++i) {
        const std::string n = std::to_string(i);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        list += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml", types + "</Types>"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" +
             rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" +
             rel + "\"><sheets>" + (sheets.empty() ? list : sheets) + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             rels + "</Relationships>"},
    };
    for (std::size_t i = 0; i < sheetParts.size(); ++i)
        entries.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheetParts[i]);
    return makeZip(entries);
}

std::string odsPackage(const std::string& content) {
    return makeZip(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"META-INF/manifest.xml",
          R"(<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
          R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
          R"(</manifest:manifest>)"},
         {"content.xml", content}});
}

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

}  // namespace rankora::testing
