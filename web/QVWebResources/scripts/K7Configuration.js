// The engine page: the extension writes only the shell; the engine's own
// console lives outside the extension (the menu's "Pelmo Engine" button leads
// to it), so nothing runs here.
