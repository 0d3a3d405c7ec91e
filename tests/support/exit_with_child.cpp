// Exits with the status given as its argument, e.g. -1, as the programs under test can.
#include <cstdlib>

int main(int argc, char** argv) { return argc > 1 ? std::atoi(argv[1]) : 0; }
