#include "dialogue.h"

#include "platform/console.h"
#include "std_streams.h"
#include "tour_data.h"
#include "search/tour_search.h"

#include <string>

namespace {

// The count prompt is asked again after a count the arrays cannot hold;
// the count then stands as never read, so a later failed read means no cities.
void read_city_count(TextInput& input, TextOutput& output) {
    for (;;) {
        output.write_text("\nEnter City Number:");
        input.read_integer(city_count);
        if (city_count <= MAX_CITIES) return;
        write_error_line("Too many cities: at most " + std::to_string(MAX_CITIES) + " can be given.");
        city_count = 0;
    }
}

// Row after row; a diagonal entry is shown as 0 and never asked for.
void read_weights(TextInput& input, TextOutput& output) {
    for (std::int32_t row = 1; row <= city_count; ++row) {
        for (std::int32_t column = 1; column <= city_count; ++column) {
            output.write_text("w[");
            output.write_integer(row);
            output.write_text("][");
            output.write_integer(column);
            if (column == row) {
                output.write_text("]:=0\n");
            } else {
                output.write_text("]:");
                input.read_integer(weights[row - 1][column - 1]);
            }
        }
    }
}

void write_result(TextOutput& output, const Tour& tour, Cost cost) {
    output.write_text("Kotahtarin masir:");
    output.write_integer(cost);
    output.write_text("\nMasir Harakat:{");
    for (std::int32_t slot = 0; slot < city_count; ++slot) {
        output.write_text("V");
        output.write_integer(tour[slot] + 1);
        output.write_text(",");
    }
    output.write_text("V1}=");
    output.write_integer(cost);
}

}  // namespace

std::int32_t run_dialogue(Console& console, TextInput& input, TextOutput& output) {
    console.clear_screen();
    read_city_count(input, output);
    read_weights(input, output);

    Tour tour{};
    for (std::int32_t slot = 0; slot < city_count; ++slot) tour[slot] = slot;
    const Cost cost = find_best_tour(tour, 0);

    write_result(output, tour, cost);
    return console.read_key();
}
