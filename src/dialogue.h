// The console dialogue: asks for the number of cities and every weight,
// reports the cheapest tour, and waits for the key that ends the run.
#pragma once

#include <cstdint>

class Console;
class TextInput;
class TextOutput;

// Runs the whole dialogue once, filling city_count and weights as it reads
// them, and returns the code of the final key (-1 if none could be read).
std::int32_t run_dialogue(Console& console, TextInput& input, TextOutput& output);
