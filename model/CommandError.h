// The base of every failure that ends a command: what() is the one message the
// person sees. Each subsystem derives its own (tess2d::Tess2DError,
// tess3d::Tess3DError, hrbf::HrbfError), so that a command's handler turns all
// of them into their message with one catch.
#pragma once

#include <stdexcept>

namespace pavio {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace pavio
