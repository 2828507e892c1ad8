// A stand-in for the terminal application's program file: only its version
// resource matters.
int main() { return 0; }
