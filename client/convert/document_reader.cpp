#include "client/convert/document_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/convert/large_buffer.h"
#include "client/core/errors.h"
#include "client/core/textrules.h"

namespace orufax::convert {

DocumentReader::DocumentReader(std::string_view bytes)
    : data_(bytes.data()), end_(bytes.size()), eof_(true), inMemory_(bytes), wholeInMemory_(true) {}

DocumentReader::DocumentReader(int fd, std::string name, std::size_t block)
    : eof_(false), fd_(fd), name_(std::move(name)), block_(std::max<std::size_t>(block, 1)) {}

DocumentReader::DocumentReader(std::string_view bytes, std::size_t block)
    : eof_(false), source_(bytes), block_(std::max<std::size_t>(block, 1)) {}

DocumentReader::~DocumentReader() {
    if (buffer_) UnmapLarge(buffer_, capacity_);
}

bool DocumentReader::Fill() {
    if (eof_) return false;
    // What is left of a line cut by the end of the last block goes to the front, and a
    // block is read after it; only a line longer than the buffer's other half makes the
    // buffer grow.
    char* buffer = buffer_;
    if (begin_ > 0) {
        std::memmove(buffer, buffer + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
    }
    if (capacity_ - end_ < block_) {
        const std::size_t capacity = std::max(2 * block_, 2 * capacity_);
        char* grown = static_cast<char*>(MapLarge(capacity));
        if (!grown) throw FileError("cannot read " + name_ + ": " + std::strerror(ENOMEM));
        if (end_ > 0) std::memcpy(grown, buffer, end_);
        if (buffer_) UnmapLarge(buffer_, capacity_);
        buffer_ = buffer = grown;
        capacity_ = capacity;
    }
    data_ = buffer;
    if (fd_ < 0) {
        const std::size_t n = std::min(block_, source_.size());
        std::memcpy(buffer + end_, source_.data(), n);
        source_.remove_prefix(n);
        end_ += n;
        eof_ = n == 0;
        return !eof_;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer + end_, block_);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot read " + name_ + ": " + std::strerror(errno));
        }
        end_ += static_cast<std::size_t>(got);
        eof_ = got == 0;
        return !eof_;
    }
}

bool DocumentReader::Next(std::string_view& line) {
    for (;;) {
        if (afterCr_) {
            // The LF of a CR LF may stand at the start of the next block.
            if (begin_ == end_ && Fill()) continue;
            if (begin_ < end_ && data_[begin_] == '\n') scanned_ = ++begin_;
            afterCr_ = false;
        }
        const std::size_t at = NextLineBreak(data_, scanned_, end_);
        if (at < end_) {
            line = std::string_view(data_ + begin_, at - begin_);
            afterCr_ = data_[at] == '\r';
            begin_ = scanned_ = at + 1;
            ++count_;
            return true;
        }
        scanned_ = end_;
        if (Fill()) continue;
        // The last line, without a break after it.
        if (begin_ == end_) return false;
        line = std::string_view(data_ + begin_, end_ - begin_);
        begin_ = scanned_ = end_;
        ++count_;
        return true;
    }
}

bool DocumentReader::AtEnd() {
    for (;;) {
        if (afterCr_) {
            if (begin_ == end_ && Fill()) continue;
            if (begin_ < end_ && data_[begin_] == '\n') scanned_ = ++begin_;
            afterCr_ = false;
        }
        if (begin_ < end_) return false;
        if (!Fill()) return true;
    }
}

}  // namespace orufax::convert
