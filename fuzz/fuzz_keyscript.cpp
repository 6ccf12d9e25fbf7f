// Fuzz target: the key-script parser KS_PARSE, then every parsed event played into the
// keyboard queue and the mouse state as a run would play it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "platform/input.h"
#include "platform/keyscript.h"

namespace {

bool ks_shot_refused(const std::string &path) {
    if (path.empty()) FUZZ_FAIL("screenshot event without a path", 0);
    return false;
}

// True for ASCII text without braces: then every byte is one key.
bool plain_text(const std::string &t) {
    for (char c : t)
        if (c == '{' || c == '}' || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    KS = KS_SCRIPT{};
    KS_SHOT_HOOK = ks_shot_refused;
    INPUT_RESET();
    std::string error;
    bool ok = false;
    FUZZ_GUARD({}, [&] { ok = KS_PARSE(text, error); });
    if (!ok && error.empty()) FUZZ_FAIL("script refused without a message, bytes", size);
    if (ok && plain_text(text) && KS.events.size() != text.size())
        FUZZ_FAIL("plain text did not give one key per byte, events", static_cast<long>(KS.events.size()));
    FUZZ_GUARD({}, [&] {
        while (KS_PLAY_NEXT()) {
            uint8_t ch, scan;
            while (INPUT_POP_KEY(ch, scan)) {
            }
            INPUT_READ_BUTTONS();
        }
    });
    if (KS_PENDING()) FUZZ_FAIL("events left after playing all", 0);
    KS = KS_SCRIPT{};
    return 0;
}
