/*
 * Calls LimitHeapRetention first, then returns the converter's exit code.
 */
#include "base/HeapRetention.h"
#include "cli/ZorbinCli.h"

int main(int argc, char** argv) {
    LimitHeapRetention();
    return RunZorbinCli(argc, argv);
}
