// The outputs in memory that the fuzz targets write into must take and refuse names exactly as
// a folder on disk does, with the same texts: each row runs the same steps on both and
// compares what they say and what they leave.
#include "platform/MemoryOutputs.h"

#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

// What a step said: its outcome and failure text, one line per step.
using Steps = std::function<std::string(const OutputFolder& folder)>;

// Takes the output by value, so it is destroyed before the next step runs, whether or not the
// commit succeeded. The commit puts its reason into this function's own copy of the text, and the
// caller's string stays as it was.
std::string written(std::optional<OutputFile> file, std::string_view bytes, std::string failure) {
    if (!file) {
        return "not created: " + failure + "\n";
    }
    file->write(bytes);
    return file->commit(&failure) ? "written\n" : "not committed: " + failure + "\n";
}

// Success reports only the last part of the path, while a refusal passes on the folder's full
// text, so the wording of refusals is compared as well.
std::string opened(const OutputFolder& folder, std::string_view name, bool create) {
    std::string failure;
    const std::optional<OutputFolder> sub = folder.subfolder(name, create, &failure);
    return sub ? "opened " + sub->path().filename().string() + "\n" : "refused: " + failure + "\n";
}

// The files and folders below `folder` on disk, as MemoryOutputs::Folder holds them.
MemoryOutputs::Folder contentsOnDisk(const std::filesystem::path& folder) {
    // Recurses once for each folder level. The steps below create no links, so the walk stays
    // inside the temporary folder and ends.
    MemoryOutputs::Folder contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            contents.folders.emplace(name, contentsOnDisk(entry.path()));
        } else {
            contents.files.emplace(name, test::readWholeFile(entry.path()));
        }
    }
    return contents;
}

TEST(MemoryOutputs, takesAndRefusesNamesAsAFolderOnDisk) {
    struct Row {
        const char* name;
        Steps steps;
    };
    // The rows hold no expected texts: what the disk folder says and leaves is the expectation for
    // the one in memory.
    const Row rows[] = {
        {"a file appears when committed, and replaces one of its name",
         [](const OutputFolder& folder) {
             // Both commits use the default rule for an existing target, so the second takes over
             // the name and the contents compared at the end must be "second".
             std::string said = written(folder.createFile("eml0.eml"), "first", "");
             said += written(folder.createFile("eml0.eml"), "second", "");
             return said + (folder.holds("eml0.eml") ? "held\n" : "missing\n");
         }},
        {"a dropped file leaves nothing",
         [](const OutputFolder& folder) {
             // The output is a temporary that is destroyed at the end of this statement without a
             // commit, so the question on the next line is asked after it was dropped.
             folder.createFile("KVAddBook0.txt")->write("half");
             return folder.holds("KVAddBook0.txt") ? "held\n" : "missing\n";
         }},
        {"a kept name refuses the file, at once or when it was taken meanwhile",
         [](const OutputFolder& folder) {
             std::string failure;
             std::string said = written(folder.createFile("a", &failure), "kept", failure);
             said +=
                 written(folder.createFile("a", &failure, ExistingTarget::Keep), "new", failure);
             // The name "b" is still free here, so the create goes through. Another output then
             // commits under that name, and the late one meets it only at its own commit.
             std::optional<OutputFile> late =
                 folder.createFile("b", &failure, ExistingTarget::Keep);
             said += written(folder.createFile("b"), "meanwhile", "");
             return said + written(std::move(late), "late", failure);
         }},
        {"a folder where a file would go",
         [](const OutputFolder& folder) {
             std::string failure;
             std::string said = opened(folder, "eml1", true);
             return said + written(folder.createFile("eml1", &failure), "x", failure);
         }},
        {"a file where a folder would go, and a missing folder",
         [](const OutputFolder& folder) {
             // The order matters: eml3 is first asked for without leave to create it, then
             // created, then opened again without that leave, which works only because the step
             // before made it.
             std::string said = written(folder.createFile("eml2"), "x", "");
             said += opened(folder, "eml2", true);
             said += opened(folder, "eml3", false);
             said += opened(folder, "eml3", true);
             return said + opened(folder, "eml3", false);
         }},
        {"names that are no single level",
         [](const OutputFolder& folder) {
             std::string failure;
             std::string said = written(folder.createFile("../x", &failure), "x", failure);
             return said + opened(folder, "..", true);
         }},
        {"files in a subfolder",
         [](const OutputFolder& folder) {
             // Files made through the subfolder lie one level down, so this row also compares the
             // nested folder maps.
             const std::optional<OutputFolder> sub = folder.subfolder("eml4", true);
             return written(sub->createFile("a.txt"), "attachment", "") +
                    written(sub->createFile("a.txt"), "again", "");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir disk;
        // The opened folder is a temporary that lives until this statement ends, which covers the
        // whole run of the steps.
        const std::string onDisk = row.steps(*OutputFolder::open(disk.path()));
        // Given the same path as the disk folder, so that refusals which name a path can match
        // word for word.
        MemoryOutputs memory(disk.path());
        const std::string inMemory = row.steps(memory.folder());
        EXPECT_EQ(inMemory, onDisk);
        // Equal texts alone could hide a difference in what was left behind, such as a dropped
        // file that still shows, so names and bytes are compared too.
        EXPECT_TRUE(memory.contents() == contentsOnDisk(disk.path()));
    }
}

} // namespace
} // namespace kelvane
