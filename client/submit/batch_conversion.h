#pragma once
// The conversion loop of a batch, for the folder page and orufax-cli send alike: each
// source converted in turn, a wait of kConversionGap after each (so that the submission
// names of one batch lie at least a second apart), and the files that gave a submission
// file kept for the upload.
#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include "client/convert/converter.h"

namespace orufax::submit {

struct BatchConversionHooks {
    // After each conversion, before the wait: the source's index and what it gave.
    std::function<void(std::size_t index, const convert::ConvertResult& result)> converted;
    // How the wait passes (a window pumps its events); sleeps when empty.
    std::function<void(std::chrono::milliseconds)> wait;
    // A source that gave no submission file (after its wait).
    std::function<void(std::size_t index)> unusable;
};

struct BatchConversion {
    std::vector<std::filesystem::path> converted;  // the submission files, in source order
    std::vector<std::size_t> sources;              // the source index of each
    // A conversion error ended the loop at source `failedIndex`; the files converted
    // before it stay where they are.
    std::exception_ptr error;
    std::size_t failedIndex = 0;
};

// `common` gives every field of the request except its source.
BatchConversion ConvertBatch(const std::vector<std::filesystem::path>& sources,
                             const convert::ConvertRequest& common, const BatchConversionHooks& hooks = {});

}  // namespace orufax::submit
