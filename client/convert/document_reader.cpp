/*
 * Gives a document's lines one at a time, either as views straight into bytes held in memory or
 * from blocks read into two reused mapped buffers. Fill copies the unfinished tail of the current
 * block in front of the next block in the spare buffer and swaps the two buffers, so a line cut by
 * a block's end comes out whole. Next searches for breaks from scanned_ on, so bytes already
 * searched are not searched again after a refill. With read-ahead, the read of the following block
 * into the spare buffer starts as soon as the swap is done, and the next Fill collects it.
 */
#include "client/convert/document_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/convert/large_buffer.h"
#include "client/core/errors.h"
#include "client/core/textrules.h"

namespace orufax::convert {

// The whole document is at hand and eof_ is set, so Fill never reads and Next cuts lines in the
// given bytes directly.
DocumentReader::DocumentReader(std::string_view bytes)
    : data_(bytes.data()), end_(bytes.size()), eof_(true), inMemory_(bytes), wholeInMemory_(true) {}

// A block is at least one byte, so a read of zero bytes can only mean the end of the file.
DocumentReader::DocumentReader(os::File& file, std::string name, std::size_t block, bool readAhead)
    : eof_(false),
      file_(&file),
      name_(std::move(name)),
      block_(std::max<std::size_t>(block, 1)),
      readAhead_(readAhead) {}

DocumentReader::DocumentReader(std::string_view bytes, std::size_t block, bool readAhead)
    : eof_(false), source_(bytes), block_(std::max<std::size_t>(block, 1)), readAhead_(readAhead) {}

DocumentReader::~DocumentReader() {
    // Waiting before unmapping keeps the read-ahead thread from writing into spare_ after it is
    // freed.
    if (ahead_.valid()) ahead_.wait();  // its error, if any, goes with the reader
    for (Buffer* b : {&current_, &spare_})
        if (b->data) UnmapLarge(b->data, b->capacity);
}

void DocumentReader::Reserve(Buffer& b, std::size_t capacity) {
    if (b.capacity >= capacity) return;
    char* grown = static_cast<char*>(MapLarge(capacity));
    if (!grown) throw std::bad_alloc();
    if (b.data) UnmapLarge(b.data, b.capacity);
    b = {grown, capacity};
}

std::size_t DocumentReader::ReadBlock(char* to) {
    if (!file_) {
        const std::size_t n = std::min(block_, source_.size());
        if (n > 0) std::memcpy(to, source_.data(), n);
        source_.remove_prefix(n);
        return n;
    }
    std::error_code ec;
    const std::size_t got = file_->Read(to, block_, ec);
    if (ec) throw FileError("cannot read " + name_ + ": " + ec.message());
    return got;
}

bool DocumentReader::Fill() {
    if (eof_) return false;
    // The next block: read by the second thread meanwhile, or now.
    Reserve(spare_, kFront + block_);
    // A pending read writes into spare_ at kFront too, and the Reserve just before finds the room
    // it already has.
    const std::size_t got = ahead_.valid() ? ahead_.get() : ReadBlock(spare_.data + kFront);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    // What is left of a line cut by the end of the last block goes in front of it; a line
    // longer than the room there takes a buffer of its own size.
    const std::size_t tail = end_ - begin_;
    // With kFront at 64 KiB, a 100 KiB tail cannot fit before the block, so a new buffer holds
    // both and the old spare is freed.
    if (tail > kFront) {
        Buffer joined;
        Reserve(joined, tail + got + kFront + block_);
        std::memcpy(joined.data, data_ + begin_, tail);
        std::memcpy(joined.data + tail, spare_.data + kFront, got);
        std::swap(joined, spare_);
        if (joined.data) UnmapLarge(joined.data, joined.capacity);
        // scanned_ keeps its distance from begin_, so bytes already searched for a break are not
        // searched again.
        scanned_ = scanned_ - begin_;
        begin_ = 0;
        end_ = tail + got;
    } else {
        if (tail > 0) std::memcpy(spare_.data + kFront - tail, data_ + begin_, tail);
        // The tail is placed to end at kFront, right before the new block: a 10-byte tail starts
        // at kFront - 10.
        scanned_ = kFront - tail + (scanned_ - begin_);
        begin_ = kFront - tail;
        end_ = kFront + got;
    }
    std::swap(current_, spare_);
    data_ = current_.data;
    // The read starts only after the swap, so it fills the buffer that no longer holds the lines
    // being given out.
    if (readAhead_) {
        Reserve(spare_, kFront + block_);
        ahead_ = std::async(std::launch::async, [this, to = spare_.data + kFront] { return ReadBlock(to); });
    }
    return true;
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
            // Noted so that an LF at the start of the next call is skipped and CR LF makes one
            // break.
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
