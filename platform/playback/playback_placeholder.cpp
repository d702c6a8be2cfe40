// Defines one global integer with external linkage, so its name must stay unique program-wide.
int kr_playback_placeholder = 0;
