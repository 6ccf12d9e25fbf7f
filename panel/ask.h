// Questions before a file is written: the name of an output file and the Y/N answer
// to writing over one that exists, as the .TOL save and the output dialog ask them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One answer key of a Y/N question; an extended key is read whole and gives 0, so that its
// second half is not taken later as a letter of its own.
uint8_t ASK_KEY();
// True for the keys that say yes: Y and y.
bool ASK_YES(uint8_t key);

// How one output name is asked.
struct ASK_FILE_T {
    std::string_view prompt;  // the name prompt of the line editor
    std::string ext;          // appended to the name to make the file, with its dot
    size_t max_len = 0;       // names are cut to this many characters (0: kept whole)
    bool latin = false;       // the Latin layout is set before every prompt
    // Shows on the message lines the question for name + ext, which exists.
    void (*question)(const std::string &name, const std::string &ext) = nullptr;
};

// Asks for a name, offering name, until the user gives one whose file does not exist or
// answers Y to the question; Esc at the question gives up, any other key asks the name
// again. False when the user gave up (an empty name too). name keeps the last answer.
bool ASK_OUTPUT_NAME(const ASK_FILE_T &ask, std::string &name);
// The output dialog's question: " Файл NAME.EXT существует. Заменить? (Y/N)".
void ASK_REPLACE_QUESTION(const std::string &name, const std::string &ext);
