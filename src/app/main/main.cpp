/*
 * Limits the heap's hold on freed memory before anything else runs, then runs the program.
 */
#include "app/Startup.h"
#include "base/HeapRetention.h"

int main(int argc, char** argv) {
    LimitHeapRetention();
    return RunZorbin(argc, argv);
}
