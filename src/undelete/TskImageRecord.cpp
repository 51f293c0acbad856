#include "undelete/TskImageRecord.h"

#include <tsk/libtsk.h>

// From libtsk's tsk/img/tsk_img_i.h (4.11), not installed with its public headers.
extern "C" {
void* tsk_img_malloc(size_t length);
void tsk_img_free(void* image);
}

namespace kelvane {

TSK_IMG_INFO* allocateImageRecord(std::size_t bytes) {
    return static_cast<TSK_IMG_INFO*>(tsk_img_malloc(bytes));
}

void freeImageRecord(TSK_IMG_INFO* record) {
    tsk_img_free(record);
}

} // namespace kelvane
