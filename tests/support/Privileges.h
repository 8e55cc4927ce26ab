// Tests of permission failures run as root in CI, where permissions do not
// apply: this takes away, for the rest of the process, the capabilities that
// let root read and write any file.
#pragma once

namespace pavio::testing {

// True when file permissions now apply to this process (they always do for other users).
bool DropPermissionOverride();

}  // namespace pavio::testing
