#pragma once
// A file's bytes seen in memory, read-only, for the conversion that works on a whole
// document at once. Read into memory of its own, a large document costs a copy out of
// the system's cache and fresh memory cleared page by page, more than the conversion's
// walk over it; seen in place, it costs neither.
#include <cstddef>
#include <string_view>
#include <system_error>

#include "client/os/file.h"

namespace orufax::os {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The first `size` bytes of `file`, open for reading. Not mapped (and no error) where
    // the system maps no file this way, or `size` is 0: the caller reads the file then.
    // `ec` set when the system could not map it.
    static MappedFile Map(const File& file, std::size_t size, std::error_code& ec);

    bool IsMapped() const { return size_ > 0; }
    std::string_view Bytes() const { return {data_, size_}; }
    // Whether bytes were asked for past the end of the file, which another program made
    // shorter than `size` meanwhile. They read as zeros instead of the process being
    // killed, and what was made of them means nothing.
    bool Shortened() const;

private:
    void Release() noexcept;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1;  // where the mapping is registered for the system's signal (POSIX)
};

}  // namespace orufax::os
