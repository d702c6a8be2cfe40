// Defines a single global integer, initialised to zero, and nothing else.
int kr_qt_placeholder = 0;
