#include <cstdio>

int main() {
    std::fputs("usage: qvtool stream|encrypt|decrypt ...\n", stderr);
    return 2;
}
