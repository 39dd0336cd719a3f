// Holds the lock of a file for the tests of other processes' locks: takes it, says "locked" on standard
// output and keeps it until standard input closes or the process is killed.
#include "FileLock.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: lock_holder LOCKFILE\n";
        return 2;
    }
    std::optional<vorn::LockHolder> holder;
    auto lock = vorn::FileLock::tryLock(QString::fromLocal8Bit(argv[1]), &holder);
    if (!lock) {
        std::cout << "held by " << holder->describe().toStdString() << std::endl;
        return 1;
    }
    std::cout << "locked" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
