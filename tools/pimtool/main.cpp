// pimtool: PNG pictures <-> the game's image-list files, and the data trailer of the game's
// executable. `pimtool --help` lists the commands.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "pimtool/cli.h"

int main(int argc, char** argv) {
    try {
        return pimtool::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "pimtool: " << e.what() << "\n";
    }
    return 1;
}
