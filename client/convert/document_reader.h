#pragma once
// A document's lines, one after another, by the shared line rule (a line ends at CR LF, a
// lone LF or a lone CR; a break at the very end starts no further line). Bytes that are
// not CP949 are carried as they are: a line break is a line break after any byte.
//
// A conversion that needs each line only while it works on it reads its file a block at
// a time into two buffers that serve the whole document: the pages of a buffer as large
// as the document would each have to be cleared by the system before the file's bytes
// could be copied into them, which cost more than the copy itself. Where the tuning asks
// for it (ConversionTuning::blockFormsInTwoThreads), the next block is read by a second
// thread while the lines of this one are worked on.
#include <cstddef>
#include <future>
#include <string>
#include <string_view>

#include "client/os/file.h"

namespace orufax::convert {

class DocumentReader {
public:
    // The lines of `bytes`, which outlive the reader; every line is a view into them and
    // stays valid as long as they do.
    explicit DocumentReader(std::string_view bytes);
    // The lines of the open file `file` (named `name` in messages), read `block` bytes at
    // a time, the next block by a second thread when `readAhead`; the caller closes the
    // file after the reader is gone. A line is valid until the next call of Next or AtEnd.
    DocumentReader(os::File& file, std::string name, std::size_t block, bool readAhead = false);
    // The lines of `bytes` handed over `block` bytes at a time, as from a file: for tests
    // of the way lines are carried from one block to the next.
    DocumentReader(std::string_view bytes, std::size_t block, bool readAhead = false);
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;
    ~DocumentReader();

    // The next line; false after the last one. Throws FileError when the file cannot be read.
    bool Next(std::string_view& line);
    // Whether no byte is left (reads the file as far as it must to tell).
    bool AtEnd();
    // How many lines Next has given: the 1-based number of the last one.
    std::size_t Count() const { return count_; }
    // Whether the reader gives the lines of bytes in memory (the first constructor): then
    // its lines stay valid as long as those bytes, and InMemory() is all of them.
    bool WholeInMemory() const { return wholeInMemory_; }
    std::string_view InMemory() const { return inMemory_; }

private:
    struct Buffer {
        char* data = nullptr;  // from MapLarge: fresh small pages cost a fault each
        std::size_t capacity = 0;
    };
    // The bytes not yet given and the next block, one after the other in the other
    // buffer; false when the file has no more.
    bool Fill();
    // Up to a block from the file (or the bytes handed over) into `to`.
    std::size_t ReadBlock(char* to);
    // Makes `b` hold at least `capacity` bytes (its content is dropped).
    static void Reserve(Buffer& b, std::size_t capacity);

    const char* data_ = nullptr;  // the bytes at hand: the document, or the buffer
    std::size_t begin_ = 0;       // where the next line starts
    std::size_t scanned_ = 0;     // bytes from begin_ up to here hold no line break
    std::size_t end_ = 0;         // end of the bytes at hand
    bool eof_ = true;             // nothing more to read after end_
    bool afterCr_ = false;        // the last line ended at a CR: an LF right after it goes with it
    std::size_t count_ = 0;
    std::string_view inMemory_;
    bool wholeInMemory_ = false;

    // Reading in blocks. A block is read to kFront bytes into a buffer, after room for
    // the end of the last block's last line, which is copied there in front of it.
    static constexpr std::size_t kFront = std::size_t(64) << 10;
    os::File* file_ = nullptr;
    std::string name_;
    std::string_view source_;  // bytes handed over as from a file
    std::size_t block_ = 0;
    bool readAhead_ = false;
    Buffer current_, spare_;          // data_ points into current_
    std::future<std::size_t> ahead_;  // the next block, being read into spare_
};

}  // namespace orufax::convert
