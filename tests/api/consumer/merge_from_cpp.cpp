// A C++ program on the installed library: slide 1 of each deck into a
// Combined file in OUTPUT_FOLDER, with a title slide before each deck.
// Usage: merge_from_cpp FIRST.pptx SECOND.pptx OUTPUT_FOLDER
#include <tavisk/merge.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: merge_from_cpp FIRST SECOND OUTPUT_FOLDER\n";
        return 2;
    }
    tavisk::api::Request request;
    request.sources = {{argv[1], "1"}, {argv[2], "1"}};
    request.options.engine = tavisk::api::Engine::Native;
    request.options.dividers = true;
    request.output.folder = argv[3];
    const tavisk::api::Report report = tavisk::api::Merge(request);
    if (report.status != tavisk::api::Status::Merged || !report.written) {
        std::cerr << "merge_from_cpp: " << report.error << "\n";
        return 1;
    }
    for (const tavisk::api::SourceReport& source : report.sources) {
        if (source.slidesTaken != std::vector<int>{1}) {
            std::cerr << "merge_from_cpp: " << source.path << " gave other slides than 1\n";
            return 1;
        }
    }
    std::cout << report.outputPath << "\n";
    return 0;
}
