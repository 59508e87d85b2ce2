#pragma once
#include <cstdint>

namespace orufax::convert {

// Document forms, numbered as the FaxFileType setting stores them.
enum class DocumentForm : std::int32_t { Association = 0, Text = 1, Service = 2 };
// The form a stored FaxFileType names. A number outside the three names no form, and
// stays that number: nothing converts it, and it is not changed into another form.
inline DocumentForm FormOfSetting(std::int32_t faxFileType) { return static_cast<DocumentForm>(faxFileType); }

}  // namespace orufax::convert
