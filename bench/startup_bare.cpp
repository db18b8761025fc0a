// The bare C++ program the start-up of basic is measured against: it
// prints one line, as `basic version` does.
#include <iostream>

int main() { std::cout << "basic version\n"; }
