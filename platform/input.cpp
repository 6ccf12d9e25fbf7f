// Keyboard queue and mouse state shared by the backends and the key script.
#include "platform/input.h"

INPUT_STATE INPUT;

void INPUT_PUSH_KEY(uint8_t ch, uint8_t scan) {
    uint8_t next = static_cast<uint8_t>(INPUT.q_tail + 1);
    if (next == INPUT.q_head) return;  // full, as the BIOS beeps and drops
    INPUT.q_char[INPUT.q_tail] = ch;
    INPUT.q_scan[INPUT.q_tail] = scan;
    INPUT.q_tail = next;
}

bool INPUT_HAS_KEY() { return INPUT.q_head != INPUT.q_tail; }

bool INPUT_POP_KEY(uint8_t &ch, uint8_t &scan) {
    if (!INPUT_HAS_KEY()) return false;
    ch = INPUT.q_char[INPUT.q_head];
    scan = INPUT.q_scan[INPUT.q_head];
    INPUT.q_head = static_cast<uint8_t>(INPUT.q_head + 1);
    return true;
}

int INPUT_READ_BUTTONS() {
    int b = INPUT.buttons_held | INPUT.buttons_click;
    INPUT.buttons_click = 0;
    return b;
}

int INPUT_PEEK_BUTTONS() { return INPUT.buttons_held | INPUT.buttons_click; }

void INPUT_RESET() {
    INPUT.q_head = INPUT.q_tail = 0;
    INPUT.buttons_held = INPUT.buttons_click = 0;
}
