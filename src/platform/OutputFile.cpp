/*
 * Passes bytes on to a sink, whose commit decides whether the file appears. create() obtains a
 * sink on disk, while the constructor accepts one made elsewhere. Any number of writes may come
 * before the commit, which drops the sink; after that both calls return false.
 */
#include "platform/OutputFile.h"

#include "platform/DiskOutputs.h"
#include "platform/FileReader.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvane {

std::optional<OutputFile> OutputFile::create(const std::filesystem::path& target,
                                             std::string* failure, ExistingTarget existing) {
    std::unique_ptr<FileSink> sink = createDiskFile(target, existing, failure);
    if (!sink) {
        return std::nullopt;
    }
    return OutputFile(target, std::move(sink));
}

OutputFile::OutputFile(std::filesystem::path target, std::unique_ptr<FileSink> sink)
    : targetPath(std::move(target)), sink(std::move(sink)) {
}

OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept = default;
OutputFile::~OutputFile() = default;

bool OutputFile::write(std::string_view bytes) {
    return sink != nullptr && sink->write(bytes);
}

bool OutputFile::commit(std::string* failure) {
    if (sink == nullptr) {
        if (failure != nullptr) {
            *failure = "cannot complete " + targetPath.string() + ": it was not opened";
        }
        return false;
    }
    const bool committed = sink->commit(failure);
    // The sink goes even when its commit failed, so a commit cannot be tried again.
    sink.reset();
    return committed;
}

bool copyFileCompletely(FileReader& input, OutputFile& output, std::string& failure) {
    // A 3 MiB input gets a 1 MiB buffer. An empty one still gets one byte, because reading into a
    // buffer of size 0 would look like the end of the file.
    constexpr std::size_t pieceBytes = 1 << 20;
    // A piece no larger than the file was when opened; a file that grows since is still copied
    // whole, in more pieces.
    std::vector<char> piece(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(input.byteSize(), 1, pieceBytes)));
    for (;;) {
        const std::optional<std::size_t> got = input.read(piece.data(), piece.size(), &failure);
        if (!got) {
            // The output stays uncommitted, so no partial copy appears.
            return false;
        }
        if (*got == 0) {
            break;
        }
        if (!output.write(std::string_view(piece.data(), *got))) {
            break; // the commit names the write error
        }
    }
    return output.commit(&failure);
}

} // namespace kelvane
