// A file libtsk opened, closed when the handle goes.
#pragma once

#include <memory>
#include <tsk/libtsk.h>

namespace kelvane {

struct CloseTskFile {
    void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};

using TskFileHandle = std::unique_ptr<TSK_FS_FILE, CloseTskFile>;

} // namespace kelvane
