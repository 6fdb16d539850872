#include "link/files/opc.h"

#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"

namespace rankora::files {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string_view folderOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash + 1);
}

class RelsHandler : public XmlHandler {
  public:
    explicit RelsHandler(std::string_view source) : source_(source) {}
    std::vector<Relationship> rels;

    void startElement(std::string_view name, const char** attrs) override {
        if (localName(name) != "Relationship") return;
        Relationship r;
        const char* id = attribute(attrs, "Id");
        const char* type = attribute(attrs, "Type");
        const char* target = attribute(attrs, "Target");
        const char* mode = attribute(attrs, "TargetMode");
        if (!id || !type || !target) return;
        r.id = id;
        r.type = type;
        r.external = mode && std::string_view(mode) == "External";
        r.target = r.external ? std::string(target) : resolveTarget(source_, target);
        rels.push_back(std::move(r));
    }
    void endElement(std::string_view) override {}
    void characters(std::string_view) override {}

  private:
    std::string_view source_;
};

}  // namespace

std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string t = percentDecode(target);
    // A fragment or query never names a part.
    if (const std::size_t hash = t.find('#'); hash != std::string::npos) t.resize(hash);
    std::string joined =
        (!t.empty() && t.front() == '/') ? t.substr(1) : std::string(folderOf(sourcePart)) + t;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

std::string targetFor(std::string_view sourcePart, std::string_view part) {
    const std::string_view folder = folderOf(sourcePart);
    if (part.substr(0, folder.size()) == folder) return std::string(part.substr(folder.size()));
    return "/" + std::string(part);
}

std::string relsPartName(std::string_view part) {
    const std::string_view folder = folderOf(part);
    return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

bool relTypeIs(std::string_view type, std::string_view kind) {
    return type.size() > kind.size() && type.substr(type.size() - kind.size()) == kind &&
           type[type.size() - kind.size() - 1] == '/';
}

std::vector<Relationship> readRelationships(ZipReader& package, std::string_view part) {
    const std::string name = relsPartName(part);
    const std::int64_t idx = package.find(name);
    if (idx < 0) return {};
    RelsHandler h(part);
    parseXml(package.read(idx), h, "part '" + name + "' of '" + package.displayName() + "'");
    return std::move(h.rels);
}

std::string officeDocumentPart(ZipReader& package) {
    for (const Relationship& r : readRelationships(package, ""))
        if (!r.external && relTypeIs(r.type, "officeDocument")) return r.target;
    return {};
}

}  // namespace rankora::files
