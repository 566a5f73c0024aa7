// A program of its own that holds a copy-data caption, for the tests of captions held
// across programs: prints "held" or "refused", answers every message with the given
// value, and ends as a program ends (its window gives the caption up) once its standard
// input closes.
//
//   copydata_holder <caption> <answer>
#include "platform/win/copydata.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const long answer = std::atol(argv[2]);
    win::CopyDataWindow window([answer](const win::CopyData&) { return answer; });
    const bool held = window.setCaption(argv[1]);
    std::printf(held ? "held\n" : "refused\n");
    std::fflush(stdout);
    if (!held) return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
    });
    return app.exec();
}
