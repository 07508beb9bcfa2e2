#include <cstdio>

int main() {
    std::fputs("quenvarlith: the console is not built yet\n", stderr);
    return 2;
}
