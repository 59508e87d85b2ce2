#pragma once
// The sizes at which a conversion changes how it works: from one thread to two, and when
// gathered output goes to the submission file. They change how fast, never what is
// written; a test sets them small so that a small document takes the paths of a large one.
#include <cstddef>
#include <thread>

#include "client/convert/large_buffer.h"

namespace orufax::convert {

struct ConversionTuning {
    // From this many bytes on, a document is read from its file, and its lines cut, as two
    // halves at once (copying a large file out of the system's cache is a good part of a
    // conversion's time).
    std::size_t readInHalvesFrom = std::size_t(4) << 20;
    // From this many lines of text-form job text on, two threads write it.
    std::size_t writeInHalvesFrom = std::size_t(1) << 16;
    // Bytes of output gathered before they go to the submission file: lines added one by
    // one, and the text form's blocks (at most kTextFormBlockLimit).
    std::size_t lineBlock = std::size_t(1) << 20;
    std::size_t textFormBlock = kTextFormBlockLimit;
    // Two threads are used only where there are two processors to run them.
    unsigned processors = std::thread::hardware_concurrency();

    // The text form gathers its output in a huge page of its own, with room for the
    // sixteen bytes that a line copy may run over.
    static constexpr std::size_t kTextFormBuffer = LargeAllocator<char>::kLarge;
    static constexpr std::size_t kTextFormBlockLimit = kTextFormBuffer - 64;

    bool TwoThreads() const { return processors >= 2; }
};

}  // namespace orufax::convert
