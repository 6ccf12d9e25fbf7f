// Tests: a fresh temporary directory that is the current directory while it lives.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

struct TEST_TMPDIR {
    std::filesystem::path path, old;
    explicit TEST_TMPDIR(const std::string &tag) {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("torvelina-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path);
        old = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TEST_TMPDIR() {
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(path, ec);
    }
};
