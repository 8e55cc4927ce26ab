/*
 * Clears three file-permission capabilities through the raw system calls, returning false if
 * either call fails.
 */
#include "tests/support/Privileges.h"

#include <initializer_list>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pavio::testing {

bool DropPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        // Cleared from the permitted set too, or the process could raise them again. CAP_FOWNER is
        // 3: word 0, bit 3.
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    if (syscall(SYS_capset, &header, data) != 0) return false;
    return true;
}

}  // namespace pavio::testing
