// Tests: running the real program headless in a directory of its own.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/kdr.h"

struct E2E_RUN {
    int status = -1;
    std::string out, err;
};

inline std::string E2E_READ(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void E2E_WRITE(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The plain files of a directory by name, with their bytes.
using E2E_DIR_BYTES = std::map<std::string, std::string>;

// Every plain file of dir (symbolic links to files too, unless with_links is false) with its bytes.
inline E2E_DIR_BYTES E2E_SNAPSHOT(const std::string &dir, bool with_links = true) {
    E2E_DIR_BYTES files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && (with_links || !e.is_symlink()))
            files[e.path().filename().string()] = E2E_READ(e.path().string());
    return files;
}

// Runs torvelina --headless in dir with the key script and further arguments (shell-quoted by the caller).
inline E2E_RUN E2E_TORVELINA(const std::string &dir, const std::string &keys, const std::string &args) {
    E2E_WRITE(dir + "/keys.txt", keys);
    std::string cmd = "cd '" + dir + "' && '" TORVELINA_BIN "' --headless --keys-file keys.txt " + args +
                      " >stdout.txt 2>stderr.txt </dev/null";
    int rc = std::system(cmd.c_str());
    E2E_RUN r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = E2E_READ(dir + "/stdout.txt");
    r.err = E2E_READ(dir + "/stderr.txt");
    return r;
}

// The batch tool beside the program.
inline std::string E2E_CLI_BIN() {
    std::string t = TORVELINA_BIN;
    return t.substr(0, t.rfind('/') + 1) + "torvelina-cli";
}

// Runs torvelina-cli in dir with the arguments (shell-quoted by the caller), no standard input.
inline E2E_RUN E2E_CLI(const std::string &dir, const std::string &args) {
    std::string cmd = "cd '" + dir + "' && '" + E2E_CLI_BIN() + "' " + args + " >cli-out.txt 2>cli-err.txt </dev/null";
    int rc = std::system(cmd.c_str());
    E2E_RUN r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = E2E_READ(dir + "/cli-out.txt");
    r.err = E2E_READ(dir + "/cli-err.txt");
    return r;
}

// The records of a KDR.TMP left on disk (record 0 included).
inline std::vector<KDR_REC> E2E_FRAMES(const std::string &path) {
    std::string b = E2E_READ(path);
    std::vector<KDR_REC> recs(b.size() / sizeof(KDR_REC));
    if (!recs.empty()) std::memcpy(recs.data(), b.data(), recs.size() * sizeof(KDR_REC));
    return recs;
}
