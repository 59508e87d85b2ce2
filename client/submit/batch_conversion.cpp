/*
 * Converts each source in order with a copy of the shared request, then waits kConversionGap
 * through the caller's wait hook or a plain sleep, and keeps every completed result whose path
 * names a submission file, with its source index. The first conversion that throws stops the loop:
 * its exception and index go into the result, and entries gathered before it stay.
 */
#include "client/submit/batch_conversion.h"

#include <thread>

#include "client/submit/submit_rules.h"

namespace orufax::submit {

BatchConversion ConvertBatch(const std::vector<std::filesystem::path>& sources,
                             const convert::ConvertRequest& common, const BatchConversionHooks& hooks) {
    BatchConversion out;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        convert::ConvertRequest request = common;
        request.source = sources[i];
        convert::ConvertResult result;
        try {
            result = convert::ConvertFaxFile(request);
        } catch (const std::exception&) {
            // Only std::exception types are caught here; anything else leaves ConvertBatch. A
            // throwing source gets no converted call and no wait.
            out.error = std::current_exception();
            out.failedIndex = i;
            return out;
        }
        if (hooks.converted) hooks.converted(i, result);
        if (hooks.wait)
            hooks.wait(kConversionGap);
        else
            std::this_thread::sleep_for(kConversionGap);
        // Only a file whose path names a submission file goes to the upload.
        std::string lower = result.path.string();
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The match ignores case and may sit anywhere in the path, so "A.CSV" counts. An
        // incomplete result goes to unusable even when its path has such a name.
        if (result.completed && lower.find(".csv") != std::string::npos) {
            out.converted.push_back(result.path);
            out.sources.push_back(i);
        } else if (hooks.unusable) {
            hooks.unusable(i);
        }
    }
    return out;
}

}  // namespace orufax::submit
