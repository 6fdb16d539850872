#include "link/files/zippackage.h"

#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "link/files/deflate.h"

namespace rankora::files {

namespace {

std::string zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

std::string zipErrorText(zip_error_t* e) {
    return zip_error_strerror(e);
}

[[noreturn]] void throwOpenError(const std::string& displayName, int code) {
    switch (code) {
        case ZIP_ER_NOZIP:
            throw Error("'" + displayName +
                        "' is not a workbook, or it is damaged: no zip package was found in it");
        case ZIP_ER_INCONS:
        case ZIP_ER_EOF:
            throw Error("The workbook '" + displayName +
                        "' is damaged or incomplete: its zip directory is inconsistent");
        case ZIP_ER_MULTIDISK:
            throw Error("The workbook '" + displayName +
                        "' is a split zip package, which cannot be read");
        case ZIP_ER_NOENT:
            throw Error("The file '" + displayName + "' does not exist");
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            throw Error("The file '" + displayName + "' cannot be read (" + zipErrorText(code) +
                        ")");
        default:
            throw Error("The workbook '" + displayName + "' cannot be opened (" +
                        zipErrorText(code) + ")");
    }
}

// A package with two entries of one name is refused: a read would take
// one of them unseen and a write of the package would fail on the second.
void refuseDuplicateNames(zip_t* zip, const std::string& displayName) {
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    std::unordered_set<std::string_view> names;
    names.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) continue;
        if (!names.insert(name).second) {
            const std::string text = "The workbook '" + displayName +
                                     "' is damaged: it holds two entries named '" + name + "'";
            zip_discard(zip);
            throw Error(text);
        }
    }
}

std::string partKey(std::string_view name) {
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return std::string(name);
}

}  // namespace

struct ZipReader::Impl {
    zip_t* zip = nullptr;
    std::string displayName;
    PackageLimits limits;
    std::uint64_t used = 0;          // uncompressed bytes handed out so far
    std::set<std::int64_t> counted;  // entries in used: one read again counts once

    ~Impl() {
        if (zip) zip_discard(zip);
    }

    [[noreturn]] void damaged(const std::string& entry, const std::string& why) const {
        throw Error("The workbook '" + displayName + "' is damaged: its part '" + entry +
                    "' cannot be read (" + why + ")");
    }

    // Checks what the entry's header claims, before any byte is inflated.
    zip_stat_t check(std::int64_t index) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
            damaged("#" + std::to_string(index), zip_strerror(zip));
        const std::string name = (st.valid & ZIP_STAT_NAME) ? st.name : "?";
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw Error("The workbook '" + displayName +
                        "' is encrypted (password-protected); save it without a password first");
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            damaged(name, "its size is not recorded");
        if (!counted.count(index) && st.size > limits.maxTotalBytes - used)
            throw Error("The workbook '" + displayName + "' is too large: its part '" + name +
                        "' would expand beyond " + std::to_string(limits.maxTotalBytes >> 20) +
                        " MiB");
        if (st.size > limits.ratioExemptBytes &&
            (st.comp_size == 0 || st.size / st.comp_size > limits.maxRatio))
            throw Error("The workbook '" + displayName + "' looks like a zip bomb: its part '" +
                        name + "' claims to expand " +
                        (st.comp_size == 0 ? std::string("from nothing")
                                           : std::to_string(st.size / st.comp_size) + " times") +
                        "; it was not read");
        return st;
    }

    void stream(std::int64_t index, const std::function<void(std::string_view)>& sink) {
        const zip_stat_t st = check(index);
        const std::string name = st.name;
        const bool own = RawInflater::available() && (st.valid & ZIP_STAT_COMP_METHOD) &&
                         st.comp_method == ZIP_CM_DEFLATE && (st.valid & ZIP_STAT_CRC);
        zip_file_t* f =
            zip_fopen_index(zip, static_cast<zip_uint64_t>(index), own ? ZIP_FL_COMPRESSED : 0);
        if (!f) damaged(name, zip_strerror(zip));
        std::string error;
        try {
            Pieces pieces = own ? inflatedPieces(f, st) : libzipPieces(f, st.size);
            // Large parts are inflated on a second thread while the caller
            // parses what came before.
            if (readsAhead(st.size))
                error = readAhead(pieces, sink);
            else
                error = readInline(pieces, sink);
        } catch (...) {
            zip_fclose(f);
            throw;
        }
        zip_fclose(f);
        // What is wrong with data ISA-L would not take is said in libzip's words.
        if (error == kNotAsHeaderSays) error = libzipReadError(index, st.size);
        if (!error.empty()) damaged(name, error);
        if (counted.insert(index).second) used += st.size;
    }

    // The next piece of an entry's data into buf (empty at the end), or an
    // error text when the data is not what the header says (never trust the
    // header alone: the data may run on past it).
    using Pieces = std::function<std::string(std::vector<char>& buf)>;
    static bool readsAhead(std::uint64_t size) { return size > (std::uint64_t{8} << 20); }
    // Pieces of 64 KiB, of 256 KiB for a part read ahead.
    static std::size_t pieceBytes(std::uint64_t size) {
        return readsAhead(size) ? std::size_t{1} << 18 : std::size_t{1} << 16;
    }

    // Inflated by libzip.
    static Pieces libzipPieces(zip_file_t* f, std::uint64_t size) {
        return [f, size, total = std::uint64_t{0}](std::vector<char>& buf) mutable {
            buf.resize(pieceBytes(size));
            return next(f, buf, size, total);
        };
    }

    static std::string next(zip_file_t* f, std::vector<char>& buf, std::uint64_t size,
                            std::uint64_t& total) {
        const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) return zip_file_strerror(f);
        buf.resize(static_cast<std::size_t>(n));
        total += static_cast<std::uint64_t>(n);
        if (total > size) return "it holds more data than its header says";
        if (n == 0 && total != size) return "it ends early";
        return {};
    }

    // Read compressed and inflated with ISA-L (deflate.h), the size and the
    // checksum checked against the header; any disagreement is
    // kNotAsHeaderSays, for libzip to say what it is.
    static constexpr const char* kNotAsHeaderSays = "\x01";
    static Pieces inflatedPieces(zip_file_t* f, const zip_stat_t& st) {
        struct State {
            RawInflater inflater;
            std::vector<char> compressed = std::vector<char>(std::size_t{1} << 16);
            std::string_view pending;
            std::uint64_t total = 0;
            bool ended = false;
            bool rawEnded = false;
        };
        auto state = std::make_shared<State>();
        return [f, state, size = st.size, crc = st.crc](std::vector<char>& buf) -> std::string {
            State& z = *state;
            buf.resize(pieceBytes(size));
            std::size_t got = 0;
            while (got < buf.size() && !z.ended) {
                if (z.pending.empty()) {
                    if (z.rawEnded) return kNotAsHeaderSays;  // the stream stops short
                    const zip_int64_t n = zip_fread(f, z.compressed.data(), z.compressed.size());
                    if (n < 0) return kNotAsHeaderSays;
                    if (n == 0) z.rawEnded = true;
                    z.pending = std::string_view(z.compressed.data(), static_cast<std::size_t>(n));
                }
                const std::int64_t n =
                    z.inflater.inflate(z.pending, buf.data() + got, buf.size() - got, z.ended);
                if (n < 0) return kNotAsHeaderSays;
                got += static_cast<std::size_t>(n);
            }
            buf.resize(got);
            z.total += got;
            if (z.total > size) return kNotAsHeaderSays;
            if (got == 0 && (z.total != size || z.inflater.crc() != crc)) return kNotAsHeaderSays;
            return {};
        };
    }

    // The error libzip meets reading the entry through, or our own word for
    // its size when libzip finds none.
    std::string libzipReadError(std::int64_t index, std::uint64_t size) const {
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
        if (!f) return zip_strerror(zip);
        std::vector<char> buf;
        std::uint64_t total = 0;
        std::string error;
        do {
            buf.resize(pieceBytes(size));
            error = next(f, buf, size, total);
        } while (error.empty() && !buf.empty());
        zip_fclose(f);
        return error.empty() ? std::string("its compressed data cannot be inflated") : error;
    }

    // Why the entry's stored bytes cannot be read as they are (as a copy
    // reads them), or nothing when they can.
    std::string rawReadError(std::int64_t index) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
            return zip_strerror(zip);
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
        if (!f) return zip_strerror(zip);
        std::vector<char> buf(1 << 16);
        std::uint64_t total = 0;
        std::string error;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
            if (n < 0) {
                zip_error_t* e = zip_file_get_error(f);
                error = zip_error_code_zip(e) == ZIP_ER_EOF ? kEndsEarly : zip_file_strerror(f);
                break;
            }
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
        }
        zip_fclose(f);
        if (error.empty() && (st.valid & ZIP_STAT_COMP_SIZE) && total != st.comp_size)
            error = kEndsEarly;
        return error;
    }
    static constexpr const char* kEndsEarly = "its data ends before the size its header gives";

    static std::string readInline(Pieces& pieces,
                                  const std::function<void(std::string_view)>& sink) {
        std::vector<char> buf;
        for (;;) {
            std::string error = pieces(buf);
            if (!error.empty()) return error;
            if (buf.empty()) return {};
            sink(std::string_view(buf.data(), buf.size()));
        }
    }

    static std::string readAhead(Pieces& pieces,
                                 const std::function<void(std::string_view)>& sink) {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::vector<char>> full;
        std::vector<std::vector<char>> spare;
        bool done = false;
        bool cancel = false;
        std::string error;
        std::thread producer([&] {
            for (;;) {
                std::vector<char> buf;
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return cancel || full.size() < 4; });
                    if (cancel) return;
                    if (!spare.empty()) {
                        buf = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                std::string e = pieces(buf);
                std::lock_guard lock(m);
                if (!e.empty() || buf.empty()) {
                    error = std::move(e);
                    done = true;
                    cv.notify_all();
                    return;
                }
                full.push_back(std::move(buf));
                cv.notify_all();
            }
        });
        try {
            for (;;) {
                std::vector<char> buf;
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return !full.empty() || done; });
                    if (full.empty()) break;
                    buf = std::move(full.front());
                    full.pop_front();
                    cv.notify_all();
                }
                sink(std::string_view(buf.data(), buf.size()));
                std::lock_guard lock(m);
                spare.push_back(std::move(buf));
            }
        } catch (...) {
            {
                std::lock_guard lock(m);
                cancel = true;
            }
            cv.notify_all();
            producer.join();
            throw;
        }
        producer.join();
        return error;
    }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

ZipReader ZipReader::openFile(const std::string& path, const std::string& displayName) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!z) throwOpenError(displayName, code);
    refuseDuplicateNames(z, displayName);
    auto impl = std::make_unique<Impl>();
    impl->zip = z;
    impl->displayName = displayName;
    return ZipReader(std::move(impl));
}

ZipReader ZipReader::openMemory(const void* data, std::size_t size,
                                const std::string& displayName) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(size ? data : "", size, 0, &err);
    if (!src) {
        zip_error_fini(&err);
        throw Error("Out of memory reading '" + displayName + "'");
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z) {
        const int code = zip_error_code_zip(&err);
        zip_source_free(src);
        zip_error_fini(&err);
        throwOpenError(displayName, code);
    }
    zip_error_fini(&err);
    refuseDuplicateNames(z, displayName);
    auto impl = std::make_unique<Impl>();
    impl->zip = z;
    impl->displayName = displayName;
    return ZipReader(std::move(impl));
}

const std::string& ZipReader::displayName() const {
    return impl_->displayName;
}

std::int64_t ZipReader::entryCount() const {
    return zip_get_num_entries(impl_->zip, 0);
}

std::string ZipReader::entryName(std::int64_t index) const {
    const char* n = zip_get_name(impl_->zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    return n ? n : "";
}

std::uint64_t ZipReader::entrySize(std::int64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(impl_->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size;
}

std::int64_t ZipReader::find(std::string_view partName) const {
    const std::string key = partKey(partName);
    if (key.empty()) return -1;
    return zip_name_locate(impl_->zip, key.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
}

std::uint64_t ZipReader::claimedSize(std::int64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(impl_->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size;
}

std::string ZipReader::read(std::int64_t index) {
    std::string out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (index >= 0 && zip_stat_index(impl_->zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && st.size <= impl_->limits.maxTotalBytes - impl_->used &&
        st.size <= (std::uint64_t{256} << 20))
        out.reserve(static_cast<std::size_t>(st.size));  // the header's word, checked as it is read
    impl_->stream(index, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void ZipReader::read(std::int64_t index, const std::function<void(std::string_view)>& sink) {
    impl_->stream(index, sink);
}

void ZipReader::setLimits(const PackageLimits& limits) {
    impl_->limits = limits;
}

struct ZipWriter::Impl {
    zip_source_t* buffer = nullptr;
    zip_t* zip = nullptr;
    std::deque<std::string> data;  // kept alive until the package is closed
    // The entries copied as they are, looked at again when the copy fails.
    std::vector<std::pair<ZipReader*, std::int64_t>> copied;

    ~Impl() {
        if (zip) zip_discard(zip);
        if (buffer) zip_source_free(buffer);
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw Error("The workbook could not be put together (" + what + ")");
    }
};

ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>()) {
    zip_error_t err;
    zip_error_init(&err);
    impl_->buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!impl_->buffer) {
        zip_error_fini(&err);
        impl_->fail("out of memory");
    }
    impl_->zip = zip_open_from_source(impl_->buffer, ZIP_TRUNCATE, &err);
    if (!impl_->zip) {
        const std::string why = zipErrorText(&err);
        zip_error_fini(&err);
        impl_->fail(why);
    }
    zip_error_fini(&err);
    zip_source_keep(impl_->buffer);  // it must outlive zip_close, which writes into it
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::copyRaw(ZipReader& from, std::int64_t index) {
    zip_t* src = from.impl_->zip;
    const char* name = zip_get_name(src, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    if (!name) impl_->fail(zip_strerror(src));
    // start 0 and length -1: libzip copies the compressed data as it is.
    zip_source_t* s = zip_source_zip(impl_->zip, src, static_cast<zip_uint64_t>(index), 0, 0, -1);
    if (!s) impl_->fail(zip_strerror(impl_->zip));
    const zip_int64_t added = zip_file_add(impl_->zip, name, s, ZIP_FL_ENC_RAW);
    if (added < 0) {
        zip_source_free(s);
        impl_->fail(zip_strerror(impl_->zip));
    }
    // A stored entry's data reaches libzip as plain bytes, which it would
    // deflate: it is kept stored, as it was.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(src, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE &&
        zip_set_file_compression(impl_->zip, static_cast<zip_uint64_t>(added), ZIP_CM_STORE, 0) !=
            0)
        impl_->fail(zip_strerror(impl_->zip));
    impl_->copied.emplace_back(&from, index);
}

namespace {

// A source of data deflated beforehand: libzip takes its bytes as the
// entry's compressed data, as it takes an entry copied from another package,
// with the size and checksum the source states.
struct DeflatedSource {
    DeflatedPart part;
    std::size_t at = 0;
    zip_error_t error;
};

zip_int64_t deflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* src = static_cast<DeflatedSource*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            src->at = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length),
                                                        src->part.data.size() - src->at);
            std::memcpy(data, src->part.data.data() + src->at, n);
            src->at += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = src->part.size;
            st->comp_size = src->part.data.size();
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = src->part.crc;
            st->mtime = std::time(nullptr);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                        ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&src->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&src->error);
            delete src;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

void ZipWriter::add(const std::string& name, std::string bytes, bool store) {
    if (!store && bytes.size() > kDeflateApart) {
        // Deflated here, on the machine's cores (deflate.h), and handed to
        // libzip as compressed data.
        auto* state = new DeflatedSource{deflatePart(bytes), 0, {}};
        zip_error_init(&state->error);
        bytes = {};
        zip_source_t* s = zip_source_function(impl_->zip, deflatedSource, state);
        if (!s) {
            zip_error_fini(&state->error);
            delete state;
            impl_->fail(zip_strerror(impl_->zip));
        }
        if (zip_file_add(impl_->zip, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            impl_->fail(zip_strerror(impl_->zip));
        }
        return;
    }
    const std::string& kept = impl_->data.emplace_back(std::move(bytes));
    zip_source_t* s = zip_source_buffer(impl_->zip, kept.data(), kept.size(), 0);
    if (!s) impl_->fail(zip_strerror(impl_->zip));
    const zip_int64_t idx = zip_file_add(impl_->zip, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(s);
        impl_->fail(zip_strerror(impl_->zip));
    }
    if (zip_set_file_compression(impl_->zip, static_cast<zip_uint64_t>(idx),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 6) != 0)
        impl_->fail(zip_strerror(impl_->zip));
}

std::string ZipWriter::finish() {
    if (zip_close(impl_->zip) != 0) {
        const std::string why = zip_strerror(impl_->zip);
        // libzip says only what went wrong ("Premature end of file"): the
        // entry copied as it is that it could not read is named.
        for (const auto& [from, index] : impl_->copied)
            if (const std::string error = from->impl_->rawReadError(index); !error.empty())
                throw Error("The workbook '" + from->displayName() + "' is damaged: its part '" +
                            from->entryName(index) + "' cannot be copied (" + error +
                            "); nothing was written");
        impl_->fail(why);
    }
    impl_->zip = nullptr;
    zip_source_t* b = impl_->buffer;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(b, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) impl_->fail("no data");
    std::string out(static_cast<std::size_t>(st.size), '\0');
    if (zip_source_open(b) != 0) impl_->fail("cannot read back");
    const zip_int64_t n = zip_source_read(b, out.data(), out.size());
    zip_source_close(b);
    if (n < 0 || static_cast<std::uint64_t>(n) != st.size) impl_->fail("cannot read back");
    impl_->data.clear();
    return out;
}

}  // namespace rankora::files
