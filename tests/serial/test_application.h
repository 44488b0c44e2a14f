#pragma once
// The QCoreApplication the serial library's I/O thread needs for its socket notifiers; one per test.

#include <QCoreApplication>

#include <memory>

namespace veltro9::test {

inline std::unique_ptr<QCoreApplication> MakeApplication() {
    static int argc = 1;
    static char name[] = "serial_tests";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace veltro9::test
