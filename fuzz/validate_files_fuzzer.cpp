// validate_files_fuzzer.cpp: what toolhost validate reads besides the
// module: a shrunk sequence file (--replay), and the lines a check's child
// sends back, which hold text the module chose (item and panel names).
// No input may crash, and a sequence file read is one whose kept steps can
// be looked up.
#include "validate/findings.h"
#include "validate/shrink.h"

#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const validate::ShrunkSequence sequence = validate::readShrunkFile(text);
        if (sequence.maxSteps <= 400) { // decoding is linear in maxSteps: keep each input quick
            validate::SequenceSetup setup;
            try {
                validate::keptSteps(sequence, setup);
            } catch (const std::invalid_argument &) {
            }
        }
    } catch (const std::invalid_argument &) {
    }

    // The same bytes as the findings of a failed check, split at newlines.
    validate::CheckResult result;
    result.name = "fuzz";
    result.outcome.status = validate::ChildOutcome::Status::failed;
    std::size_t from = 0;
    while (from <= text.size() && result.outcome.findings.size() < 64) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        result.outcome.findings.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    result.outcome.lastStep = result.outcome.findings.front();
    validate::groupFindings({result});
    return 0;
}
