// Compiles the test framework headers once for every test program.
