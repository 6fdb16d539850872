// console-codepage [CODEPAGE]: sets the output code page of the console it
// runs in when given one, then prints the code page. windows-test.sh runs it
// before and after rankora-cli.exe in one console, which the tool must leave
// as it found it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc > 1 && !::SetConsoleOutputCP(static_cast<UINT>(std::atoi(argv[1])))) {
        std::fprintf(stderr, "console-codepage: no console whose code page can be set\n");
        return 1;
    }
    std::printf("%u\n", ::GetConsoleOutputCP());
    return 0;
}
