// Writes the benchmarks' large project to a file, for timing the editor as it
// opens one (bench_startup) or by hand:
//
//   bench_make_project FILE [COMMANDS]      (default 100 commands)

#include "bench/project_generator.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [COMMANDS]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : benchproject::cCommandCount;
    if (count < 0 || count > 10000) {
        std::fprintf(stderr, "%s: COMMANDS must be 0 to 10000\n", argv[0]);
        return 2;
    }
    benchproject::TProject project;
    benchproject::MakeProject(project, count);
    const std::string text = benchproject::ProjectText(project);
    std::FILE *file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
