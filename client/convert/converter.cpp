#include "client/convert/converter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/convert/conversion_error.h"
#include "client/convert/cp949_text.h"
#include "client/shell/atomic_file.h"
#include "client/shell/errors.h"

namespace orufax::convert {

std::string ConversionContext::At(std::size_t index) const { return Where(sourceName, index + 1); }

namespace {

constexpr DispatchEntry kDispatch[] = {
    {kAssociationForm, 1, kCodeSalesSlip, DispatchEntry::Body::AssociationForm},
    {kAssociationForm, 2, kCodeInvoice, DispatchEntry::Body::AssociationForm},
    {kAssociationForm, 3, kCodeSettlement, DispatchEntry::Body::AssociationForm},
    {kAssociationForm, 4, kCodeShippingCard, DispatchEntry::Body::Copy},
    {kTextForm, 0, "", DispatchEntry::Body::TextForm},
    {kServiceForm, 0, "", DispatchEntry::Body::ServiceForm},
};

// Lines of the shared line-file rule, as views into `bytes`.
std::vector<std::string_view> SplitLineViews(std::string_view bytes) {
    std::vector<std::string_view> lines;
    lines.reserve(bytes.size() / 64 + 1);
    const char* base = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
        // Jump to the next CR or LF.
        const void* lf = std::memchr(base + i, '\n', n - i);
        std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
        const void* cr = std::memchr(base + i, '\r', end - i);
        if (cr) end = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        if (end >= n) break;
        lines.emplace_back(base + start, end - start);
        i = end + 1;
        if (base[end] == '\r' && i < n && base[i] == '\n') ++i;
        start = i;
    }
    if (start < n) lines.emplace_back(base + start, n - start);
    return lines;
}

[[noreturn]] void ThrowNotCp949(const std::string& name, std::string_view bytes, std::size_t offset) {
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        // A CR followed by LF is one break: the LF counts it.
        if (bytes[i] == '\n' || (bytes[i] == '\r' && !(i + 1 < bytes.size() && bytes[i + 1] == '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "not CP949 text: byte 0x%02X at byte %zu of the line (offset %zu of the file)",
                  static_cast<unsigned char>(bytes[offset]), offset - lineStart + 1, offset);
    throw ConversionError(Where(name, line) + buf);
}

// The submission file is a passing file (uploaded, then deleted), so it is not flushed
// to the disk; it is still written under a temporary name and renamed, so that no one
// ever sees half of it.
void WriteSubmissionFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path dir = path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw FileError("cannot write " + path.string() + ": " + std::strerror(errno));
    std::string tmp(name.data());
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw FileError("cannot write " + path.string() + ": " + std::strerror(err));
    };
    if (::fchmod(fd, 0644) != 0) fail(errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t put = ::write(fd, p, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw FileError("cannot write " + path.string() + ": " + std::strerror(e));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw FileError("cannot replace " + path.string() + ": " + std::strerror(e));
    }
}

}  // namespace

const DispatchEntry* FindConversion(int documentForm, int documentType) {
    for (const auto& e : kDispatch)
        if (e.documentForm == documentForm && (e.documentType == 0 || e.documentType == documentType)) return &e;
    return nullptr;
}

ConvertResult ConvertFaxFile(const ConvertRequest& request) {
    const std::string name = request.source.string();
    if (request.documentForm == kTextForm && (request.folderTab < 0 || request.folderTab > 6))
        throw ConversionError("the folder tab " + std::to_string(request.folderTab) + " is not one of 0 to 6");

    // 1. The document.
    const std::string bytes = ReadFileBytes(request.source);
    if (bytes.empty()) throw ConversionError(Where(name, 0) + "the file is empty");
    if (std::size_t bad = FindInvalidCp949(bytes); bad != npos) ThrowNotCp949(name, bytes, bad);

    ConversionContext ctx;
    ctx.sourceName = name;
    ctx.input = SplitLineViews(bytes);

    // 2. The destination directory.
    const std::filesystem::path dirPath = DestDirectoryPath(request.workDir);
    DestDirectory directory;
    try {
        directory = DestDirectory::Load(dirPath);
    } catch (const FileError& e) {
        throw ConversionError(std::string("the destination directory cannot be read: ") + e.what());
    }
    ctx.directory = &directory;

    // 3. Dispatch.
    if (const DispatchEntry* entry = FindConversion(request.documentForm, request.documentType)) {
        ctx.typeCode = std::string(entry->typeCode);
        switch (entry->body) {
            case DispatchEntry::Body::AssociationForm:
                ConvertAssociationForm(ctx, request.documentType);
                break;
            case DispatchEntry::Body::TextForm:
                ConvertTextForm(ctx, request.folderTab);
                break;
            case DispatchEntry::Body::ServiceForm:
                ConvertServiceForm(ctx);
                break;
            case DispatchEntry::Body::Copy:
                CopyShippingCards(ctx);
                break;
        }
    }

    // 4. The name, by the clock at this moment.
    ConvertResult result;
    result.typeCode = ctx.typeCode;
    result.subject = ctx.subject;
    result.completed = ctx.completed;
    const std::filesystem::path out =
        request.workDir / "Temp" / SubmissionFileName(ctx.typeCode, request.clock ? request.clock() : LocalNow());

    // 5. The submission file, 6. the directory; a failure of the second takes back the first.
    if (ctx.completed) {
        WriteSubmissionFile(out, ctx.output.Bytes());
        result.path = out;
    } else {
        result.path = request.source;
    }
    try {
        directory.Save(dirPath);
    } catch (...) {
        if (ctx.completed) {
            std::error_code ec;
            std::filesystem::remove(out, ec);
        }
        throw;
    }
    return result;
}

}  // namespace orufax::convert
