// The sound room as the rest of the interpreter sees it: the SOUND built-ins are
// snd_builtin (declared with the dispatcher's handlers); the end of a run stops the
// mixer and frees the samples.
#pragma once

// Closes the output device and its mixer thread, silences every voice and frees the
// samples. Safe to call more than once.
void snd_shutdown();
