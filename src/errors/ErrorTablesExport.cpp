// vorn-errors-export: writes the engine operation error tables as JSON, so that the engine launcher
// (a Python program) shows the same codes and texts as the application.
//
//   vorn-errors-export OUTPUT.json      (or "-" for standard output)

#include "ErrorTablesJson.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Written whole through a temporary file and a rename, so a failed run never leaves half a file in
// the place of a good one.
bool writeFileWhole(const fs::path& target, const std::string& content, std::string& error) {
    fs::path tmp = target;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot create '" + tmp.string() + "'";
            return false;
        }
        out << content;
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(tmp, ignored);
            error = "cannot write '" + tmp.string() + "'";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        error = "cannot rename '" + tmp.string() + "' to '" + target.string() + "': " + ec.message();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vorn-errors-export OUTPUT.json (or - for standard output)\n";
        return 2;
    }
    std::string text;
    try {
        text = vorn::errors::opsErrorTablesJson().dump(2) + "\n";
    } catch (const std::exception& e) {
        std::cerr << "vorn-errors-export: cannot build the error tables: " << e.what() << "\n";
        return 1;
    }
    const std::string target = argv[1];
    if (target == "-") {
        std::cout << text;
        return std::cout.good() ? 0 : 1;
    }
    std::string error;
    if (!writeFileWhole(target, text, error)) {
        std::cerr << "vorn-errors-export: " << error << "\n";
        return 1;
    }
    return 0;
}
