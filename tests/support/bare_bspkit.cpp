// A library by the board-support library's name that has neither of its
// exports.
extern "C" __attribute__((visibility("default"))) int BoardRevision() { return 7; }
