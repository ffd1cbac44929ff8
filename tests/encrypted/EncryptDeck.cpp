// Encrypts a file with the project's EncryptPackage, for checks by an
// independent reader: encrypt-deck IN OUT PASSWORD

#include "merge/package/EncryptedPackage.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: encrypt-deck IN OUT PASSWORD\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    const std::string package{std::istreambuf_iterator<char>(in), {}};
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << tavisk::EncryptPackage(package, argv[3]);
    out.close();
    return out ? 0 : 1;
}
