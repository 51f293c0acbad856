/*
 * Gathers each output in memory and moves it to the disk folder once its bytes would pass the
 * budget. A handle from folder() makes sinks that share one State; writes collect in the sink, and
 * commit either moves the bytes into the map of held files or commits the file on disk. Until then
 * a file in memory is known only to its sink. State.used is the sum of the sizes in State.files,
 * so the two change together.
 */
#include "platform/StagedOutputs.h"

#include "platform/FailureText.h"

#include <optional>
#include <utility>

namespace kelvane {

struct StagedOutputs::State {
    OutputFolder disk;
    std::size_t budget;
    std::size_t used = 0; // bytes of the files memory holds
    std::map<std::string, std::string, std::less<>> files;
};

namespace {

// One staged file: gathered in memory, and moved to a file on disk once it would take memory
// past the budget.
class StagedFile final : public FileSink {
public:
    StagedFile(StagedOutputs::State& state, std::string name, std::filesystem::path target,
               ExistingTarget existing)
        : state(state), name(std::move(name)), target(std::move(target)), existing(existing) {}

    bool write(std::string_view bytes) override {
        if (onDisk) {
            return onDisk->write(bytes);
        }
        // The failed spill lost a chunk. With a budget of 100, 60 used and 30 gathered, a chunk of
        // 20 must spill; if that fails, a later chunk of 5 would fit again (95) and leave a hole
        // in the file.
        if (!spillFailure.empty()) {
            return false;
        }
        if (state.used + content.size() + bytes.size() <= state.budget) {
            content.append(bytes);
            return true;
        }
        std::optional<OutputFile> file = state.disk.createFile(name, &spillFailure, existing);
        if (!file) {
            return false;
        }
        onDisk = std::move(file);
        onDisk->write(content);
        content = std::string();
        return onDisk->write(bytes);
    }

    bool commit(std::string* failure) override {
        if (onDisk) {
            return onDisk->commit(failure);
        }
        if (!spillFailure.empty()) {
            setFailure(failure, spillFailure);
            return false;
        }
        const bool taken = state.files.contains(name) || state.disk.holds(name);
        if (taken && existing == ExistingTarget::Keep) {
            setFailure(failure, target.string() + " already exists");
            return false;
        }
        // The disk copy goes first: when it cannot be removed, the held files and the count are
        // still as they were.
        if (state.disk.holds(name) && !state.disk.remove(name, failure)) {
            return false;
        }
        // emplace does not overwrite, so the old entry must go, and its size with it: 500 used, an
        // old file of 200 and a new one of 300 make 600.
        if (const auto old = state.files.find(name); old != state.files.end()) {
            state.used -= old->second.size();
            state.files.erase(old);
        }
        state.used += content.size();
        state.files.emplace(std::move(name), std::move(content));
        return true;
    }

private:
    StagedOutputs::State& state;
    std::string name;
    std::filesystem::path target;
    ExistingTarget existing;
    std::string content;
    std::optional<OutputFile> onDisk;
    std::string spillFailure;
};

class StagedFolder final : public FolderSink {
public:
    explicit StagedFolder(StagedOutputs::State& state) : state(state) {}

    std::unique_ptr<FolderSink> subfolder(std::string_view, const std::filesystem::path& path, bool,
                                          std::string* failure) const override {
        setFailure(failure, "cannot make the folder " + path.string() +
                                ": a staging folder holds files only");
        return nullptr;
    }

    // Touches neither memory's files nor the disk yet, so there is no failure to report here;
    // write and commit meet them.
    std::unique_ptr<FileSink> createFile(std::string_view name, const std::filesystem::path& target,
                                         ExistingTarget existing, std::string*) const override {
        return std::make_unique<StagedFile>(state, std::string(name), target, existing);
    }

    bool holds(std::string_view name) const override {
        return state.files.contains(name) || state.disk.holds(name);
    }

    bool remove(std::string_view name, const std::filesystem::path&,
                std::string* failure) const override {
        if (const auto file = state.files.find(name); file != state.files.end()) {
            state.used -= file->second.size();
            state.files.erase(file);
            return true;
        }
        return state.disk.remove(name, failure);
    }

private:
    StagedOutputs::State& state;
};

} // namespace

StagedOutputs::StagedOutputs(OutputFolder disk, std::size_t memoryBudget)
    : state(std::make_unique<State>(State{std::move(disk), memoryBudget, 0, {}})) {
}

// Defined here because deleting the State needs its full type, which the header only declares.
StagedOutputs::~StagedOutputs() = default;

OutputFolder StagedOutputs::folder() const {
    return OutputFolder(state->disk.path(), std::make_unique<StagedFolder>(*state));
}

// The pointer leads into the map: it stays good while other files come and go, until this file is
// removed or replaced.
const std::string* StagedOutputs::held(std::string_view name) const {
    const auto file = state->files.find(name);
    return file != state->files.end() ? &file->second : nullptr;
}

bool StagedOutputs::remove(std::string_view name, std::string* failure) {
    return folder().remove(name, failure);
}

const OutputFolder& StagedOutputs::diskFolder() const {
    return state->disk;
}

} // namespace kelvane
