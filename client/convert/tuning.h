#pragma once
// The sizes at which a conversion changes how it works: from one thread to two, how much
// of a document is read at a time, and when gathered output goes to the submission file.
// They change how fast, never what is written; a test sets them small so that a small
// document takes the paths of a large one.
#include <cstddef>
#include <thread>

namespace orufax::convert {

struct ConversionTuning {
    // The text form works on the whole document at once: from this many bytes on, it is
    // read from its file as two halves at once (copying a large file out of the system's
    // cache is a good part of a conversion's time), and its lines walked by two threads.
    std::size_t readInHalvesFrom = std::size_t(4) << 20;
    // From this many bytes on, the text form's document is seen in place, in the system's
    // cache, where the system allows, rather than read: a copy and fresh memory less. A
    // smaller one is read, which costs next to nothing and keeps a copy of its own.
    std::size_t mapDocumentFrom = std::size_t(4) << 20;
    // Walked by two threads, a text document is cut into stretches of about this many
    // bytes; its lines are taken in order, stretch after stretch, by one thread while
    // both walk the stretches further on. Walked as two halves and taken only after both,
    // the taking of one half after the other was the longest wait of the conversion.
    std::size_t textFormWalkStretch = std::size_t(1) << 20;
    // The other forms read their document this many bytes at a time into one buffer.
    std::size_t readBlock = std::size_t(1) << 20;
    // Bytes of output gathered before they go to the submission file (by a second
    // thread, where there are two).
    std::size_t lineBlock = std::size_t(1) << 20;
    // Where there are two threads, the text form writes its output in parts of about
    // this many lines, two at a time.
    std::size_t textFormPartLines = std::size_t(1) << 15;
    // Two threads are used only where there are two processors to run them.
    unsigned processors = std::thread::hardware_concurrency();
    // Whether the forms read a block at a time (association, service, copy) read the next
    // block and write the last one by a second thread as well. Off: on a two-processor
    // machine with other work running, handing each block to another thread cost more
    // than the copy it saved (a 50 MB association document took 4.4 times a streaming
    // copy with the second thread, 2.5 times without it); the text form gains from it.
    bool blockFormsInTwoThreads = false;

    bool TwoThreads() const { return processors >= 2; }
    bool BlockFormsInTwoThreads() const { return blockFormsInTwoThreads && TwoThreads(); }
};

}  // namespace orufax::convert
