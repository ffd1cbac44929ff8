// Writes a compound file with the project's writer, for checks by an
// independent reader: write-compound OUT VERSION NAME=FILE...
// Each stream NAME ("Storage/Stream") holds the bytes of FILE.

#include "merge/package/CompoundFile.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: write-compound OUT VERSION NAME=FILE...\n";
        return 2;
    }
    std::vector<tavisk::CompoundStream> streams;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::cerr << "not NAME=FILE: " << argument << "\n";
            return 2;
        }
        std::ifstream in(argument.substr(equals + 1), std::ios::binary);
        if (!in) {
            std::cerr << "cannot read " << argument.substr(equals + 1) << "\n";
            return 2;
        }
        streams.push_back({argument.substr(0, equals), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << tavisk::WriteCompoundFile(streams, static_cast<unsigned>(std::atoi(argv[2])));
    out.close();
    return out ? 0 : 1;
}
