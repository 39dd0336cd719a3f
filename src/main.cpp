/*
 * Hands the command line to runApplication and returns its result as the exit code.
 */
#include "Startup.h"

int main(int argc, char** argv) {
    return vorn::runApplication(argc, argv);
}
