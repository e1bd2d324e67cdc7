#include "app/entry.h"

// The command line is not used.
int main() { return VarnockMain(); }
