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
