// The home page: a greeting and the menu, which the extension writes
// whole; it calls no script of its own.
