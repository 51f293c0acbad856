// One disk in every form a user may bring it in (raw, split raw, E01, VMDK, VHD, VHDX, AFF), made
// with the system's own tools: the raw mail search and the undelete give the same files, byte
// for byte, from every form, and `disks` names each form with its media's size. A form whose
// tool is not installed is skipped with a message.
#include "raw/SampleImage.h"
#include "support/FragmentedImage.h"
#include "support/MailboxBuilder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace kelvane {
namespace {

struct ImageForm {
    std::string name;   // as `disks` shows it
    std::string tool;   // the program that makes it (AFF's runs through sh)
    std::string suffix; // the file given to --image, beside the raw image
    // Makes the form of `raw` whose first file is `first`.
    std::function<std::vector<std::string>(const std::filesystem::path& raw,
                                           const std::filesystem::path& first)>
        arguments;
};

// The first file's name without its suffix, for the tools that add their own.
std::string stem(const std::filesystem::path& first) {
    return (first.parent_path() / first.stem()).string();
}

const std::vector<ImageForm>& imageForms() {
    static const std::vector<ImageForm> forms = {
        {"split raw", "split", ".001",
         [](const auto& raw, const auto& first) {
             return std::vector<std::string>{"-b",         "1M",
                                             "-d",         "-a",
                                             "3",          "--numeric-suffixes=1",
                                             raw.string(), stem(first) + "."};
         }},
        // Compressed, as most acquisitions are.
        {"E01", "ewfacquire", ".E01",
         [](const auto& raw, const auto& first) {
             return std::vector<std::string>{"-u", "-q",        "-c",        "fast",
                                             "-t", stem(first), raw.string()};
         }},
        {"VMDK", "qemu-img", ".vmdk",
         [](const auto& raw, const auto& first) {
             return std::vector<std::string>{"convert", "-f",         "raw",         "-O",
                                             "vmdk",    raw.string(), first.string()};
         }},
        {"VHD", "qemu-img", ".vhd",
         [](const auto& raw, const auto& first) {
             return std::vector<std::string>{"convert", "-f",         "raw",         "-O",
                                             "vpc",     raw.string(), first.string()};
         }},
        {"VHDX", "qemu-img", ".vhdx",
         [](const auto& raw, const auto& first) {
             return std::vector<std::string>{"convert", "-f",         "raw",         "-O",
                                             "vhdx",    raw.string(), first.string()};
         }},
        // Pages of 64 KiB, so that a small disk spans many of them. affconvert takes only a
        // source named ".raw": it is given a link of that name.
        {"AFF", "affconvert", ".aff",
         [](const auto& raw, const auto& first) {
             const std::string source = stem(first) + ".raw";
             return std::vector<std::string>{
                 "-c",   "ln -s \"$1\" \"$2\" && affconvert -s64k -o \"$3\" \"$2\" && rm \"$2\"",
                 "sh",   raw.string(),
                 source, first.string()};
         }},
    };
    return forms;
}

// Every file under `folder`, by its path below it.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] =
                test::readWholeFile(entry.path());
        }
    }
    return files;
}

class ImageFormsTest : public testing::Test {
protected:
    test::ProgramResult kelvane(const std::filesystem::path& image,
                                std::vector<std::string> arguments) {
        return test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image, std::move(arguments));
    }

    // Runs `command` (its --out added) over the raw image and over every form of it, and
    // expects the same files from each.
    void expectSameFilesFromEveryForm(const std::filesystem::path& raw,
                                      const std::vector<std::string>& command) {
        const auto run = [&](const std::filesystem::path& image, const std::string& name) {
            const std::filesystem::path out = scratch / ("out-" + command.front() + "-" + name);
            std::vector<std::string> arguments = command;
            arguments.insert(arguments.end(), {"--out", out.string()});
            const test::ProgramResult result = kelvane(image, arguments);
            EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
            return filesUnder(out);
        };
        const std::map<std::string, std::string> expected = run(raw, "raw");
        ASSERT_FALSE(expected.empty()) << "nothing recovered from the raw image";
        int formsTried = 0;
        for (const ImageForm& form : imageForms()) {
            SCOPED_TRACE(form.name);
            if (!test::findTool(form.tool)) {
                std::cout << "[ SKIPPED  ] " << form.name << ": " << form.tool
                          << " is not installed (make deps installs it)\n";
                continue;
            }
            const std::filesystem::path folder = scratch / (command.front() + "-" + form.name);
            std::filesystem::create_directories(folder);
            const std::filesystem::path first = folder / ("disk" + form.suffix);
            std::string log;
            const std::string program = form.name == "AFF" ? "sh" : form.tool;
            ASSERT_TRUE(test::runTool(program, form.arguments(raw, first), log)) << log;
            EXPECT_EQ(run(first, form.name), expected);

            const test::ProgramResult disks = kelvane(first, {"--json", "disks"});
            EXPECT_NE(disks.out.find("\"format\": \"" + form.name + "\""), std::string::npos)
                << disks.out;
            ++formsTried;
        }
        if (formsTried == 0) {
            GTEST_SKIP() << "no image tool is installed";
        }
    }

    test::TempDir scratch;
};

TEST_F(ImageFormsTest, theRawMailSearchFindsTheSameMailsInEveryForm) {
    const std::filesystem::path raw = scratch / "sample.img";
    ASSERT_TRUE(writeSampleImage(raw));
    expectSameFilesFromEveryForm(raw, {"recover", "mail"});
}

TEST_F(ImageFormsTest, theUndeleteAndTheRescueBringBackTheSameFilesFromEveryForm) {
    if (const std::optional<std::string> tool = test::missingImageTool()) {
        GTEST_SKIP() << *tool << " is not installed";
    }
    test::MailboxBuilder builder;
    for (int i = 0; i < 12; ++i) {
        test::MailText text;
        text.subject = "Form " + std::to_string(i);
        text.body = std::string(200 + i * 300, static_cast<char>('a' + i)) + "\r\n";
        builder.message(test::mailText(text));
    }
    const test::MailboxFiles written = builder.write(scratch.path(), "Inbox");
    const std::string store = "Identities/A1/Message Store/";
    test::FragmentedImageRequest request;
    request.files = {{store + "Inbox.imh", test::readWholeFile(written.index)},
                     {store + "Inbox.imm", test::readWholeFile(written.messages)}};
    request.deleted = {store + "Inbox.imh", store + "Inbox.imm"};
    const std::filesystem::path raw = scratch / "fat.img";
    std::string log;
    ASSERT_TRUE(test::buildFragmentedFat(raw, request, log)) << log;
    expectSameFilesFromEveryForm(raw, {"undelete"});
    expectSameFilesFromEveryForm(raw, {"rescue"});
}

TEST_F(ImageFormsTest, aVmdkDescriptorNamingAFileElsewhereIsRefusedWithItsReason) {
    const std::filesystem::path descriptor = scratch / "disk.vmdk";
    test::writeWholeFile(descriptor, "# Disk DescriptorFile\nversion=1\nCID=fffffffe\n"
                                     "createType=\"monolithicFlat\"\n"
                                     "RW 8 FLAT \"/etc/passwd\" 0\n");
    const test::ProgramResult result =
        kelvane(descriptor, {"recover", "mail", "--out", (scratch / "out").string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("names an extent file outside its folder (/etc/passwd)"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out" / "eml0.eml"));
}

} // namespace
} // namespace kelvane
