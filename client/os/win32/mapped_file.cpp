#include "client/os/mapped_file.h"

namespace orufax::os {

// Not mapped on Windows: there, a file that a program has mapped cannot be shortened or
// cut by anyone else, and the business program writing its next document over this one
// must not fail because of a conversion. The document is read instead.
MappedFile MappedFile::Map(const File&, std::size_t, std::error_code& ec) {
    ec.clear();
    return {};
}

MappedFile::~MappedFile() = default;
MappedFile::MappedFile(MappedFile&& other) noexcept = default;
MappedFile& MappedFile::operator=(MappedFile&& other) noexcept = default;
bool MappedFile::Shortened() const { return false; }
void MappedFile::Release() noexcept {}

}  // namespace orufax::os
