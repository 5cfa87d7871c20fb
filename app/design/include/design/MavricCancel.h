#pragma once

// The cancel channel of the running design, set directly on the Mavric plug-in, which has its
// own lock: callable from any thread while the worker is inside a library call.

// FALSE (nothing set) while the plug-in is not loaded.
bool MavricDirectSetIfLoaded(double key, double value);
