#include "cli/ZorbinCli.h"

int main(int argc, char** argv) { return RunZorbinCli(argc, argv); }
