#pragma once
// rankora-cli run as a user runs it, from a scratch folder of the test, on
// Linux through the shell and on Windows through cmd.exe.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/nativefs.h"

namespace rankora::testing {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class CliFixture : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        const int pid = ::_getpid();
#else
        const int pid = ::getpid();
#endif
        dir_ = std::filesystem::temp_directory_path() /
               ("rankora-cli-test-" + std::to_string(pid) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // Under Wine a program that has just ended may hold its files a moment
        // longer; a scratch folder left behind then is no failure of the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A file of this content in the scratch folder; its path. Names and
    // paths are UTF-8, as the tool takes them.
    std::string file(const std::string& name, const std::string& content) const {
        const std::filesystem::path p = dir_ / pathFromUtf8(name);
        std::ofstream(p, std::ios::binary) << content;
        return utf8FromPath(p);
    }
    std::string path(const std::string& name) const {
        return utf8FromPath(dir_ / pathFromUtf8(name));
    }

    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string slurp(const std::string& utf8Path) {
        return slurp(pathFromUtf8(utf8Path));
    }

    // Runs rankora-cli with the arguments (quoted for the shell), stdin from a
    // file when given.
    Outcome run(const std::vector<std::string>& args, const std::string& stdinFile = "") const {
        return runTool(RANKORA_CLI_PATH, args, stdinFile);
    }
    // The same with a copy of the tool elsewhere.
    Outcome runTool(const std::string& tool, const std::vector<std::string>& args,
                    const std::string& stdinFile = "") const {
        // Files of their own for every run: under Wine the last program may
        // still hold its output files when the next run's shell opens them
        // ("Sharing violation").
        const std::string n = std::to_string(++runs_);
        const std::filesystem::path out = dir_ / ("stdout-" + n), err = dir_ / ("stderr-" + n);
#ifdef _WIN32
        // cmd.exe: double quotes, and the whole line quoted once more, since
        // cmd /c takes off the first and the last quote.
        // The line goes through the wide API, so that names outside the
        // ANSI code page reach the tool as a user's shell hands them over.
        std::string cmd =
            "\"\"" + utf8FromPath(std::filesystem::absolute(tool).make_preferred()) + "\"";
        for (const std::string& a : args) cmd += " \"" + a + "\"";
        if (!stdinFile.empty()) cmd += " < \"" + stdinFile + "\"";
        cmd += " > \"" + utf8FromPath(out) + "\" 2> \"" + utf8FromPath(err) + "\"\"";
        const int status = ::_wsystem(pathFromUtf8(cmd).c_str());
#else
        std::string cmd = "'" + tool + "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        if (!stdinFile.empty()) cmd += " < '" + stdinFile + "'";
        cmd += " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int raw = std::system(cmd.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        return {status, slurp(out), slurp(err)};
    }

    std::filesystem::path dir_;
    mutable int runs_ = 0;
};

}  // namespace rankora::testing
