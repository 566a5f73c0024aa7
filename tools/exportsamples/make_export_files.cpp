// make_export_files N FOLDER [--no-package]: writes FOLDER/orders.csv with N orders and
// FOLDER/items.csv with their goods lines (GBK), for benchmarks and trials by hand.
#include "samplegen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s N FOLDER [--no-package]\n", argv[0]);
        return 2;
    }
    const bool package = !(argc > 3 && std::strcmp(argv[3], "--no-package") == 0);
    try {
        auto f = exportsamples::writeExportFiles(argv[2], std::strtoull(argv[1], nullptr, 10), package);
        std::printf("%s orders, %zu item lines\n", argv[1], f.itemLines);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
