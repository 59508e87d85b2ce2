#pragma once
// The document converter: turns one document file of the business program into a
// submission file in the working folder's "Temp" and rewrites the destination directory.
// Plain C++: the caller passes in what the window or the command line holds.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/convert/dest_directory.h"
#include "client/convert/document_form.h"
#include "client/convert/large_buffer.h"
#include "client/convert/submission_format.h"
#include "client/convert/tuning.h"
#include "client/os/file.h"

namespace orufax::convert {

// The lines of the submission file as they are built: every line is followed by CR LF.
// Without a sink the bytes stay in memory (Bytes()); with one, they go to that open file
// in blocks of about a megabyte, so that a large document never holds its whole output.
class OutputLines {
public:
    OutputLines() = default;
    OutputLines(const OutputLines&) = delete;
    OutputLines& operator=(const OutputLines&) = delete;

    void Add(std::string_view line) {
        bytes_.append(line);
        EndLine();
    }
    // For a line built in place: append to Buffer(), then call EndLine().
    std::string& Buffer() { return bytes_; }
    void EndLine() {
        bytes_.append("\r\n", 2);
        ++count_;
        if (sink_ && bytes_.size() >= block_) Flush();
    }
    // The bytes built so far (all of them when there is no sink).
    const std::string& Bytes() const { return bytes_; }
    std::size_t Count() const { return count_; }
    void Reserve(std::size_t n) {
        if (!sink_) bytes_.reserve(n);
    }

    // Whole lines built elsewhere (`count` of them, each already ended by CR LF): with a
    // sink they go out without being copied once more.
    void AddLines(std::string_view lines, std::size_t count);

    // Sends what follows to the open file `file` (name for messages) in blocks of `block`
    // bytes; the caller closes it.
    void SetSink(os::File& file, std::string name, std::size_t block);
    // Writes what is buffered to the sink; throws FileError.
    void Flush();

private:
    std::string bytes_;
    std::size_t block_ = 0;
    std::size_t count_ = 0;
    os::File* sink_ = nullptr;
    std::string sinkName_;
};

// What one conversion works on; created for one call and discarded at its end.
struct ConversionContext {
    std::string sourceName;  // the document's path, for messages
    ConversionTuning tuning;
    LargeVector<std::string_view> input;  // the document's lines (views into its bytes)
    // When the reader was asked for the text form's mark bytes: per line of `input`, 1
    // when the line holds one of them; otherwise empty.
    LargeVector<std::uint8_t> marked;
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
// Text form; `folderTab` 0..6 chooses the type code with the subject.
void ConvertTextForm(ConversionContext& ctx, int folderTab);
// The bytes that every text the text form looks for in a line holds one of (a line
// without them needs no search); for the reader's `marked`.
std::string_view TextFormMarkBytes();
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
