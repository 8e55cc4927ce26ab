// Caps, num and scroll lock as the window system reports them.
#pragma once

#include <array>
#include <optional>

namespace pavio {

// {caps, num, scroll}, or nothing where the platform does not tell (not X11).
std::optional<std::array<bool, 3>> ReadLockStates();

}  // namespace pavio
