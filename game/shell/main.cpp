#include "shell/entry.h"

// The command line is not used.
int main() { return VarnockMain(); }
