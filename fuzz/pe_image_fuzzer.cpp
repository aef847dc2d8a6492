// fuzz_pe_image: the Windows module reader on any bytes. It must answer
// every input with an image or a reason, and an image it gives must keep
// every promise the loader relies on: each part it names lies inside the
// image, each section's bytes inside the file, and the descriptor with the
// records it points to checked (the reader follows every pointer in them,
// so a read outside the file is the sanitizer's finding).
#include "pe/image.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string error;
    const auto image = host::pe::parseImage(data, size, error);
    if (!image) {
        require(!error.empty());
        return 0;
    }
    const std::uint64_t end = image->imageSize;
    require(end > 0 && end <= host::pe::largestImage && image->headerSize <= end && image->headerSize <= size);
    for (const auto &s : image->sections) {
        require(std::uint64_t{s.rva} + s.mappedSize <= end);
        require(s.fileSize <= s.mappedSize && std::uint64_t{s.fileOffset} + s.fileSize <= size);
    }
    // Addresses are 4 bytes in a PE32 image, 8 in a PE32+ one.
    const unsigned word = host::pe::addressSize(*image);
    const unsigned descriptorSize = 6 * word;
    for (const auto &import : image->imports)
        require(std::uint64_t{import.slotRva} + word <= end);
    for (std::uint32_t rva : image->relocations)
        require(std::uint64_t{rva} + word <= end);
    require(std::uint64_t{image->descriptorRva} + descriptorSize <= end);
    bool descriptorInData = false;
    for (const auto &range : host::pe::descriptorRanges(*image, image->preferredBase).data)
        descriptorInData = descriptorInData || range.holds(image->preferredBase + image->descriptorRva, descriptorSize);
    require(descriptorInData);
    require(image->entryRva < end);
    if (image->threadStorage) {
        const auto &tls = *image->threadStorage;
        require(std::uint64_t{tls.templateRva} + tls.templateSize <= end && tls.indexRva < end);
        for (std::uint32_t rva : tls.callbackRvas)
            require(rva < end);
    }
    return 0;
}
