#include <cstdio>
#include <string>
#include <vector>

#include "tess3d/dewall/DewallCommand.h"

int main(int argc, char** argv) {
    return pavio::dewall::RunDewall(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
