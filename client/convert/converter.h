#pragma once
// The document converter: turns one document file of the business program into a
// submission file in the working folder's "Temp" and rewrites the destination directory.
// Plain C++: the caller passes in what the window or the command line holds.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/convert/dest_directory.h"
#include "client/convert/document_form.h"
#include "client/convert/document_reader.h"
#include "client/convert/large_buffer.h"
#include "client/convert/submission_format.h"
#include "client/convert/tuning.h"
#include "client/os/file.h"

namespace orufax::convert {

// The lines of the submission file as they are built: every line is followed by CR LF.
// Without a sink the bytes stay in memory (Bytes()); with one, they go to that open file
// in blocks, so that a large document never holds its whole output. Where two threads may
// be used, a full block is written by a second thread while the next one fills: copying
// tens of megabytes into the file is a good part of a conversion's work.
// Lines are written in place (Room, then EndLine) rather than appended piece by piece to
// a string: the many short fields of a record each paid for a capacity check and a call.
class OutputLines {
public:
    OutputLines() = default;
    // Waits for a block still being written (its error, if any, goes with the output).
    ~OutputLines();
    OutputLines(const OutputLines&) = delete;
    OutputLines& operator=(const OutputLines&) = delete;

    void Add(std::string_view line) {
        char* to = Room(line.size() + 2);
        if (!line.empty()) std::memcpy(to, line.data(), line.size());
        EndLine(to + line.size());
    }
    // Where the next `n` bytes can be written, CR LF included: a line is written from
    // there and ended with EndLine(its end).
    char* Room(std::size_t n) {
        if (capacity_ - size_ < n) Grow(n);
        return data_ + size_;
    }
    // The bytes from the last Room up to `end` make a line; CR LF follows them.
    void EndLine(char* end) {
        end[0] = '\r';
        end[1] = '\n';
        size_ = static_cast<std::size_t>(end + 2 - data_);
        if (sink_ && size_ >= block_) HandOver();
    }
    // The bytes built so far (all of them when there is no sink).
    std::string_view Bytes() const { return {data_, size_}; }
    // Whole lines built elsewhere, each ended by CR LF.
    void AddLines(std::string_view lines);

    // Sends what follows to the open file `file` (name for messages) in blocks of `block`
    // bytes, written by a second thread when `inBackground`; the caller closes the file
    // after Flush, or after this object is gone.
    void SetSink(os::File& file, std::string name, std::size_t block, bool inBackground);
    // Writes everything to the sink and waits for it; throws FileError.
    void Flush();

private:
    // A buffer of huge pages: fresh small pages cost a fault each.
    struct Buffer {
        char* data = nullptr;
        std::size_t capacity = 0;
    };
    void Grow(std::size_t n);
    // The full block goes to the sink; the next one fills the other buffer.
    void HandOver();
    void Wait();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    Buffer spare_;  // the other buffer: the block being written, or free
    std::size_t block_ = 0;
    os::File* sink_ = nullptr;
    std::string sinkName_;
    bool inBackground_ = false;
    std::future<void> writing_;  // the block being written, if any
};

// What one conversion works on; created for one call and discarded at its end.
struct ConversionContext {
    std::string sourceName;  // the document's path, for messages
    ConversionTuning tuning;
    // The document's lines, one after another. The text form needs them all at once and
    // gets a reader of the whole document in memory; the other bodies read theirs as the
    // file gives them.
    DocumentReader* input = nullptr;
    OutputLines output;
    DestDirectory* directory = nullptr;
    std::string typeCode;
    bool completed = false;
    // Text form: the subject of the last "SUBJECT:" line, if any (CP949). The window
    // shows it as the type label.
    std::optional<std::string> subject;

    // Called by a body, if it likes, once it will add nothing more to the directory: the
    // converter then writes the new directory (under a temporary name) while the body
    // goes on. The body must not use the directory after that.
    std::function<void()> directoryComplete;

    // "<document>:<line>: " for messages; `index` is 0-based.
    std::string At(std::size_t index) const;
};

struct ConvertRequest {
    std::filesystem::path source;                           // the document file
    std::filesystem::path workDir;                          // holds "Temp" and "Report/DestInfo.ini"
    DocumentForm documentForm = DocumentForm::Association;  // Settings::FaxFileType at the moment of the call
    int documentType = 1;                                   // current document type 1..4 (association form)
    int folderTab = 0;       // selected tab of the folder page, 0..6 (text form)
    Clock clock = LocalNow;  // read after the conversion, for the name
    // The job register whose jobs a new name must not repeat (none when empty). A name
    // that repeats one of its jobs or a file in "Temp" is taken again a second later.
    // Two callers in one working folder get different names only while each holds the
    // folder's submission lock (LockSubmissions) from here to the register line.
    std::filesystem::path registerPath;
    // How the wait for the next second passes (a window pumps its events); sleeps when
    // empty.
    std::function<void(std::chrono::milliseconds)> pause;
    ConversionTuning tuning;
};

struct ConvertResult {
    // The submission file when completed, otherwise the source path unchanged.
    std::filesystem::path path;
    bool completed = false;
    std::string typeCode;  // CP949; empty when nothing set it
    // Text form: the new type label when the document had a "SUBJECT:" line (CP949).
    std::optional<std::string> subject;
};

// Reads the source, loads the directory, dispatches by form and type, writes the
// submission file (when completed) and rewrites the directory. Throws ConversionError
// or FileError; then nothing has been written and the directory keeps its content.
// Bad input that ends the call: a missing or unreadable source, an empty one (an empty
// text-form document is not an error: it has no job and converts nothing), a missing
// directory file, and what the conversion bodies reject. Bytes that are not CP949 are
// converted and carried as they are.
ConvertResult ConvertFaxFile(const ConvertRequest& request);

// The conversion bodies, as the dispatch calls them (also used by the fuzz targets).
// Association form, document types 1..3 (sales slip, invoice, settlement statement).
void ConvertAssociationForm(ConversionContext& ctx, int documentType);
// Text form; `folderTab` 0..6 chooses the type code with the subject. Its reader must
// hold the whole document in memory (DocumentReader::InMemory).
void ConvertTextForm(ConversionContext& ctx, int folderTab);
// Service form: the lines copied, directory entries from "form_" lines, code by line 1.
void ConvertServiceForm(ConversionContext& ctx);
// Shipping-record cards (association form, type 4): the lines copied, code CH.
void CopyShippingCards(ConversionContext& ctx);

// One entry of the dispatch table: which body runs for a form and document type, and the
// type code it starts with.
struct DispatchEntry {
    DocumentForm documentForm;
    int documentType;  // 0: any type
    std::string_view typeCode;
    enum class Body { AssociationForm, TextForm, ServiceForm, Copy } body;
};
// The entry for a form and type, or nullptr when nothing converts it.
const DispatchEntry* FindConversion(DocumentForm documentForm, int documentType);

}  // namespace orufax::convert
