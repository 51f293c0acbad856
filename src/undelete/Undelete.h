// The undelete: IncrediMail files found through the file systems of a disk (or of one
// partition), deleted or not, are copied into the output folder under their volume and their
// own path, checked as far as their format allows, then repaired: each mailbox into .eml files
// in a folder named after it, each address book into its contact listing.
//
//   OUT/files/<volume>/<path>              the recovered copies
//   OUT/mails/<volume>/<folder>/<mailbox>/  the mails of one mailbox, with their attachments
//   OUT/contacts/<volume>/<folder>/<book>/  the contact listing of one address book
//   OUT/damaged/mails/..., OUT/damaged/contacts/...   the same from copies that failed a check
//
// Nothing is written to the disk, and nothing outside the output folder; a name already there
// is never replaced.
#pragma once

#include "disk/SectorReader.h"
#include "job/RunControl.h"
#include "job/SectorRange.h"
#include "undelete/FoundFile.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvane {

struct UndeleteRequest {
    std::string devicePath;
    SectorRange range;                  // the whole disk, or one partition
    std::filesystem::path outputFolder; // must exist
};

class UndeleteObserver {
public:
    virtual ~UndeleteObserver() = default;
    virtual void progress(int percent, std::string_view status) = 0;
};

UndeleteResult undeleteStoreFiles(const UndeleteRequest& request, SectorReader& reader,
                                  UndeleteObserver& observer, RunControl* control = nullptr);

} // namespace kelvane
