#include <iostream>

#include "app/replay.h"

int main(int argc, char** argv) { return hush::hushMain(argc, argv, std::cout, std::cerr); }
