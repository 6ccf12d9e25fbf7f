// Keyboard queue and mouse state shared by the backends and the key script.
#pragma once
#include <cstdint>

struct INPUT_STATE {
    uint8_t q_char[256];   // ring of (character, scan code) pairs
    uint8_t q_scan[256];
    uint8_t q_head = 0, q_tail = 0;
    int mouse_x = 0, mouse_y = 0;  // screen pixels
    int buttons_held = 0;          // real buttons (1 left, 2 right, 4 middle)
    int buttons_click = 0;         // a scripted click, held until one button read
};

extern INPUT_STATE INPUT;

// Queues a key as the PC keyboard delivers it; a full queue drops the key.
void INPUT_PUSH_KEY(uint8_t ch, uint8_t scan);
bool INPUT_HAS_KEY();
// Takes the next key off the queue; false when empty.
bool INPUT_POP_KEY(uint8_t &ch, uint8_t &scan);
// Button mask for a read that consumes a scripted click.
int INPUT_READ_BUTTONS();
// Button mask without consuming anything.
int INPUT_PEEK_BUTTONS();
// Empties the queue and releases the buttons.
void INPUT_RESET();
