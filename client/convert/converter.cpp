#include "client/convert/converter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include "client/convert/conversion_error.h"
#include "client/convert/cp949_text.h"
#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/os/mapped_file.h"

namespace orufax::convert {

std::string ConversionContext::At(std::size_t index) const { return Where(sourceName, index + 1); }

void OutputLines::SetSink(os::File& file, std::string name, std::size_t block, bool inBackground) {
    sink_ = &file;
    sinkName_ = std::move(name);
    block_ = block;
    inBackground_ = inBackground;
}

OutputLines::~OutputLines() {
    if (writing_.valid()) writing_.wait();
    if (data_) UnmapLarge(data_, capacity_);
    if (spare_.data) UnmapLarge(spare_.data, spare_.capacity);
}

void OutputLines::Grow(std::size_t n) {
    // A sink's buffer settles at a block and a line; without one it doubles. Either way it
    // is a whole number of huge pages, all of which it uses.
    constexpr std::size_t kHuge = LargeAllocator<char>::kLarge;
    const std::size_t capacity =
        (std::max({2 * capacity_, size_ + n, block_ + n}) + kHuge - 1) & ~(kHuge - 1);
    char* grown = static_cast<char*>(MapLarge(capacity));
    if (!grown) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(grown, data_, size_);
    if (data_) UnmapLarge(data_, capacity_);
    data_ = grown;
    capacity_ = capacity;
}

void OutputLines::Wait() {
    if (writing_.valid()) writing_.get();
}

void OutputLines::HandOver() {
    Wait();
    if (!inBackground_) {
        WriteAll(*sink_, Bytes(), sinkName_);
        size_ = 0;
        return;
    }
    const std::string_view block = Bytes();
    writing_ = std::async(std::launch::async, [this, block] { WriteAll(*sink_, block, sinkName_); });
    const Buffer full{data_, capacity_};
    data_ = spare_.data;
    capacity_ = spare_.capacity;
    spare_ = full;
    size_ = 0;
}

void OutputLines::AddLines(std::string_view lines) {
    if (!sink_) {
        if (!lines.empty()) std::memcpy(Room(lines.size()), lines.data(), lines.size());
        size_ += lines.size();
        return;
    }
    Flush();
    WriteAll(*sink_, lines, sinkName_);
}

void OutputLines::Flush() {
    Wait();
    if (!sink_ || size_ == 0) return;
    WriteAll(*sink_, Bytes(), sinkName_);
    size_ = 0;
}

namespace {

constexpr DispatchEntry kDispatch[] = {
    {DocumentForm::Association, 1, kCodeSalesSlip, DispatchEntry::Body::AssociationForm},
    {DocumentForm::Association, 2, kCodeInvoice, DispatchEntry::Body::AssociationForm},
    {DocumentForm::Association, 3, kCodeSettlement, DispatchEntry::Body::AssociationForm},
    {DocumentForm::Association, 4, kCodeShippingCard, DispatchEntry::Body::Copy},
    {DocumentForm::Text, 0, "", DispatchEntry::Body::TextForm},
    {DocumentForm::Service, 0, "", DispatchEntry::Body::ServiceForm},
};

// The submission file is a passing file (uploaded, then deleted), so it is not flushed to
// the disk; it is built under a temporary name in "Temp" and renamed when complete, so
// that no one ever sees half of it, and removed when the conversion fails or yields
// nothing.
constexpr std::string_view kPendingPrefix = ".conversion.";
constexpr TemporaryFile::Options kPendingOptions{.mode = 0644, .keepMode = false, .flush = false};

// The whole document: the file itself seen in memory where it is large and the system
// allows, else read into one buffer of huge pages (on machines where every page fault is
// dear, that makes reading a 20 MB document several times cheaper).
struct Document {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t mapped = 0;
    os::MappedFile file;
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() {
        if (mapped) UnmapLarge(data, mapped);
    }
    std::string_view View() const { return file.IsMapped() ? file.Bytes() : std::string_view(data, size); }
};

// Bytes from `offset` on into `to`, up to `n` of them; fewer only at the end of the file.
std::size_t ReadAt(os::File& file, char* to, std::size_t n, std::size_t offset,
                   const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < n) {
        std::error_code ec;
        const std::size_t got = file.ReadAt(to + done, n - done, offset + done, ec);
        if (ec) throw FileError("cannot read " + path.string() + ": " + ec.message());
        if (got == 0) break;
        done += got;
    }
    return done;
}

// The document file, open for reading; closed when it goes.
struct OpenDocument {
    os::File file;
    os::FileInfo opened;   // as the file was when opened
    std::size_t size = 0;  // the same
    explicit OpenDocument(const std::filesystem::path& path) {
        std::error_code ec;
        file = os::File::Open(path, {}, ec);
        if (ec) throw FileError("cannot open " + path.string() + ": " + ec.message());
        opened = file.Info(ec);
        if (ec || opened.kind == os::FileInfo::Kind::Folder)
            throw FileError("cannot read " + path.string() + ": it is a folder");
        size = static_cast<std::size_t>(opened.size);
    }
    // Whether the file is as it was when opened: the same size, not written since.
    bool Unchanged() const {
        std::error_code ec;
        const os::FileInfo now = file.Info(ec);
        return !ec && now.size == opened.size && now.modifiedSeconds == opened.modifiedSeconds &&
               now.modifiedNanoseconds == opened.modifiedNanoseconds;
    }
};

// The whole document, for the text form, which works on all its lines at once.
void ReadDocument(const std::filesystem::path& path, os::File& file, std::size_t expected, Document& doc,
                  const ConversionTuning& tuning) {
    std::error_code ec;
    std::size_t capacity = expected + 1;
    for (;;) {
        const std::size_t bytes = (capacity + 4095) & ~std::size_t(4095);
        void* p = MapLarge(bytes);
        if (!p) throw FileError("cannot read " + path.string() + ": " + std::strerror(ENOMEM));
        if (doc.mapped) {
            std::memcpy(p, doc.data, doc.size);
            UnmapLarge(doc.data, doc.mapped);
        } else if (expected >= tuning.readInHalvesFrom && tuning.TwoThreads()) {
            doc.data = static_cast<char*>(p);
            doc.mapped = bytes;
            const std::size_t half = (expected / 2) & ~std::size_t(4095);
            auto second = std::async(std::launch::async, [&] {
                return ReadAt(file, doc.data + half, expected - half, half, path);
            });
            const std::size_t first = ReadAt(file, doc.data, half, 0, path);
            const std::size_t rest = second.get();
            // A file that shrank meanwhile ends where its first part ended short.
            doc.size = first < half ? first : half + rest;
            file.Seek(doc.size, ec);
            if (ec) throw FileError("cannot read " + path.string() + ": " + ec.message());
        }
        doc.data = static_cast<char*>(p);
        doc.mapped = bytes;
        // Read until the end of the file or a full buffer (the file may have grown).
        for (;;) {
            if (doc.size == doc.mapped) break;
            const std::size_t got = file.Read(doc.data + doc.size, doc.mapped - doc.size, ec);
            if (ec) throw FileError("cannot read " + path.string() + ": " + ec.message());
            if (got == 0) return;
            doc.size += got;
        }
        capacity = doc.mapped * 2;
    }
}

// How long a conversion waits for another one to finish with the destination directory.
constexpr std::chrono::seconds kDirectoryLockWait{10};
// Names are taken again a second later while they repeat one in use; a clock that stands
// still must not keep a conversion waiting for ever.
constexpr int kNameTries = 30;

// The submission file name by the clock, a second later for as long as it repeats a file
// in "Temp" or a job of the register: the service would replace the earlier upload of
// that name, and the register would hold two jobs under one key.
std::filesystem::path FreeSubmissionName(const ConvertRequest& request, std::string_view typeCode) {
    const std::filesystem::path temp = TempFolder(request.workDir);
    for (int attempt = 0;; ++attempt) {
        const std::string name = SubmissionFileName(typeCode, request.clock ? request.clock() : LocalNow());
        std::error_code ec;
        const bool taken = std::filesystem::exists(temp / name, ec) ||
                           (!request.registerPath.empty() && RegisterHoldsJob(request.registerPath, name));
        if (!taken) return temp / name;
        if (attempt + 1 == kNameTries)
            throw ConversionError("no free submission file name: " + name + " and the names of the " +
                                  std::to_string(kNameTries) + " seconds after it are in use in " +
                                  temp.string() + " or the job register");
        const auto now = std::chrono::system_clock::now();
        const auto next = std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(1);
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(next - now) + std::chrono::milliseconds(20);
        if (request.pause)
            request.pause(wait);
        else
            std::this_thread::sleep_for(wait);
    }
}

}  // namespace

const DispatchEntry* FindConversion(DocumentForm documentForm, int documentType) {
    for (const auto& e : kDispatch)
        if (e.documentForm == documentForm && (e.documentType == 0 || e.documentType == documentType))
            return &e;
    return nullptr;
}

ConvertResult ConvertFaxFile(const ConvertRequest& request) {
    const std::string name = request.source.string();
    if (request.documentForm == DocumentForm::Text && (request.folderTab < 0 || request.folderTab > 6))
        throw ConversionError("the folder tab " + std::to_string(request.folderTab) +
                              " is not one of 0 to 6");

    // 1. The document. Bytes that are not CP949 (a name cut between two fixed columns)
    // are carried as they are: the rules work on bytes.
    OpenDocument file(request.source);
    Document document;
    std::optional<DocumentReader> reader;
    if (request.documentForm == DocumentForm::Text) {
        if (file.size >= request.tuning.mapDocumentFrom) {
            std::error_code ec;
            document.file = os::MappedFile::Map(file.file, file.size, ec);  // else read below
        }
        if (!document.file.IsMapped())
            ReadDocument(request.source, file.file, file.size, document, request.tuning);
        reader.emplace(document.View());
    } else {
        reader.emplace(file.file, name, request.tuning.readBlock, request.tuning.BlockFormsInTwoThreads());
    }
    // An empty text job file holds no job: it converts nothing, like any other file
    // without a complete job, and a folder batch passes over it. The other forms have
    // nothing to copy or convert in it.
    if (request.documentForm != DocumentForm::Text && reader->AtEnd())
        throw ConversionError(Where(name, 0) + "the file is empty");

    // The temporary file that the output goes to, made below: it outlives the context, so
    // that a block still being written when a body fails is written before it is removed.
    std::optional<TemporaryFile> pending;
    ConversionContext ctx;
    ctx.sourceName = name;
    ctx.tuning = request.tuning;
    ctx.input = &*reader;

    // 2. The destination directory, locked until it is written back (or left as it was).
    const std::filesystem::path dirPath = DestInfoPath(request.workDir);
    FileLock directoryLock(FileLock::Beside(dirPath), "수신처 목록 " + dirPath.filename().string(),
                           kDirectoryLockWait);
    // Every conversion holds this lock while its files exist: what is left of them was left
    // by a conversion that was killed.
    RemoveLeftTemporaries(dirPath);
    RemoveLeftTemporaries(TempFolder(request.workDir), kPendingPrefix);
    DestDirectory directory;
    try {
        directory = DestDirectory::Load(dirPath);
    } catch (const FileError& e) {
        throw ConversionError(std::string("the destination directory cannot be read: ") + e.what());
    }
    ctx.directory = &directory;
    std::future<PreparedFile> savingDirectory;
    ctx.directoryComplete = [&] {
        if (!savingDirectory.valid())
            savingDirectory = std::async(std::launch::async, [&] { return directory.PrepareSave(dirPath); });
    };
    // The output goes straight to a temporary file in "Temp" (kept in memory when that
    // cannot be made; the write below then reports the problem).
    try {
        pending.emplace(TemporaryFile::Create(TempFolder(request.workDir), kPendingPrefix,
                                              TempFolder(request.workDir), kPendingOptions));
        const bool textForm = request.documentForm == DocumentForm::Text;
        ctx.output.SetSink(pending->Opened(), pending->Path(), request.tuning.lineBlock,
                           textForm ? request.tuning.TwoThreads() : request.tuning.BlockFormsInTwoThreads());
    } catch (const FileError&) {
        // reported by the write below, under the file's final name
    }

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
    // The directory is complete now: it is written while the last of the output goes out.
    ctx.directoryComplete();

    // 4. The name, by the clock at this moment.
    ConvertResult result;
    result.typeCode = ctx.typeCode;
    result.subject = ctx.subject;
    result.completed = ctx.completed;
    const std::filesystem::path out =
        ctx.completed ? FreeSubmissionName(request, ctx.typeCode) : std::filesystem::path();
    // A document seen in place that another program wrote to meanwhile (the business
    // program writing its next batch under the same name) was converted from bytes that
    // changed under the conversion: nothing of it is kept.
    if (document.file.IsMapped() && (document.file.Shortened() || !file.Unchanged()))
        throw ConversionError(Where(name, 0) +
                              "the document changed while it was converted (another program wrote to it); "
                              "convert it again once it is written");

    // 5. The submission file and 6. the directory are written in full before either takes
    // its name, so that a failure of either leaves no trace. The directory is flushed to
    // the disk while the submission file's bytes are still only in memory: flushed after
    // them, it would wait for the whole submission file to reach the disk as well.
    if (ctx.completed && pending) ctx.output.Flush();
    PreparedFile savedDirectory =
        savingDirectory.valid() ? savingDirectory.get() : directory.PrepareSave(dirPath);
    if (ctx.completed) {
        if (pending) {
            pending->RenameTo(out);
        } else {
            TemporaryFile direct =
                TemporaryFile::Create(out.parent_path(), kPendingPrefix, out, kPendingOptions);
            direct.Write(ctx.output.Bytes());
            direct.RenameTo(out);
        }
        result.path = out;
    } else {
        if (pending) pending->Discard();
        result.path = request.source;
    }
    try {
        savedDirectory.Commit();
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
